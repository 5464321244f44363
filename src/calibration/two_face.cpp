// Two-face measurement of one verification point: wait for the operator, average the front face,
// turn both axes half a turn onto the same reflector, average the back face, and turn back.
//
// Steps (the caller's byte), one per call under the lock:
//   0 prepare, 1 wait until the point suits and the operator asks to measure, 2 start,
//   3 front-face average, 4 move to the back face, 5 arrive, 6 beam caught, 8 laser reset,
//   9 track, 10 start, 11 back-face average, 12 move back, 13 arrive, 14 beam caught, 15 track,
//   16 laser reset, 17 angles to radians, 18 next cycle of the same point (mode 0).
// The clock of the waits is the process clock; the arrival time-out uses the tick count.

#include <cmath>

#include "calibration/face_change.h"
#include "calibration/qvc_parameters.h"
#include "calibration/verification_modes.h"
#include "core/errors.h"
#include "core/tracker_lock.h"
#include "kavtracker/tracker2.h"
#include "platform/clock.h"
#include "realtime/constants.h"
#include "calibration/calibration.h"
#include "motion/motion.h"
#include "realtime/realtime.h"

using kav::calibration::Calibration;
using kav::motion::Motion;
using kav::realtime::RealTime;

using kav::realtime::kParamAzZero;
using kav::realtime::kParamElZero;
using kav::realtime::kRadToDeg;

namespace {

namespace cal = kav::calibration;

using cal::kLastCycle;
using cal::kModeSinglePass;
using cal::kModeThreeCycles;

constexpr std::int32_t kSampleSpacingMs = 100;
constexpr std::int32_t kAverageMs = 5000;
constexpr std::int32_t kServoSettleMs = 300;
constexpr std::int32_t kBeamSettleMs = 500;
constexpr std::int32_t kTrackStartMs = 500;
constexpr std::int32_t kBackTrackSettleMs = 300;
constexpr std::uint32_t kBackFaceTimeoutMs = 10000;

constexpr double kReflectorRadiusMm = 0.5;  // the arrival tolerance is the angle this subtends
constexpr double kMinToleranceDeg = 0.005;
constexpr float kDegToRadSingle = 0.017453292f;

// Where each point must stand: vertical angle relative to home within a half width of a centre.
constexpr double kPointCentre[cal::kQvcPoints] = {0.0, 0.0, 55.0, -55.0};
constexpr double kPointHalfWidth[cal::kQvcPoints] = {0.5, 0.5, 5.0, 5.0};

std::uint32_t Now() { return plat::Clock::Instance().ProcessMs(); }
std::int32_t DeadlineIn(std::int32_t ms) { return static_cast<std::int32_t>(Now() + static_cast<std::uint32_t>(ms)); }
bool Past(std::int32_t deadline) { return static_cast<std::int32_t>(Now() - static_cast<std::uint32_t>(deadline)) > 0; }

}  // namespace

bool CTracker2::TwoFaceOperation(bool* pointDone, int mode, unsigned char* pointIndex, unsigned char* /*verifyStep*/,
                                 unsigned char* step, unsigned char* birdBathStep, float* data, int* cycle, bool* ready,
                                 bool* measure, unsigned char* point, int* err) {
  kav::TrackerLock lock(m_cs);
  if (!pointDone || !pointIndex || !step || !birdBathStep || !data || !cycle || !ready || !measure || !point) {
    kav::SetError(err, kav::kErrArgument);
    return false;
  }
  *pointDone = false;
  int error = kav::kOk;
  if (!m_pTracker || !m_pParams) {
    error = kav::kErrNotInitialized;
  } else if (*pointIndex >= cal::kQvcPoints || *cycle < 0 || *cycle > kLastCycle) {
    error = kav::kErrArgument;
  } else {
    error = Calibration(*this).TwoFaceStep(mode, pointDone, pointIndex, step, birdBathStep, data, cycle, ready, measure, point);
  }
  if (error) {
    kav::SetError(err, error);
    return false;
  }
  return true;
}

