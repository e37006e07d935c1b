#!/usr/bin/env bash
# Runs a command inside one fresh wine prefix with one wineserver kept alive for the
# whole run; the prefix is removed afterwards.
set -euo pipefail

# Debian's wine has no preloader, the program that reserves the fixed Windows addresses
# before anything else is mapped. The loader is a non-PIE program at 0x7d000000, so the
# kernel puts its heap at a random place within 1 GiB above it; about one process start
# in 7,700 finds its 132 KiB initial heap over the shared user data page at 0x7ffe0000,
# and wine ends it at once with exit code 1 ("failed to map the shared user data").
# Without address randomisation the heap always starts at 0x7d005000, far below that
# page. Every process of the run inherits the setting, the wineserver too.
no_randomize=16#0040000
if (( (16#$(< /proc/self/personality) & no_randomize) == 0 )); then
  if setarch "$(uname -m)" --addr-no-randomize true 2>/dev/null; then
    exec setarch "$(uname -m)" --addr-no-randomize bash "$0" "$@"
  fi
  echo "with-wine.sh: cannot turn address randomisation off; a wine program may fail to" \
    "start (failed to map the shared user data)" >&2
fi

prefix=$(mktemp -d "${TMPDIR:-/tmp}/drov-wine.XXXXXX")
export WINEPREFIX="$prefix"
# Wine's own errors only: a program that wine cannot start then says why.
export WINEDEBUG=${WINEDEBUG:--all,err+all}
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
