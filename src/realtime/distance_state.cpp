// The distance base of the interferometer and the state that depends on it. Every procedure that
// sets the distance (homing, the resets, the searches, the ADM referencing, the face changes) goes
// through these, so that the record a host reads right after the procedure reports success already
// says what the procedure did, and a jump of the distance is never read as motion.

#include "kavtracker/tracker2.h"
#include "realtime/realtime.h"

using kav::realtime::RealTime;

namespace {

// The controller applies a reset between two samples; the sample the monitoring thread fetches
// next may still have been taken before it. Two samples cover it at any rate.
constexpr std::uint8_t kSettleSamples = 2;

}  // namespace

void RealTime::SetDistanceBase(float base) {
  t.m_distanceBase = base;
  RestartMotionState();
  t.m_distanceSettleSamples = kSettleSamples;
}

// The distance is valid again: published at once, not one sample later.
void RealTime::ClearDistanceError() {
  t.m_beamBreakLatch = 0;
  t.m_rtLive.distanceError = 0;
  t.m_rtInfo.distanceError = 0;
  RestartMotionState();
  t.m_distanceSettleSamples = kSettleSamples;
}

// Speed and stillness start over from the new distance; the smoothing filters restart with the
// next settled sample because the target no longer counts as still.
void RealTime::RestartMotionState() {
  ResetSpeed();
  t.m_rtLive.speed = 0.0f;
  t.m_stable = 0;
  t.m_stableCandidate = 0;
  t.m_rtLive.stable = 0;
}
