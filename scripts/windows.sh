#!/usr/bin/env bash
# The Windows build: cross-compiles the libraries, tools and tests with MinGW-w64, runs the tests
# under Wine and packages the Windows build as a zip.
#
#   scripts/windows.sh [options] [-- ctest arguments]
#     --build DIR     build folder (default: build-win)
#     --no-tests      build and package only
#     --no-package    skip the zip
#     --test-jobs N   test programs run side by side, each in a Wine prefix of its own (default 4)
#     -- ARGS         passed to ctest to run a subset, e.g. -- -L unit   or   -- -R 'NamedEvent|Homing'
#
# Installs what is missing with apt-get (g++-mingw-w64-x86-64-posix, wine64, googletest, zip, socat,
# and ccache when absent). The zip lands in the build folder: KAVTracker-<version>-win64.zip.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$root/build-win
run_tests=1
package=1
ctest_args=()
test_jobs=4
while [ $# -gt 0 ]; do
  case $1 in
    --build) build=$(realpath -m "$2"); shift 2 ;;
    --no-tests) run_tests=0; shift ;;
    --no-package) package=0; shift ;;
    --test-jobs) test_jobs=$2; shift 2 ;;
    --) shift; ctest_args=("$@"); break ;;
    *) echo "unknown option: $1" >&2; exit 2 ;;
  esac
done
jobs=${KAV_JOBS:-2}
test_status=0
started=$(date +%s)
stamp() { echo "== $1 ($(( $(date +%s) - started )) s)"; }

stamp "packages"
missing=()
for p in g++-mingw-w64-x86-64-posix wine64 googletest zip socat ccache; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "installing: ${missing[*]}"
  DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${missing[@]}"
fi
wine=/usr/lib/wine/wine64
[ -x "$wine" ] || wine=$(command -v wine64 || command -v wine)
export KAV_WINE=$wine
KAV_WINE_RUN=$root/cmake/wine-run.sh

stamp "configure"
launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
cmake -G Ninja -S "$root" -B "$build" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" \
  -DCMAKE_BUILD_TYPE=Release -DKAV_WERROR=ON -DCMAKE_CROSSCOMPILING_EMULATOR="$root/cmake/wine-run.sh" "${launcher[@]}"

stamp "build"
ninja -C "$build" -j "$jobs"

# Wine: prefixes of this build's own, no debugging output, and no offer to install Mono or Gecko.
# Test programs run side by side, each in a prefix no other program holds (see cmake/wine-run.sh).
export WINEPREFIX=$build/wineprefix
export KAV_WINE_SLOTS=$test_jobs
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
wineserver=$(dirname "$wine")/wineserver
[ -x "$wineserver" ] || wineserver=$(command -v wineserver)
servers() { # servers ARGS: the wine server of every prefix, with ARGS
  for ((slot = 1; slot <= test_jobs; ++slot)); do WINEPREFIX=$build/wineprefix.$slot "$wineserver" "$@" 2>/dev/null; done
}

if [ $run_tests = 1 ]; then
  stamp "wine prefixes"
  # A server that still runs for one of this build's prefixes (of an earlier run) is ended first.
  servers -k || true
  first=$build/wineprefix.1
  if [ ! -f "$first/system.reg" ]; then
    # The first start creates a prefix; the others are copies of it, made once its server has ended
    # and written the registry.
    rm -rf "$first"
    mkdir -p "$first"
    WINEPREFIX=$first "$wine" wineboot --init >/dev/null 2>&1 || true
    WINEPREFIX=$first "$wineserver" -w
  fi
  for ((slot = 2; slot <= test_jobs; ++slot)); do
    [ -f "$build/wineprefix.$slot/system.reg" ] || { rm -rf "$build/wineprefix.$slot"; cp -a "$first" "$build/wineprefix.$slot"; }
  done
  # One persistent wine server per prefix for every test program: without it each program starts a
  # server of its own and boots the prefix again (seconds per test). Booting each prefix here starts
  # the system's background programs away from ctest's output, which they would otherwise hold open.
  servers -p
  for ((slot = 1; slot <= test_jobs; ++slot)); do
    WINEPREFIX=$build/wineprefix.$slot "$wine" wineboot >/dev/null 2>&1 </dev/null || true
  done
  # COM8 and COM9 of each prefix are the two ends of a pseudo-terminal pair: what the library writes to
  # one port, the COM-port tests read from the other.
  pairs=()
  for ((slot = 1; slot <= test_jobs; ++slot)); do
    devices=$build/wineprefix.$slot/dosdevices
    rm -f "$devices/com8" "$devices/com9"
    socat pty,raw,echo=0,link="$devices/com8" pty,raw,echo=0,link="$devices/com9" >/dev/null 2>&1 </dev/null &
    pairs+=($!)
  done
  trap 'servers -k || true; kill "${pairs[@]}" 2>/dev/null || true' EXIT
  for ((slot = 1; slot <= test_jobs; ++slot)); do
    for ((tries = 0; tries < 100; ++tries)); do
      [ -e "$build/wineprefix.$slot/dosdevices/com9" ] && break
      sleep 0.05
    done
  done
fi

if [ $run_tests = 1 ]; then
  stamp "tests under Wine"
  export CTEST_OUTPUT_ON_FAILURE=1
  # A failure still leaves the package to be made; the script's status reports it at the end.
  ctest --test-dir "$build" -j "$test_jobs" "${ctest_args[@]}" || test_status=$?
fi

if [ $package = 1 ]; then
  stamp "package"
  version=$(sed -n 's/^project(KAVTracker VERSION \([0-9.]*\).*/\1/p' "$root/CMakeLists.txt")
  name=KAVTracker-$version-win64
  stage=$build/package/$name
  rm -rf "$build/package"
  cmake --install "$build" --prefix "$stage" >/dev/null
  # The MinGW runtime the DLLs and programs need.
  cp "$build"/bin/libstdc++-6.dll "$build"/bin/libgcc_s_seh-1.dll "$build"/bin/libwinpthread-1.dll "$stage/bin/"
  cp "$root/README.md" "$stage/"
  rm -f "$build/$name.zip"
  (cd "$build/package" && zip -qr "$build/$name.zip" "$name")
  echo "package: $build/$name.zip"

  if [ $run_tests = 1 ]; then
    # A host built against the zip alone: it homes the simulated tracker and measures the nest.
    stamp "host program against the zip"
    # Unpacked in a short folder: the tracker takes a parameter-file path of at most 99 characters.
    host=$(mktemp -d /tmp/kavzip.XXXXXXXX)
    (cd "$host" && unzip -q "$build/$name.zip")
    cmake -G Ninja -S "$root/tests/consumer" -B "$host/build" -DCMAKE_BUILD_TYPE=Release \
      -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" -DKAVTracker_DIR="$host/$name/lib/cmake/KAVTracker" >/dev/null
    ninja -C "$host/build" >/dev/null
    cp "$host/$name"/bin/*.dll "$host/build/"
    "$KAV_WINE_RUN" "$host/build/consumer.exe" || test_status=$?
    rm -rf "$host"
  fi
fi
stamp "done"
[ "$test_status" = 0 ] || echo "tests under Wine FAILED (ctest status $test_status)"
exit "$test_status"
