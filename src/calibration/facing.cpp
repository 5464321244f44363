// The face change: with the tracker following a target, turn both axes over to the other face
// (through the zenith), catch the beam there and follow the same target again. The checking and
// backsight operations share it; given a number of seconds it also averages the angles in both
// faces and reports their two-face differences.
//
// Steps, one per call, on the caller's step byte:
//   0 take the target, 1 front-face average (only with seconds), 2 servo mode, 3 move,
//   4 wait on the target, 5 wait for the beam, reset the laser and track, 6 wait for tracking,
//   7 hold tracking (the back-face average with seconds), done.
// None of them times out: the application aborts a face change that cannot finish.

#include <cmath>
#include <cstdint>

#include "calibration/face_change.h"
#include "core/platform_handles.h"
#include "core/tracker_lock.h"
#include "kavtracker/tracker2.h"
#include "realtime/constants.h"
#include "calibration/calibration.h"
#include "motion/motion.h"
#include "realtime/realtime.h"

using kav::calibration::Calibration;
using kav::motion::Motion;
using kav::realtime::RealTime;

using kav::calibration::HorizontalHalfTurn;
using kav::calibration::kHalfTurn;
using kav::realtime::kParamAzZero;
using kav::realtime::kParamElZero;

namespace {

constexpr std::uint32_t kSampleSpacingMs = 100;  // between the samples of an average
constexpr std::uint32_t kArrivalMs = 500;        // on target this long before the beam may count
constexpr std::uint32_t kBeamRecheckMs = 10;     // while the beam is not seen
constexpr std::uint32_t kTrackStartMs = 500;     // from the track command to the first tracked check
constexpr std::uint32_t kBackHoldMs = 500;       // tracking held in the back face without averaging
constexpr std::uint32_t kMsPerSecond = 1000;

// Deadlines keep the 32-bit process clock and compare by the signed distance, so it may wrap.
std::uint32_t Now() { return kav::platform::ProcessMs(); }
bool Reached(std::uint32_t due) { return static_cast<std::int32_t>(Now() - due) >= 0; }
bool Passed(std::uint32_t due) { return static_cast<std::int32_t>(Now() - due) > 0; }

}  // namespace

// The back face lies through the zenith (+180) when the elevation range reaches 200 degrees and the
// lower limit is not below -75 degrees, else the other way round (-180).
double Calibration::BackFaceVertical() const {
  return t.m_softLimits[2] >= 200.0 && t.m_softLimits[3] >= -75.0 ? kHalfTurn : -kHalfTurn;
}

// Both axes must come this close to a face-change target: the angle 0.8 mm subtends at the distance.
double Calibration::FaceTolerance() const {
  return std::atan2(0.8, static_cast<double>(t.m_lastDistance)) * kav::realtime::kRadToDeg;
}

// Both axes within `tolerance` of an encoder target (elevation, azimuth), degrees.
bool Calibration::AxesWithin(double elevation, double azimuth, double tolerance) const {
  return std::fabs(elevation - t.m_curEl - t.m_pParams[kParamElZero]) < tolerance &&
         std::fabs(azimuth - t.m_curAz - t.m_pParams[kParamAzZero]) < tolerance;
}

// An average starts with the current compensated angles (horizontal, vertical) as its one sample.
void Calibration::FaceAverageBegin(double* sums, std::int32_t& count, std::uint32_t durationMs) {
  sums[0] = t.m_angles[1];
  sums[1] = t.m_angles[0];
  count = 1;
  t.m_facePhaseDue = Now() + durationMs;
  t.m_faceSampleDue = Now() + kSampleSpacingMs;
}

