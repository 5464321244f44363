// Homing: drive to the home nest, lock on the reflector there, set the interferometer to the nest
// distance and, on trackers with an ADM, reference the ADM in the nest. Step byte 3, steps 0-12,
// one step per call under the lock.

#include <cmath>

#include "core/errors.h"
#include "core/tracker_lock.h"
#include "kavtracker/tracker2.h"
#include "realtime/constants.h"
#include "motion/motion.h"
#include "realtime/realtime.h"

using kav::motion::Motion;
using kav::realtime::RealTime;

using kav::realtime::kParamAzZero;
using kav::realtime::kParamElZero;
using kav::realtime::kParamHome2Az;
using kav::realtime::kParamHome2El;
using kav::realtime::kParamIntensityThreshold;

namespace {

constexpr std::size_t kHomingStepByte = 3;


constexpr std::int32_t kInPositionChecks = 4;
constexpr std::int32_t kCheckSpacingMs = 5;
constexpr std::int32_t kBeamStableMs = 10;
constexpr std::int32_t kTrackStartMs = 300;
constexpr std::int32_t kLockSettleMs = 100;
constexpr std::int32_t kAdmWarmSamplesMs = 1000;
constexpr double kPpm = 0.000001;

}  // namespace

bool CTracker2::TrackerHomingOperation(bool* done, bool stop, int* err) {
  kav::SetError(err, kav::kOk);
  kav::TrackerLock lock(m_cs);
  std::uint8_t& step = m_busy[kHomingStepByte];
  if ((step == 0 || !done) && Motion(*this).RefuseStart(done, err)) return false;
  const int error = Motion(*this).HomingStep(done, err);
  if (stop || error) {
    step = 0;
    *done = true;
    m_distanceOpActive = 0;
    m_filterFactor = m_filterFactorNormal;
    m_filterRestore = 1;
  }
  if (error) {
    kav::SetError(err, error);
    return false;
  }
  return true;
}

// Both photosensors see more than the threshold (equal counts as no beam).
bool Motion::HomingBeamSeen() const {
  const float threshold = t.m_pParams[kParamIntensityThreshold];
  return t.m_photoIntensity[0] > threshold && t.m_photoIntensity[1] > threshold;
}

void Motion::HomingEnd(bool* done) {
  RealTime(t).ClearDistanceError();
  t.m_distanceOpActive = 0;
  t.m_rtLive.resetDone = 1;
  *done = true;
  t.m_busy[kHomingStepByte] = 0;
  t.m_filterFactor = t.m_filterFactorNormal;
  t.m_filterRestore = 1;
}

