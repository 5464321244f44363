#!/usr/bin/env bash
# doxygen.sh OUTPUT_DIR: builds the API reference of the installed headers; an undocumented public
# member or any other warning fails the run.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
out=$(mkdir -p "$1" && cd "$1" && pwd)
cd "$root"
if ! ( cat docs/Doxyfile; echo "OUTPUT_DIRECTORY = $out" ) | doxygen - >/dev/null 2>"$out/doxygen.log"; then
  head -n 60 "$out/doxygen.log"
  echo "doxygen: $(wc -l <"$out/doxygen.log") warnings, see $out/doxygen.log"
  exit 1
fi
echo "API reference: $out/html/index.html"