// Performs the current step; returns 0 or the error that ends the measurement.
int Calibration::TwoFaceStep(int mode, bool* pointDone, unsigned char* pointIndex, unsigned char* step,
                           unsigned char* birdBathStep, float* data, int* cycle, bool* ready, bool* measure,
                           unsigned char* point) {
  float* entry = data + *cycle * cal::kQvcCycleFloats + *pointIndex * cal::kQvcFieldsPerPoint;
  switch (*step) {
    case 0:
      *ready = false;
      *measure = false;
      t.m_twoFaceSum[0] = t.m_twoFaceSum[1] = t.m_twoFaceSum[2] = 0.0;
      t.m_twoFaceCount = 0;
      t.m_twoFaceSampleDue = t.m_twoFaceEndDue = t.m_twoFaceDeadline = 0;
      t.m_twoFaceTicks = 0;
      t.m_twoFaceFront[0] = t.m_twoFaceFront[1] = t.m_twoFaceBack[0] = t.m_twoFaceBack[1] = 0.0;
      t.m_twoFaceTolerance = kMinToleranceDeg;
      t.m_twoFaceDistance = 0.0f;
      t.m_twoFaceSigmaH = 0.0f;
      ++*point;
      break;
    case 1:
      if (*ready && *measure) {
        *measure = false;
        break;
      }
      // A broken beam lost the distance: the nest gives it back before the point is measured.
      if (t.m_beamBreakLatch || *birdBathStep != 0) t.GoToBirdBath(birdBathStep);
      *ready = TwoFacePointSuits(*pointIndex) && *birdBathStep == 0 && !t.m_beamBreakLatch;
      return 0;
    case 2:
      if (!Motion(t).LockedOnBeam()) {
        *step = 1;
        return 0;
      }
      TwoFaceAverageRestart(false);
      *ready = false;
      *measure = false;
      break;
    case 3:
      if (!TwoFaceAverageStep(false)) return 0;
      TwoFaceAverageMean(false, entry);
      TwoFaceAimBackFace();
      t.m_pTracker->TckServo();
      t.m_twoFaceDeadline = DeadlineIn(kServoSettleMs);
      break;
    case 4: {
      if (!Past(t.m_twoFaceDeadline)) return 0;
      const double tolerance = std::atan2(kReflectorRadiusMm, static_cast<double>(t.m_twoFaceDistance)) * kRadToDeg;
      t.m_twoFaceTolerance = tolerance <= kMinToleranceDeg ? kMinToleranceDeg : tolerance;
      TwoFaceMoveTo(t.m_twoFaceBack);
      t.m_twoFaceTicks = plat::Clock::Instance().TickCount();
      break;
    }
    case 5:
      if (!AxesWithin(t.m_twoFaceBack[0], t.m_twoFaceBack[1], t.m_twoFaceTolerance)) {
        if (plat::Clock::Instance().TickCount() - t.m_twoFaceTicks > kBackFaceTimeoutMs) return kav::kErrTimeout;
        return 0;
      }
      t.m_twoFaceDeadline = DeadlineIn(kBeamSettleMs);
      break;
    case 6:
      if (!Motion(t).BeamPresent()) {
        t.m_twoFaceDeadline = DeadlineIn(kBeamSettleMs);
        return 0;
      }
      if (!Past(t.m_twoFaceDeadline)) return 0;
      RealTime(t).SetDistanceBase(t.m_twoFaceDistance);
      t.m_pTracker->SetTckInitTrackDistance(t.m_twoFaceDistance);
      t.m_twoFaceDeadline = DeadlineIn(kBeamSettleMs);
      *step = 8;
      return 0;
    case 8:
      if (!Past(t.m_twoFaceDeadline)) return 0;
      t.m_pTracker->TckResetLaser();
      t.m_twoFaceDeadline = DeadlineIn(kServoSettleMs);
      break;
    case 9:
      if (!Past(t.m_twoFaceDeadline)) return 0;
      t.m_pTracker->TckTrack();
      t.m_twoFaceDeadline = DeadlineIn(kTrackStartMs);
      break;
    case 10:
      if (!Motion(t).LockedOnBeam()) {
        t.m_twoFaceDeadline = DeadlineIn(kTrackStartMs);
        return 0;
      }
      if (!Past(t.m_twoFaceDeadline)) return 0;
      RealTime(t).ClearDistanceError();
      TwoFaceAverageRestart(true);
      break;
    case 11:
      if (!TwoFaceAverageStep(true)) return 0;
      TwoFaceAverageMean(true, entry);
      t.m_pTracker->TckServo();
      t.m_twoFaceDeadline = DeadlineIn(kServoSettleMs);
      break;
    case 12:
      if (!Past(t.m_twoFaceDeadline)) return 0;
      TwoFaceMoveTo(t.m_twoFaceFront);
      break;
    case 13:
      if (!AxesWithin(t.m_twoFaceFront[0], t.m_twoFaceFront[1], t.m_twoFaceTolerance)) return 0;
      t.m_twoFaceDeadline = DeadlineIn(kBackTrackSettleMs);
      break;
    case 14: {
      if (!Past(t.m_twoFaceDeadline)) return 0;
      // The turn broke the beam, so the interferometer reads no distance until the laser reset
      // below: the returned beam is seen on the photosensors.
      const bool beam = Motion(t).BeamPresent();
      t.m_twoFaceDeadline = DeadlineIn(kBackTrackSettleMs);
      if (!beam) return 0;
      break;
    }
    case 15:
      if (!Past(t.m_twoFaceDeadline)) return 0;
      t.m_pTracker->TckTrack();
      t.m_twoFaceDeadline = DeadlineIn(kBackTrackSettleMs);
      break;
    case 16:
      if (t.m_rtLive.status != kModeTracking || !Motion(t).BeamPresent()) {
        t.m_twoFaceDeadline = DeadlineIn(kTrackStartMs);
        return 0;
      }
      if (!Past(t.m_twoFaceDeadline)) return 0;
      RealTime(t).ClearDistanceError();
      t.m_pTracker->TckResetLaser();
      break;
    case 17:
      // Samples from before the laser reset still show the break; the point ends on a valid distance.
      if (t.m_rtLive.beamLost) return 0;
      RealTime(t).ClearDistanceError();
      for (int field : {cal::kQvcFrontV, cal::kQvcFrontH, cal::kQvcBackV, cal::kQvcBackH}) {
        entry[field] *= kDegToRadSingle;
      }
      if (mode == kModeThreeCycles) {
        *pointDone = true;
      } else if (mode == kModeSinglePass) {
        *pointDone = true;
        ++*pointIndex;
        *cycle = 0;
        *step = 0;
        return 0;
      }
      break;
    case 18:
      if (*cycle < kLastCycle) {
        ++*cycle;
        *step = 2;
        return 0;
      }
      ++*pointIndex;
      *cycle = 0;
      *step = 0;
      *pointDone = true;
      return 0;
    default:
      return kav::kErrNotAllowed;  // a step nobody of ours wrote
  }
  ++*step;
  return 0;
}

