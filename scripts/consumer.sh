#!/usr/bin/env bash
# consumer.sh BUILD_DIR: installs that build into a temporary prefix, then builds the host program of
# tests/consumer against the installed package alone and runs it against the installed simulator.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cmake --install "$build" --prefix "$work/prefix" >/dev/null
cmake -S "$root/tests/consumer" -B "$work/build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_PREFIX_PATH="$work/prefix" >/dev/null
cmake --build "$work/build"
"$work/build/consumer"
# The same host builds with the pkg-config file alone.
export PKG_CONFIG_PATH="$work/prefix/lib/pkgconfig"
pkg-config --exists --print-errors "kavtracker >= 5.3"
# shellcheck disable=SC2046
c++ -std=c++17 -o "$work/consumer-pc" "$root/tests/consumer/consumer.cpp" -DKAV_DATA_DIR="\"$work/prefix/share/kavtracker\"" \
  $(pkg-config --cflags --libs kavtracker)
echo "pkg-config build: ok"
