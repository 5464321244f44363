#!/usr/bin/env bash
# Runs a Windows program of the cross build under Wine for ctest (the cross-compiling emulator).
# A Windows program writes its text output with CR LF line ends; the CRs are dropped so that ctest
# and GoogleTest's test discovery read the lines as from any program. The program's exit code is kept.
set -o pipefail
: "${WINEDEBUG:=-all}"
: "${WINEDLLOVERRIDES:=mscoree,mshtml=}"
export WINEDEBUG WINEDLLOVERRIDES
wine=${KAV_WINE:-/usr/lib/wine/wine64}
[ -x "$wine" ] || wine=$(command -v wine64 || command -v wine)
"$wine" "$@" | tr -d '\r'