// Performs the current step; returns 0 or the error that ends the run.
int Motion::HomingStep(bool* done, int* err) {
  std::uint8_t& step = t.m_busy[kHomingStepByte];
  const auto stampNow = [this] { t.m_stepStamp = static_cast<std::int32_t>(t.m_rtLive.timeStamp); };
  switch (step) {
    case 0:
      // The distance is invalid until the nest distance is set; the real-time calculation must not
      // reset it meanwhile, and the distance channel is not smoothed across the reset.
      t.m_distanceOpActive = 1;
      t.m_beamBreakLatch = 1;
      t.m_filterRestore = 0;
      t.m_filterFactor = 1.0f;
      stampNow();
      break;
    case 1:
      if (!t.m_pParams) return kav::kErrNoParameters;
      if (t.m_pTracker->TckServo() == 0) return kav::kErrServoEngaging;
      break;
    case 2: {
      t.m_servoTarget[0] = static_cast<double>(t.m_pParams[kParamElZero]) + t.m_elHomeOffset;
      t.m_servoTarget[1] = t.m_pParams[kParamAzZero];
      t.m_servoTarget[2] = t.m_pParams[kParamHome2El];
      t.m_servoTarget[3] = t.m_pParams[kParamHome2Az];
      const FVECTOR4 home = {{static_cast<float>(t.m_servoTarget[0]), static_cast<float>(t.m_servoTarget[1]),
                              static_cast<float>(t.m_servoTarget[2]), static_cast<float>(t.m_servoTarget[3])}};
      t.m_pTracker->TckServoMoveTo(home);
      break;
    }
    case 3:
      if (t.m_rtLive.notInPosition != 0) return 0;
      break;
    case 4:
      // Four spaced checks in tolerance; a miss neither advances nor restarts the count.
      if (!(std::fabs(t.m_curEl - t.m_elHomeOffset) < t.m_elTolerance && std::fabs(t.m_curAz) < t.m_azTolerance &&
            StampElapsed(kCheckSpacingMs))) {
        return 0;
      }
      if (t.m_settleCount < kInPositionChecks - 1) {
        ++t.m_settleCount;
        stampNow();
        return 0;
      }
      t.m_settleCount = 0;
      DeadlineFromNow(kBeamStableMs);
      break;
    case 5: {
      if (!HomingBeamSeen()) {
        DeadlineFromNow(kBeamStableMs);
        return 0;
      }
      if (!DeadlinePassed()) return 0;
      FVECTOR4 env = {};
      t.m_pTracker->GetEnvironmentVariables(&env, nullptr);
      t.m_airTemperature = env.v[0];
      t.m_airPressure = env.v[1];
      // The nest support expands with temperature.
      RealTime(t).SetDistanceBase(static_cast<float>((t.m_birdBathDistance - t.m_birdBathOffset) *
                             ((static_cast<double>(env.v[0]) - t.m_refTemperature) * t.m_expansionCoef * kPpm + 1.0)));
      t.m_pTracker->TckResetLaser();
      t.m_pTracker->SetTckInitTrackDistance(t.m_distanceBase);
      DeadlineFromNow(kBeamStableMs);
      break;
    }
    case 6: {
      if (!DeadlinePassed()) return 0;
      const bool seen = HomingBeamSeen();
      DeadlineFromNow(kBeamStableMs);
      if (!seen) return 0;
      break;
    }
    case 7:
      if (!DeadlinePassed()) return 0;
      t.m_pTracker->TckTrack();
      DeadlineFromNow(kTrackStartMs);
      break;
    case 8:
      if (t.m_rtLive.status == kModeTracking && t.m_rtLive.beamLost == 0) {
        if (!DeadlinePassed()) return 0;
        t.m_servoTarget[0] = t.m_curEl;
        t.m_servoTarget[1] = t.m_curAz;
        t.m_admBirdBathOffset = 0.0f;
        DeadlineFromNow(kLockSettleMs);
        break;
      }
      if (DeadlinePassed() && t.m_rtLive.status != kModeTracking) step = 1;
      return 0;
    case 9:
      if (t.m_rtLive.status == kModeTracking && t.m_rtLive.beamLost == 0) {
        if (!DeadlinePassed()) return 0;
        t.m_pTracker->TckResetLaser();
        stampNow();
        step = t.m_admAvailable ? 10 : 12;
        return 0;
      }
      // The reflector left the nest or tracking stopped: start again from the servo.
      if (std::fabs(t.m_curEl - t.m_servoTarget[0]) > t.m_elTolerance ||
          std::fabs(t.m_curAz - t.m_servoTarget[1]) > t.m_azTolerance || t.m_rtLive.status != kModeTracking) {
        step = 1;
      }
      return 0;
    case 10:
      if (!StampElapsed(kAdmWarmSamplesMs)) return 0;
      break;
    case 11: {
      bool referenced = false;
      if (!t.AdmBBCalibration(&referenced, false, &t.m_admBBResult, err)) {
        RealTime(t).ClearDistanceError();
        t.m_rtLive.resetDone = 1;
        return kav::kErrAdmReference;
      }
      if (!referenced) return 0;
      t.m_admBirdBathOffset = t.m_admBBResult;
      RealTime(t).ApplyAdmReference();
      break;
    }
    case 12:
      HomingEnd(done);
      return 0;
    default:
      return 0;
  }
  ++step;
  return 0;
}
