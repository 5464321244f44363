#!/usr/bin/env bash
# The main job: builds the library and runs a host session against the simulated tracker.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/setup.sh" run
bash "$root/scripts/build.sh" "$root/build" -DKAV_BUILD_BENCH=OFF -DKAV_BUILD_TESTS=OFF
"$root/build/tools/trackerctl" session --scene "$root/sim/scenes/adm_tracker.scene" --prm "$root/tests/fixtures/adm_tracker" "$@"
