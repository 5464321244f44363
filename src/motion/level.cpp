// The level sensor.

#include <cmath>

#include "core/tracker_lock.h"
#include "kavtracker/tracker2.h"

namespace {
// A raw reading this large means the channel carries no level sensor.
constexpr float kMaxLevelReading = 30000.0f;
}  // namespace

bool CTracker2::IsLevelAvailable() {
  kav::TrackerLock lock(m_cs);
  return m_levelTable1.count != 1 && std::fabs(m_levelRaw) < kMaxLevelReading;
}
