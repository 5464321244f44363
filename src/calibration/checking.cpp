// Two operations around the face change: the backsight turns the tracker over to its other face
// once and ends following the same target there; the check measures one point in both faces and
// returns to the front face.
//
// Steps, one per call under the lock (backsight on m_busy[8], checking on m_busy[7]):
//   0 start, 1 warm-up and parameter checks;
//   backsight: 2 back-face target once tracked, 3 face change, 4 tracked: done;
//   checking:  2 front-face position and back-face target once tracked, 3 face change with the
//              averages, 4 the way back, 5 face change back, done.
// Both share the face-change step byte, so they must not run at the same time.

#include <cstddef>
#include <cstdint>

#include "calibration/face_change.h"
#include "core/errors.h"
#include "core/tracker_lock.h"
#include "kavtracker/tracker2.h"
#include "realtime/constants.h"

using kav::calibration::HorizontalHalfTurn;
using kav::realtime::kParamAzZero;
using kav::realtime::kParamElZero;

namespace {

constexpr std::size_t kCheckingStepByte = 7;
constexpr std::size_t kBacksightStepByte = 8;

}  // namespace

bool CTracker2::TrackerBacksightOperation(bool* done, bool abort, int* err) {
  return FaceRun(false, done, abort, 0, nullptr, nullptr, err);
}

bool CTracker2::TrackerCheckingOperation(bool* done, bool abort, unsigned char seconds, float* diff, float* angles,
                                         int* err) {
  return FaceRun(true, done, abort, seconds, diff, angles, err);
}

// The calling pattern both operations share: the start checks, one step, and the end of the run on
// a failure or an abort.
bool CTracker2::FaceRun(bool checking, bool* done, bool abort, unsigned char seconds, float* diff, float* angles,
                        int* err) {
  kav::SetError(err, kav::kOk);
  kav::TrackerLock lock(m_cs);
  std::uint8_t& step = m_busy[checking ? kCheckingStepByte : kBacksightStepByte];
  if (abort) {
    // A run that never started leaves alone what another operation may have set.
    if (step == 0) {
      if (done) *done = true;
    } else {
      FaceRunEnd(step, done);
    }
    return true;
  }
  if (step == 0 && RefuseStart(done, err)) return false;
  int error = kav::kOk;
  if (!done) {
    error = kav::kErrArgument;
  } else if (!m_pTracker) {
    error = kav::kErrNotInitialized;
  } else {
    error = FaceRunStep(checking, done, seconds, diff, angles);
  }
  if (error == kav::kOk) return true;
  FaceRunEnd(step, done);
  kav::SetError(err, error);
  return false;
}

void CTracker2::FaceRunEnd(std::uint8_t& step, bool* done) {
  step = 0;
  m_faceStep = 0;
  m_distanceOpActive = 0;
  if (done) *done = true;
}

// The two steps both operations begin with; then the operation's own steps.
int CTracker2::FaceRunStep(bool checking, bool* done, unsigned char seconds, float* diff, float* angles) {
  std::uint8_t& step = m_busy[checking ? kCheckingStepByte : kBacksightStepByte];
  if (step == 0) {
    // The distance is being carried over to the other face: no automatic re-referencing meanwhile.
    m_distanceOpActive = 1;
    step = 1;
    return kav::kOk;
  }
  if (step == 1) {
    if (m_rtLive.notInPosition) return kav::kErrWarmingUp;
    if (!m_pParams) return kav::kErrNoParameters;
    m_faceStep = 0;
    step = 2;
    return kav::kOk;
  }
  return checking ? CheckingStep(done, seconds, diff, angles) : BacksightStep(done);
}

int CTracker2::BacksightStep(bool* done) {
  std::uint8_t& step = m_busy[kBacksightStepByte];
  switch (step) {
    case 2: {
      if (!LockedOnBeam()) return kav::kOk;
      m_faceHNonNeg = m_curAz >= 0.0 ? 1 : 0;
      // The back-face encoder angles of the compensated direction, each moved by its encoder error
      // so that the corrected reading lands on the target.
      double el = BackFaceVertical() - m_angles[0] + m_pParams[kParamElZero];
      double az = m_pParams[kParamAzZero] + m_angles[1] + HorizontalHalfTurn(m_faceHNonNeg != 0);
      el -= calibrate_encoder(el, m_encCountEl, m_encTableEl) - el;
      az -= calibrate_encoder(az, m_encCountAz, m_encTableAz) - az;
      m_faceGoal[0] = static_cast<float>(el);
      m_faceGoal[1] = static_cast<float>(az);
      m_faceGoal[2] = m_faceGoal[3] = 0.0f;
      m_faceTolerance = FaceTolerance();
      step = 3;
      return kav::kOk;
    }
    case 3:
      if (FacingOperation(&m_faceStep, m_faceGoal, 0, nullptr, &m_faceTolerance, m_faceHNonNeg != 0)) step = 4;
      return kav::kOk;
    case 4:
      if (LockedOnBeam()) FaceRunEnd(step, done);
      return kav::kOk;
    default:
      FaceRunEnd(step, done);
      return kav::kOk;
  }
}

int CTracker2::CheckingStep(bool* done, unsigned char seconds, float* diff, float* angles) {
  std::uint8_t& step = m_busy[kCheckingStepByte];
  const float elevationSign = BackFaceVertical() > 0.0 ? 1.0f : -1.0f;
  switch (step) {
    case 2: {
      if (!LockedOnBeam()) return kav::kOk;
      m_faceHNonNeg = m_curAz >= 0.0 ? 1 : 0;
      m_checkFront[0] = static_cast<float>(m_curEl + m_pParams[kParamElZero]);
      m_checkFront[1] = static_cast<float>(m_curAz + m_pParams[kParamAzZero]);
      m_checkFront[2] = m_checkFront[3] = 0.0f;
      // The compensated direction seen from the back face, as raw encoder angles.
      double el = BackFaceVertical() - m_angles[0];
      double az = HorizontalHalfTurn(m_faceHNonNeg != 0) + m_angles[1];
      GetRawAngles(el, az, m_lastDistance);
      m_faceGoal[0] = static_cast<float>(el);
      m_faceGoal[1] = static_cast<float>(az);
      m_faceGoal[2] = m_faceGoal[3] = 0.0f;
      m_faceTolerance = FaceTolerance();
      m_checkAngles[0] = m_rtLive.azimuth;
      m_checkAngles[1] = m_rtLive.elevation;
      step = 3;
      return kav::kOk;
    }
    case 3:
      if (!FacingOperation(&m_faceStep, m_faceGoal, seconds, diff, &m_faceTolerance, m_faceHNonNeg != 0)) {
        return kav::kOk;
      }
      m_checkAngles[2] = m_rtLive.azimuth;
      m_checkAngles[3] = m_rtLive.elevation * elevationSign;
      step = 4;
      return kav::kOk;
    case 4:
      for (int i = 0; i < 4; ++i) m_faceGoal[i] = m_checkFront[i];
      step = 5;
      return kav::kOk;
    case 5:
      if (!FacingOperation(&m_faceStep, m_faceGoal, 0, nullptr, &m_faceTolerance, m_faceHNonNeg != 0)) {
        return kav::kOk;
      }
      if (angles) {
        for (int i = 0; i < 4; ++i) angles[i] = m_checkAngles[i];
      }
      FaceRunEnd(step, done);
      return kav::kOk;
    default:
      FaceRunEnd(step, done);
      return kav::kOk;
  }
}
