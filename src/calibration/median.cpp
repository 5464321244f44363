// Median of three, used to pick the middle of three repeated measurements.

#include <algorithm>

#include "kavtracker/tracker2.h"

// Index (0, 1 or 2) of the first value equal to the median.
int CTracker2::mid_value(float a, float b, float c) {
  const float median = std::min(std::max(a, b), std::max(std::min(a, b), c));
  if (a == median) return 0;
  if (b == median) return 1;
  return 2;
}
