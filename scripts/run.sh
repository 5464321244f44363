#!/usr/bin/env bash
# The main job: builds the library and runs the full host session (trackerctl demo) against the
# simulated tracker. Extra arguments go to trackerctl before the command (e.g. --json, --scale 20).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/setup.sh" run
bash "$root/scripts/build.sh" "$root/build" -DKAV_BUILD_BENCH=OFF -DKAV_BUILD_TESTS=OFF
"$root/build/tools/trackerctl" --scene "$root/sim/scenes/adm_tracker.scene" "$@" demo --prm "$root/tests/fixtures/adm_tracker"
