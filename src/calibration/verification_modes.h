#pragma once
// Modes of the two-face verification and its cycles, shared by the verification and the per-point
// two-face measurement.

#include "calibration/qvc_parameters.h"

namespace kav::calibration {

constexpr int kModeRepeatPoint = 0;  // each point measured three times in a row
constexpr int kModeThreeCycles = 1;  // three full cycles A-B-C-D, a log entry after each
constexpr int kModeSinglePass = 2;   // each point measured once

constexpr int kLastCycle = kQvcCycles - 1;

}  // namespace kav::calibration
