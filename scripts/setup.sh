#!/usr/bin/env bash
# Installs the build tools and libraries the project needs when they are missing. "setup.sh run"
# installs only what the main job needs; with no argument, also what the tests, benchmarks, fuzzing,
# the consumer build and the API reference need.
set -euo pipefail
need=()
command -v cmake >/dev/null || need+=(cmake)
command -v ninja >/dev/null || need+=(ninja-build)
command -v g++ >/dev/null || need+=(g++)
[ -f /usr/include/CLI/CLI.hpp ] || need+=(libcli11-dev)
[ -f /usr/include/nlohmann/json.hpp ] || need+=(nlohmann-json3-dev)
if [ "${1:-}" != run ]; then
  command -v clang++ >/dev/null || need+=(clang)
  command -v python3 >/dev/null || need+=(python3)
  [ -f /usr/include/gtest/gtest.h ] || need+=(libgtest-dev libgmock-dev)
  [ -f /usr/include/benchmark/benchmark.h ] || need+=(libbenchmark-dev)
  ls /usr/lib/llvm-*/lib/clang/*/lib/linux/libclang_rt.fuzzer-x86_64.a >/dev/null 2>&1 || need+=(libclang-rt-dev)
  command -v doxygen >/dev/null || need+=(doxygen)
  command -v pkg-config >/dev/null || need+=(pkg-config)
  # The Python module and its tests, for Debian's interpreter that these packages belong to.
  [ -f /usr/include/pybind11/pybind11.h ] || need+=(pybind11-dev)
  ls /usr/include/python3*/Python.h >/dev/null 2>&1 || need+=(python3-dev)
  for module in numpy pytest matplotlib; do
    /usr/bin/python3 -c "import $module" >/dev/null 2>&1 || need+=("python3-$module")
  done
fi
if [ ${#need[@]} -gt 0 ]; then
  echo "installing: ${need[*]}"
  SUDO=""; [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  $SUDO apt-get install -y "${need[@]}" || { $SUDO apt-get update && $SUDO apt-get install -y "${need[@]}"; }
fi
