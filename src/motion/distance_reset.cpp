// Direct distance reset at the current position, and the distance correction every reset shares.

#include <cmath>

#include "core/tracker_lock.h"
#include "kavtracker/tracker2.h"
#include "realtime/constants.h"
#include "core/core.h"
#include "motion/motion.h"
#include "realtime/realtime.h"

using kav::core::Core;
using kav::motion::Motion;
using kav::realtime::RealTime;

using namespace kav::realtime;

// The interferometer zero sits off the standing axis by the T-V distance, on the other side once
// the beam has passed the zenith.
float Motion::ResetDistanceBase(double alongBeam) const {
  const double e = t.m_rtLive.elevation * kDegToRad;
  const double side = e > kHalfPi ? -1.0 : 1.0;
  return static_cast<float>(alongBeam - std::cos(e) * t.m_calParams[2] * side);
}

bool CTracker2::ResetDistance(float distance) {
  // Only a real distance in front of the tracker: zero, negative or not a number would set a
  // distance the reflector cannot have, and the live record would read it as valid.
  if (!(std::isfinite(distance) && distance > 0.0f)) return false;
  kav::TrackerLock lock(m_cs);
  if (!m_pTracker || !Core(*this).IsReady()) return false;
  // The nominal distance is to the reflector's centre; the interferometer sees it along the beam,
  // off by the beam offset.
  const double offsets = (m_beamOffsetRaw[0] * m_beamOffsetRaw[0] + m_beamOffsetRaw[1] * m_beamOffsetRaw[1]) * 0.25;
  const double squared = static_cast<double>(distance) * distance - offsets;
  // A distance shorter than the beam offset (or not a number) has no point on the beam: refuse it
  // rather than hand the controller a NaN.
  if (!(squared >= 0.0)) return false;
  const float base = Motion(*this).ResetDistanceBase(std::sqrt(squared));
  if (m_pTracker->SetTckInitTrackDistance(base) == 0) return false;
  if (m_pTracker->TckResetLaser() == 0) return false;
  RealTime(*this).SetDistanceBase(base);
  RealTime(*this).ClearDistanceError();
  return true;
}
