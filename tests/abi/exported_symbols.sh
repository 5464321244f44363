#!/usr/bin/env bash
# exported_symbols.sh LIBRARY LIST: the operations of CTracker2 that the shared library exports must
# be exactly those of LIST (one demangled name a line, sorted). Hosts bind to these names; an
# internal helper that slips back into the class, or an operation that disappears, fails here.
# To accept an intended change: tests/abi/exported_symbols.sh LIBRARY LIST --update
set -euo pipefail
lib=$1 list=$2
actual=$(nm -D --defined-only "$lib" | awk '{print $3}' | c++filt | grep '^CTracker2::' | LC_ALL=C sort -u)
if [ "${3:-}" = --update ]; then
  printf '%s\n' "$actual" > "$list"
  exit 0
fi
if ! diff <(LC_ALL=C sort -u "$list") <(printf '%s\n' "$actual"); then
  echo "the exported operations of CTracker2 differ from $list ('<' expected, '>' exported)"
  exit 1
fi
