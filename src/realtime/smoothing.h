#pragma once
// How many samples the smoothing averages over, from the host's smoothing count and the speed.

#include "realtime/constants.h"

namespace kav::realtime {

// Full smoothing while still, tapering off between 5 and 10 mm/s, none above.
inline int SmoothingCount(int n, double speed) {
  double w = 1.0;
  if (n <= 1) {
    w = 1.0;
  } else if (speed < kStillSpeed) {
    w = n;
  } else if (speed > kStillSpeed && speed < kMovingSpeed) {
    w = n * (1.0 - 0.2 * (speed - kStillSpeed));
  }
  if (w < 1.0) w = 1.0;
  return static_cast<int>(w);
}

}  // namespace kav::realtime
