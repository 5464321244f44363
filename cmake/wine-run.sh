#!/usr/bin/env bash
# Runs a Windows program of the cross build under Wine for ctest (the cross-compiling emulator).
# A Windows program writes its text output with CR LF line ends; the CRs are dropped so that ctest
# and GoogleTest's test discovery read the lines as from any program. The program's exit code is kept.
#
# Programs that ctest runs side by side must not share named objects ("UpdateEvent" is one name for
# every tracker of a system). With KAV_WINE_SLOTS=N, prefixes $WINEPREFIX.1 .. $WINEPREFIX.N each
# have a wine server of their own, and every program takes a prefix no other program holds.
set -o pipefail
: "${WINEDEBUG:=-all}"
: "${WINEDLLOVERRIDES:=mscoree,mshtml=}"
export WINEDEBUG WINEDLLOVERRIDES
wine=${KAV_WINE:-/usr/lib/wine/wine64}
[ -x "$wine" ] || wine=$(command -v wine64 || command -v wine)
slots=${KAV_WINE_SLOTS:-0}
if [ "$slots" -gt 0 ] && [ -n "${WINEPREFIX:-}" ]; then
  base=$WINEPREFIX
  held=""
  # ctest starts at most as many programs as there are prefixes, so a free one is found at once but
  # in the moment a program ends and its successor starts.
  while [ -z "$held" ]; do
    for ((slot = 1; slot <= slots; ++slot)); do
      exec 9>"$base.$slot.lock"
      if flock -n 9; then
        held=$slot
        break
      fi
      exec 9>&-
    done
    [ -n "$held" ] || sleep 0.05
  done
  export WINEPREFIX=$base.$held
fi
# The lock stays with this script: the programs Wine starts beside the test must not inherit it.
# Now and then (about one program in two thousand here) Wine ends a program at once, before it has
# written a line; such a start is made again, and said so. A program that wrote anything keeps its
# result.
output=$(mktemp)
trap 'rm -f "$output"' EXIT
run() {
  "$wine" "$@" 9>&- | tr -d '\r' >"$output"
}
run "$@"
status=$?
if [ "$status" -ne 0 ] && [ ! -s "$output" ]; then
  echo "wine-run: $1 ended at once with status $status and no output under Wine; started again" >&2
  run "$@"
  status=$?
fi
cat "$output"
exit "$status"
