#!/usr/bin/env bash
# Runs a command inside one fresh wine prefix with one wineserver kept alive for the
# whole run; the prefix is removed afterwards.
set -euo pipefail

prefix=$(mktemp -d "${TMPDIR:-/tmp}/drov-wine.XXXXXX")
export WINEPREFIX="$prefix"
export WINEDEBUG=${WINEDEBUG:--all}
export WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY

cleanup() {
  wineserver -k >/dev/null 2>&1 || true
  rm -rf "$prefix"
}
trap cleanup EXIT

timeout 120 wine wineboot -i >/dev/null 2>&1
wine reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f >/dev/null 2>&1
wineserver -p >/dev/null 2>&1 || true  # the one started by wineboot may already be serving
"$@"
