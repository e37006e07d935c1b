#!/usr/bin/env bash
# The launcher in a folder without the game: it shows the error box and ends with code 1.
# Headless wine returns from the box at once; its relay trace, limited to MessageBoxW,
# shows that the box was asked for, with its text, caption and style.
# Usage: game_missing.sh DROV_EXE WORK_FOLDER (inside the test prefix).
set -euo pipefail
drov=$1 work=$2

rm -rf "$work"
install="$work/Drov Install Folder"
mkdir -p "$install"
cp "$drov" "$install/Drov.exe"

timeout 60 wine reg add 'HKCU\Software\Wine\Debug' /v RelayInclude /t REG_SZ \
  /d user32.MessageBoxW /f >/dev/null 2>&1

set +e
WINEDEBUG=-all,+relay timeout 60 wine "$install/Drov.exe" 2>"$work/trace.txt"
code=$?
set -e

failures=0
if [ "$code" -ne 1 ]; then
  echo "FAIL: exit code $code, not 1"
  failures=$((failures + 1))
fi
boxes=$(grep -c 'Call user32\.MessageBoxW(' "$work/trace.txt" || true)
if [ "$boxes" -ne 1 ]; then
  echo "FAIL: $boxes error boxes, not one"
  failures=$((failures + 1))
fi
box='Call user32\.MessageBoxW\(0+,[0-9a-f]+ L"Drov could not start\. Please reinstall the game\.",[0-9a-f]+ L"Drov",0*10\)'
if ! grep -Eq "$box" "$work/trace.txt"; then
  echo "FAIL: no box with the text, caption \"Drov\" and style 16:"
  grep 'MessageBoxW' "$work/trace.txt" || true
  failures=$((failures + 1))
fi
[ "$failures" -eq 0 ] || exit 1
rm -rf "$work"
echo "error box shown, exit code 1"