// One call of an average: true once it has run its full duration on a tracked target. A lost target
// discards what was summed; the average starts again, for its whole duration, with the first
// tracked call after it (the angles of a lost target are not the target's).
bool Calibration::FaceAverageStep(double* sums, std::int32_t& count, std::uint32_t durationMs) {
  if (!Motion(t).LockedOnBeam()) {
    count = 0;
    t.m_facePhaseDue = Now() + durationMs;
    t.m_faceSampleDue = Now() + kSampleSpacingMs;
    return false;
  }
  if (count == 0) {
    FaceAverageBegin(sums, count, durationMs);
    return false;
  }
  if (Reached(t.m_facePhaseDue)) return true;
  if (Reached(t.m_faceSampleDue)) {
    sums[0] += t.m_angles[1];
    sums[1] += t.m_angles[0];
    ++count;
    t.m_faceSampleDue = Now() + kSampleSpacingMs;
  }
  return false;
}

bool CTracker2::FacingOperation(unsigned char* step, float* target, unsigned char seconds, float* result,
                                double* tolerance, bool hNonNeg) {
  kav::TrackerLock lock(m_cs);
  if (!step || !target || !tolerance || !m_pParams || !m_pTracker) return false;
  const std::uint32_t averageMs = seconds * kMsPerSecond;
  switch (*step) {
    case 0:
      m_faceDone = 0;
      for (int i = 0; i < 4; ++i) m_faceTarget[i] = target[i];
      if (seconds > 0) {
        Calibration(*this).FaceAverageBegin(m_faceFront, m_faceFrontCount, averageMs);
        *step = 1;
      } else {
        *step = 2;
      }
      return false;
    case 1:
      if (!Calibration(*this).FaceAverageStep(m_faceFront, m_faceFrontCount, averageMs)) return false;
      m_faceFront[0] /= m_faceFrontCount;
      m_faceFront[1] /= m_faceFrontCount;
      *step = 2;
      return false;
    case 2:
      // The interferometer count breaks on the way; the distance is taken over in the other face.
      RealTime(*this).SetDistanceBase(m_lastDistance);
      m_pTracker->TckServo();
      *step = 3;
      return false;
    case 3: {
      const FVECTOR4 goal = {{m_faceTarget[0], m_faceTarget[1], m_faceTarget[2], m_faceTarget[3]}};
      m_pTracker->TckServoMoveTo(goal);
      *step = 4;
      return false;
    }
    case 4:
      if (!Calibration(*this).AxesWithin(m_faceTarget[0], m_faceTarget[1], *tolerance)) return false;
      m_facePhaseDue = Now() + kArrivalMs;
      *step = 5;
      return false;
    case 5:
      if (!Motion(*this).BeamPresent()) {
        m_facePhaseDue = Now() + kBeamRecheckMs;
        return false;
      }
      if (!Passed(m_facePhaseDue)) return false;
      m_pTracker->TckResetLaser();
      m_pTracker->SetTckInitTrackDistance(m_distanceBase);
      m_pTracker->TckTrack();
      m_facePhaseDue = Now() + kTrackStartMs;
      *step = 6;
      return false;
    case 6:
      if (!Motion(*this).LockedOnBeam() || !Passed(m_facePhaseDue)) return false;
      RealTime(*this).ClearDistanceError();
      m_pTracker->TckResetLaser();
      Calibration(*this).FaceAverageBegin(m_faceBack, m_faceBackCount, seconds > 0 ? averageMs : kBackHoldMs);
      *step = 7;
      return false;
    case 7:
      if (!Calibration(*this).FaceAverageStep(m_faceBack, m_faceBackCount, seconds > 0 ? averageMs : kBackHoldMs)) return false;
      if (seconds > 0 && result) {
        const double backH = m_faceBack[0] / m_faceBackCount;
        const double backV = m_faceBack[1] / m_faceBackCount;
        result[0] = static_cast<float>(m_faceFront[0] - (backH - HorizontalHalfTurn(hNonNeg)));
        result[1] = static_cast<float>(m_faceFront[1] - (Calibration(*this).BackFaceVertical() - backV));
      }
      m_faceDone = 1;
      *step = 0;
      return true;
    default:
      // Not a step of this table: start over rather than stay stuck.
      *step = 0;
      return false;
  }
}
