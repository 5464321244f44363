#!/usr/bin/env bash
# Builds and runs every test: the plain build, AddressSanitizer with UndefinedBehaviorSanitizer,
# ThreadSanitizer, the parameter-file fuzzer, and the Windows build under Wine. Warnings are errors.
# Pass "quick" for the plain build only.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/setup.sh"
export CTEST_OUTPUT_ON_FAILURE=1
jobs=$(nproc)
# Test programs side by side: the integration tests mostly wait for the simulated instrument (a few
# percent of a core each, a fifth under ThreadSanitizer), so three per core keep the cores busy.
test_jobs=${KAV_TEST_JOBS:-$((jobs * 3))}

echo "== plain build"
bash "$root/scripts/build.sh" "$root/build-ci" -DKAV_WERROR=ON
ctest --test-dir "$root/build-ci" -j "$test_jobs"
# The pytest suite and the Python example ran among those tests only if the module was built.
[ -f "$root/build-ci/python/kavtracker/__init__.py" ] || { echo "the Python module was not built"; exit 1; }

echo "== installed package: consumer project"
bash "$root/scripts/consumer.sh" "$root/build-ci"

echo "== API reference"
bash "$root/scripts/doxygen.sh" "$root/build-ci/doc"
[ "${1:-}" = quick ] && exit 0

echo "== address + undefined sanitizers"
bash "$root/scripts/build.sh" "$root/build-asan" -DKAV_WERROR=ON -DKAV_SANITIZE=address -DKAV_BUILD_BENCH=OFF \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir "$root/build-asan" -j "$test_jobs"

echo "== thread sanitizer"
bash "$root/scripts/build.sh" "$root/build-tsan" -DKAV_WERROR=ON -DKAV_SANITIZE=thread -DKAV_BUILD_BENCH=OFF \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++
TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 ctest --test-dir "$root/build-tsan" -j "$test_jobs"

if [ -d "$root/fuzz" ] && ls "$root"/fuzz/*.cpp >/dev/null 2>&1; then
  echo "== fuzzing"
  fuzzers=()
  for f in "$root"/fuzz/*.cpp; do fuzzers+=("$(basename "$f" .cpp)"); done
  bash "$root/scripts/build.sh" "$root/build-fuzz" -DKAV_BUILD_FUZZ=ON -DKAV_BUILD_TESTS=OFF -DKAV_BUILD_BENCH=OFF \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -- "${fuzzers[@]}"
  for f in "$root"/fuzz/*.cpp; do
    name=$(basename "$f" .cpp)
    corpus="$root/fuzz/corpus/$name"
    work=$(mktemp -d)
    cp -r "$corpus"/. "$work"/ 2>/dev/null || true
    "$root/build-fuzz/fuzz/$name" -max_total_time="${KAV_FUZZ_SECONDS:-60}" -max_len=65536 "$work"
    rm -rf "$work"
  done
fi

echo "== Windows build: cross-compiled, tested under Wine, packaged"
bash "$root/scripts/windows.sh" --build "$root/build-win" --test-jobs "$((jobs * 2))"
echo "== all tests passed"
