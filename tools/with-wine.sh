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

# Start the persistent server first: a server that wine starts on its own ends when its
# last program does, so every later program would pay for a new one.
wineserver -p
timeout 120 wine wineboot -i >/dev/null 2>&1
# Setting the prefix up leaves a second service manager behind that keeps the service
# database locked (every service start then waits for seconds): end the set-up's
# programs; the first program that needs the services starts them afresh.
timeout 60 wine wineboot -k >/dev/null 2>&1
wine reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f >/dev/null 2>&1
"$@"
