#!/usr/bin/env bash
# Checks the built extension DLL on the build machine: a 64-bit Windows DLL that
# exports exactly the entry function and imports system DLLs only (the C++ runtime is
# linked in).
# Usage: check_library.sh DLL OBJDUMP
set -euo pipefail
dll=$1 objdump=$2
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

headers=$("$objdump" -p "$dll")
grep -q 'file format pei-x86-64' <<<"$headers" || fail "not a 64-bit Windows image"
sed -n '/^Characteristics/,/^$/p' <<<"$headers" | grep -q '^[[:space:]]*DLL$' || fail "not a DLL"

imports=$(sed -n 's/^[[:space:]]*DLL Name: //p' <<<"$headers" | tr 'A-Z' 'a-z' | sort -u)
allowed=" kernel32.dll msvcrt.dll "
for lib in $imports; do
  [[ $allowed == *" $lib "* ]] || fail "imports $lib"
done
[ -n "$imports" ] || fail "no imports found"

exports=$(sed -n '/^\[Ordinal\/Name Pointer\] Table/,/^$/p' <<<"$headers" | sed -n 's/^[[:space:]]*\[ *[0-9]*\] //p')
[ "$exports" = "drov_library_init" ] || fail "exports: $(tr '\n' ' ' <<<"$exports")"

if [ "$failures" -ne 0 ]; then
  echo "$failures check(s) failed for $dll"
  exit 1
fi
echo "$(basename "$dll"): exports drov_library_init, imports $(tr '\n' ' ' <<<"$imports")"
