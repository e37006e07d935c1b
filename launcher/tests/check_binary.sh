#!/usr/bin/env bash
# Checks the built Drov.exe on the build machine: a 64-bit Windows GUI program that
# imports system DLLs only (no MinGW runtime), with its version block, manifest and
# icon group.
# Usage: check_binary.sh DROV_EXE OBJDUMP WINDRES
set -euo pipefail
exe=$1 objdump=$2 windres=$3
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

headers=$("$objdump" -p "$exe")
grep -q 'file format pei-x86-64' <<<"$headers" || fail "not a 64-bit Windows program"
grep -Eq '^Subsystem[[:space:]]+00000002' <<<"$headers" || fail "not a GUI program"

imports=$(sed -n 's/^[[:space:]]*DLL Name: //p' <<<"$headers" | tr 'A-Z' 'a-z' | sort -u)
allowed=" kernel32.dll user32.dll shell32.dll msvcrt.dll "
for dll in $imports; do
  [[ $allowed == *" $dll "* ]] || fail "imports $dll"
done
[ -n "$imports" ] || fail "no imports found"

rc=$("$windres" -i "$exe" -O rc)

# Version block.
for line in 'FILEVERSION 1, 0, 16, 23' 'PRODUCTVERSION 1, 0, 16, 23' 'FILETYPE 0x1' \
            'VALUE "CompanyName", "Tarnwick"' 'VALUE "ProductName", "Drov"' \
            'VALUE "FileDescription", "Drov Launcher"' 'VALUE "FileVersion", "1.0.16.23"' \
            'VALUE "ProductVersion", "1.0.16.23"'; do
  grep -qF -- "$line" <<<"$rc" || fail "version block lacks: $line"
done
[ "$(grep -c '^1 VERSIONINFO' <<<"$rc")" -eq 1 ] || fail "not exactly one version block"

# Manifest: the RT_MANIFEST block's strings joined, with the rc escapes undone.
manifest=$(awk '/^1 24 /{inside=1; next} inside && /^END/{inside=0} inside' <<<"$rc" |
           sed -e 's/^[[:space:]]*"//' -e 's/"[[:space:]]*$//' -e 's/""/"/g' -e 's/\\n$//' |
           tr -d '\n')
[ -n "$manifest" ] || fail "no manifest"
manifest=$(tr -s ' ' <<<"$manifest")
grep -qF '<requestedExecutionLevel level="asInvoker" uiAccess="false"/>' <<<"$manifest" ||
  fail "manifest does not ask for the invoker's level without UI access"
grep -qF '<dpiAwareness xmlns="http://schemas.microsoft.com/SMI/2016/WindowsSettings">PerMonitorV2</dpiAwareness>' <<<"$manifest" ||
  fail "manifest does not declare per-monitor v2 DPI awareness"
grep -qF '<dpiAware xmlns="http://schemas.microsoft.com/SMI/2005/WindowsSettings">true/pm</dpiAware>' <<<"$manifest" ||
  fail "manifest lacks per-monitor DPI awareness for systems before v2"
[ "$(grep -c '/\* RT_MANIFEST \*/' <<<"$rc")" -eq 1 ] || fail "not exactly one manifest"

# Icon group: six images, 16 to 256 pixels, 32 bits each.
[ "$(grep -c '/\* RT_GROUP_ICON \*/' <<<"$rc")" -eq 1 ] || fail "not exactly one icon group"
grep -q 'Has 6 elements' <<<"$rc" || fail "the icon group does not have six images"
[ "$(grep -c '/\* RT_ICON \*/' <<<"$rc")" -eq 6 ] || fail "not six icon images"
sizes=$(sed -n 's/^[[:space:]]*"\\\([0-7]*\)\\\([0-7]*\)\\000\\000", 1, 32,.*/\1 \2/p' <<<"$rc" |
        while read -r w h; do echo "$((8#$w)) $((8#$h))"; done | tr '\n' ',')
[ "$sizes" = "16 16,24 24,32 32,48 48,64 64,0 0," ] || fail "icon sizes: $sizes"

if [ "$failures" -ne 0 ]; then
  echo "$failures check(s) failed for $exe"
  exit 1
fi
echo "Drov.exe: imports $(tr '\n' ' ' <<<"$imports")- version block, manifest, six icons"
