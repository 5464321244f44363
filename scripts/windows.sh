#!/usr/bin/env bash
# The Windows build: cross-compiles the libraries, tools and tests with MinGW-w64, runs the tests
# under Wine and packages the Windows build as a zip.
#
#   scripts/windows.sh [options] [-- ctest arguments]
#     --build DIR     build folder (default: build-win)
#     --no-tests      build and package only
#     --no-package    skip the zip
#     -- ARGS         passed to ctest to run a subset, e.g. -- -L unit   or   -- -R 'NamedEvent|Homing'
#
# Installs what is missing with apt-get (g++-mingw-w64-x86-64-posix, wine64, googletest, zip, and
# ccache when absent). The zip lands in the build folder: KAVTracker-<version>-win64.zip.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$root/build-win
run_tests=1
package=1
ctest_args=()
while [ $# -gt 0 ]; do
  case $1 in
    --build) build=$(realpath -m "$2"); shift 2 ;;
    --no-tests) run_tests=0; shift ;;
    --no-package) package=0; shift ;;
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
for p in g++-mingw-w64-x86-64-posix wine64 googletest zip ccache; do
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

# Wine: a prefix of this build's own, no debugging output, and no offer to install Mono or Gecko.
export WINEPREFIX=$build/wineprefix
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
wineserver=$(dirname "$wine")/wineserver
[ -x "$wineserver" ] || wineserver=$(command -v wineserver)

if [ $run_tests = 1 ]; then
  stamp "wine prefix"
  # One persistent wine server for every test program: without it each program starts a server of
  # its own and boots the prefix again (seconds per test). A server that still runs for this build's
  # prefix (of an earlier run) is ended first, so that the persistent one can start.
  mkdir -p "$WINEPREFIX"
  "$wineserver" -k 2>/dev/null || true
  "$wineserver" -p
  trap '"$wineserver" -k 2>/dev/null || true' EXIT
  # The first start creates the prefix.
  "$wine" wineboot --init >/dev/null 2>&1 || true

  stamp "tests under Wine"
  export CTEST_OUTPUT_ON_FAILURE=1
  # One test program at a time: named events are the system's under Wine as on Windows, and two
  # tracker objects of two programs would share "UpdateEvent".
  # Cases that check POSIX file semantics Windows does not have: symbolic links (MinGW's
  # std::filesystem cannot make them) and the POSIX permission bits (Windows keeps a read-only flag).
  posix_only='^FileReplaceTest\.(LinksInTheFolderAreNeverFollowed|TheNewFileKeepsTheOldOnesPermissions)$'
  # A failure still leaves the package to be made; the script's status reports it at the end.
  ctest --test-dir "$build" -j 1 -E "$posix_only" "${ctest_args[@]}" || test_status=$?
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