// ---------------------------------------------------------------------------------------------
// Helpers of the two-face measurement.

bool Calibration::TwoFacePointSuits(int pointIndex) const {
  return std::fabs(t.m_curEl - kPointCentre[pointIndex]) < kPointHalfWidth[pointIndex];
}

// Starts a face average. The front face averages (v, h, d); the back face folds its angles onto the
// front: (the vertical half turn - v, h - the azimuth turn), whichever way the face change went.
void Calibration::TwoFaceAverageRestart(bool backFace) {
  t.m_twoFaceSum[0] = t.m_twoFaceSum[1] = t.m_twoFaceSum[2] = 0.0;
  t.m_twoFaceCount = 0;
  if (Motion(t).LockedOnBeam()) {
    t.m_twoFaceSum[0] = backFace ? BackFaceVertical() - t.m_calEl : t.m_calEl;
    t.m_twoFaceSum[1] = backFace ? t.m_calAz - t.m_twoFaceSigmaH : t.m_calAz;
    t.m_twoFaceSum[2] = t.m_lastDistance;
    t.m_twoFaceCount = 1;
  }
  t.m_twoFaceSampleDue = DeadlineIn(kSampleSpacingMs);
  t.m_twoFaceEndDue = DeadlineIn(kAverageMs);
}

