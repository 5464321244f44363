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
#include "calibration/calibration.h"
#include "motion/motion.h"

using kav::calibration::Calibration;
using kav::motion::Motion;

using kav::calibration::HorizontalHalfTurn;
using kav::realtime::kParamAzZero;
using kav::realtime::kParamElZero;

namespace {

constexpr std::size_t kCheckingStepByte = 7;
constexpr std::size_t kBacksightStepByte = 8;

}  // namespace

bool CTracker2::TrackerBacksightOperation(bool* done, bool abort, int* err) {
  return Calibration(*this).FaceRun(false, done, abort, 0, nullptr, nullptr, err);
}

bool CTracker2::TrackerCheckingOperation(bool* done, bool abort, unsigned char seconds, float* diff, float* angles,
                                         int* err) {
  return Calibration(*this).FaceRun(true, done, abort, seconds, diff, angles, err);
}

// The calling pattern both operations share: the start checks, one step, and the end of the run on
// a failure or an abort.
bool Calibration::FaceRun(bool checking, bool* done, bool abort, unsigned char seconds, float* diff, float* angles,
                        int* err) {
  kav::SetError(err, kav::kOk);
  kav::TrackerLock lock(t.m_cs);
  std::uint8_t& step = t.m_busy[checking ? kCheckingStepByte : kBacksightStepByte];
  if (abort) {
    // A run that never started leaves alone what another operation may have set.
    if (step == 0) {
      if (done) *done = true;
    } else {
      FaceRunEnd(step, done);
    }
    return true;
  }
  if (step == 0 && Motion(t).RefuseStart(done, err)) return false;
  int error = kav::kOk;
  if (!done) {
    error = kav::kErrArgument;
  } else if (!t.m_pTracker) {
    error = kav::kErrNotInitialized;
  } else {
    error = FaceRunStep(checking, done, seconds, diff, angles);
  }
  if (error == kav::kOk) return true;
  FaceRunEnd(step, done);
  kav::SetError(err, error);
  return false;
}

void Calibration::FaceRunEnd(std::uint8_t& step, bool* done) {
  step = 0;
  t.m_faceStep = 0;
  t.m_distanceOpActive = 0;
  if (done) *done = true;
}

// The two steps both operations begin with; then the operation's own steps.
int Calibration::FaceRunStep(bool checking, bool* done, unsigned char seconds, float* diff, float* angles) {
  std::uint8_t& step = t.m_busy[checking ? kCheckingStepByte : kBacksightStepByte];
  if (step == 0) {
    // The distance is being carried over to the other face: no automatic re-referencing meanwhile.
    t.m_distanceOpActive = 1;
    step = 1;
    return kav::kOk;
  }
  if (step == 1) {
    if (t.m_rtLive.notInPosition) return kav::kErrWarmingUp;
    if (!t.m_pParams) return kav::kErrNoParameters;
    t.m_faceStep = 0;
    step = 2;
    return kav::kOk;
  }
  return checking ? CheckingStep(done, seconds, diff, angles) : BacksightStep(done);
}

int Calibration::BacksightStep(bool* done) {
  std::uint8_t& step = t.m_busy[kBacksightStepByte];
  switch (step) {
    case 2: {
      if (!Motion(t).LockedOnBeam()) return kav::kOk;
      t.m_faceHNonNeg = t.m_curAz >= 0.0 ? 1 : 0;
      // The back-face encoder angles of the compensated direction, each moved by its encoder error
      // so that the corrected reading lands on the target.
      double el = BackFaceVertical() - t.m_angles[0] + t.m_pParams[kParamElZero];
      double az = t.m_pParams[kParamAzZero] + t.m_angles[1] + HorizontalHalfTurn(t.m_faceHNonNeg != 0);
      el -= t.calibrate_encoder(el, t.m_encCountEl, t.m_encTableEl) - el;
      az -= t.calibrate_encoder(az, t.m_encCountAz, t.m_encTableAz) - az;
      t.m_faceGoal[0] = static_cast<float>(el);
      t.m_faceGoal[1] = static_cast<float>(az);
      t.m_faceGoal[2] = t.m_faceGoal[3] = 0.0f;
      t.m_faceTolerance = FaceTolerance();
      step = 3;
      return kav::kOk;
    }
    case 3:
      if (t.FacingOperation(&t.m_faceStep, t.m_faceGoal, 0, nullptr, &t.m_faceTolerance, t.m_faceHNonNeg != 0)) step = 4;
      return kav::kOk;
    case 4:
      if (Motion(t).LockedOnBeam()) FaceRunEnd(step, done);
      return kav::kOk;
    default:
      FaceRunEnd(step, done);
      return kav::kOk;
  }
}

int Calibration::CheckingStep(bool* done, unsigned char seconds, float* diff, float* angles) {
  std::uint8_t& step = t.m_busy[kCheckingStepByte];
  const float elevationSign = BackFaceVertical() > 0.0 ? 1.0f : -1.0f;
  switch (step) {
    case 2: {
      if (!Motion(t).LockedOnBeam()) return kav::kOk;
      t.m_faceHNonNeg = t.m_curAz >= 0.0 ? 1 : 0;
      t.m_checkFront[0] = static_cast<float>(t.m_curEl + t.m_pParams[kParamElZero]);
      t.m_checkFront[1] = static_cast<float>(t.m_curAz + t.m_pParams[kParamAzZero]);
      t.m_checkFront[2] = t.m_checkFront[3] = 0.0f;
      // The compensated direction seen from the back face, as raw encoder angles.
      double el = BackFaceVertical() - t.m_angles[0];
      double az = HorizontalHalfTurn(t.m_faceHNonNeg != 0) + t.m_angles[1];
      t.GetRawAngles(el, az, t.m_lastDistance);
      t.m_faceGoal[0] = static_cast<float>(el);
      t.m_faceGoal[1] = static_cast<float>(az);
      t.m_faceGoal[2] = t.m_faceGoal[3] = 0.0f;
      t.m_faceTolerance = FaceTolerance();
      t.m_checkAngles[0] = t.m_rtLive.azimuth;
      t.m_checkAngles[1] = t.m_rtLive.elevation;
      step = 3;
      return kav::kOk;
    }
    case 3:
      if (!t.FacingOperation(&t.m_faceStep, t.m_faceGoal, seconds, diff, &t.m_faceTolerance, t.m_faceHNonNeg != 0)) {
        return kav::kOk;
      }
      t.m_checkAngles[2] = t.m_rtLive.azimuth;
      t.m_checkAngles[3] = t.m_rtLive.elevation * elevationSign;
      step = 4;
      return kav::kOk;
    case 4:
      for (int i = 0; i < 4; ++i) t.m_faceGoal[i] = t.m_checkFront[i];
      step = 5;
      return kav::kOk;
    case 5:
      if (!t.FacingOperation(&t.m_faceStep, t.m_faceGoal, 0, nullptr, &t.m_faceTolerance, t.m_faceHNonNeg != 0)) {
        return kav::kOk;
      }
      if (angles) {
        for (int i = 0; i < 4; ++i) angles[i] = t.m_checkAngles[i];
      }
      FaceRunEnd(step, done);
      return kav::kOk;
    default:
      FaceRunEnd(step, done);
      return kav::kOk;
  }
}