// One call of an average: a sample every 100 ms while the target is tracked. Losing the target
// starts the average again, so that it only holds a tracked stretch of the full length. True once
// the average is complete.
bool Calibration::TwoFaceAverageStep(bool backFace) {
  if (!Motion(t).LockedOnBeam()) {
    TwoFaceAverageRestart(backFace);
    return false;
  }
  if (Past(t.m_twoFaceEndDue) && t.m_twoFaceCount > 0) return true;
  if (t.m_twoFaceCount == 0 || Past(t.m_twoFaceSampleDue)) {
    t.m_twoFaceSum[0] += backFace ? BackFaceVertical() - t.m_calEl : t.m_calEl;
    t.m_twoFaceSum[1] += backFace ? t.m_calAz - t.m_twoFaceSigmaH : t.m_calAz;
    t.m_twoFaceSum[2] += t.m_lastDistance;
    ++t.m_twoFaceCount;
    t.m_twoFaceSampleDue = DeadlineIn(kSampleSpacingMs);
  }
  return false;
}

// Stores the means (degrees, mm) into the point's entry of the table.
void Calibration::TwoFaceAverageMean(bool backFace, float* entry) const {
  const double n = t.m_twoFaceCount > 0 ? t.m_twoFaceCount : 1;
  if (backFace) {
    entry[cal::kQvcBackV] = static_cast<float>(t.m_twoFaceSum[0] / n);
    entry[cal::kQvcBackH] = static_cast<float>(t.m_twoFaceSum[1] / n);
    return;
  }
  entry[cal::kQvcFrontV] = static_cast<float>(t.m_twoFaceSum[0] / n);
  entry[cal::kQvcFrontH] = static_cast<float>(t.m_twoFaceSum[1] / n);
  entry[cal::kQvcDistance] = static_cast<float>(t.m_twoFaceSum[2] / n);
}

// At the end of the front face: keeps the way back and the distance, and converts the back face of
// the same direction into encoder angles, turned over as every face change turns. The back face is
// folded with the very turn commanded here: a point straight ahead, whose encoder and corrected
// azimuths differ in sign, would otherwise be folded a whole turn off.
void Calibration::TwoFaceAimBackFace() {
  t.m_twoFaceDistance = t.m_lastDistance;
  t.m_twoFaceFront[0] = t.m_curEl + t.m_pParams[kParamElZero];
  t.m_twoFaceFront[1] = t.m_curAz + t.m_pParams[kParamAzZero];
  t.m_twoFaceSigmaH = static_cast<float>(cal::HorizontalHalfTurn(t.m_curAz >= 0.0));
  double elevation = BackFaceVertical() - t.m_angles[0];
  double azimuth = t.m_twoFaceSigmaH + t.m_angles[1];
  t.GetRawAngles(elevation, azimuth, t.m_lastDistance);
  t.m_twoFaceBack[0] = elevation;
  t.m_twoFaceBack[1] = azimuth;
}

void Calibration::TwoFaceMoveTo(const double* target) {
  const FVECTOR4 to = {{static_cast<float>(target[0]), static_cast<float>(target[1]), 0.0f, 0.0f}};
  t.m_pTracker->TckServoMoveTo(to);
}
