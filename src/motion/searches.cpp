// Beam acquisition: the target search (both forms share step byte 12), the ADM search (step byte
// 15; also run by the real-time cycle, one step per sample, so no step ever waits) and the
// accessory search (step byte 18).

#include <cmath>

#include "core/errors.h"
#include "core/tracker_lock.h"
#include "kavtracker/tracker2.h"
#include "platform/clock.h"
#include "motion/motion.h"
#include "realtime/realtime.h"

using kav::motion::Motion;
using kav::realtime::RealTime;

namespace {

constexpr std::size_t kTargetStepByte = 12;
constexpr std::size_t kAdmStepByte = 15;
constexpr std::size_t kAccessoryStepByte = 18;


constexpr float kFixedScan1 = 0.002f;
constexpr float kFixedScan2 = 0.005f;
constexpr float kFixedDistance = 25000.0f;  // mm
constexpr float kReflectorInBeam = 0.6f;    // return signal that means "lock on without a scan"

constexpr float kAdmMotionLimit = 5.0f;    // mm/s
constexpr float kAdmMinOffset = 0.002f;    // degrees: smaller ADM beam offsets need no move
constexpr float kAdmMinIntensity = 0.15f;  // V
constexpr std::uint32_t kAdmMoveMs = 1500;
constexpr std::uint32_t kAdmLockTimeoutMs = 4000;
constexpr std::uint32_t kTargetLockTimeoutMs = 4000;
constexpr std::int32_t kAccessoryTimeoutMs = 2000;

// Steps of the ADM search that end the run when the reflector moves.
constexpr bool kAdmMotionChecked[10] = {true, true, true, false, true, true, true, false, false, false};

// The scan widens as the reflector comes closer.
float ScanForDistance(float d) {
  if (!(d > 3000.0f)) return 0.01f;
  if (d <= 4000.0f) return 0.005f;
  if (d <= 5000.0f) return 0.004f;
  if (d <= 8000.0f) return 0.003f;
  if (d <= 15000.0f) return 0.002f;
  return 0.001f;
}

std::uint32_t Ticks() { return plat::Clock::Instance().TickCount(); }

// One start time for every accessory search of the process, as the controller sees one request at
// a time.
std::uint32_t g_accessoryStart = 0;

}  // namespace

// ---------------------------------------------------------------------------------------------
// Target search.

bool CTracker2::TrackerTargetSearch(bool* done, bool stop, float, float, int* err) {
  return Motion(*this).TargetSearchRun(done, stop, kFixedScan1, kFixedScan2, nullptr, err);
}

bool CTracker2::TrackerTargetSearch(bool* done, bool stop, float scan, float, float distance, int* err) {
  return Motion(*this).TargetSearchRun(done, stop, scan, ScanForDistance(distance), &distance, err);
}

// One call: one step under the lock. A refused start leaves everything as it was; any other failure
// or a stop puts the controller back into servo mode and ends the run.
bool Motion::TargetSearchRun(bool* done, bool stop, float scan1, float scan2, const float* distance, int* err) {
  kav::SetError(err, kav::kOk);
  kav::TrackerLock lock(t.m_cs);
  std::uint8_t& step = t.m_busy[kTargetStepByte];
  if ((step == 0 || !done) && RefuseStart(done, err)) return false;
  // The distance form sets the interferometer to the host's distance and scans with its width:
  // only real, positive values, checked before the first command.
  if (step == 0 && distance && !(std::isfinite(*distance) && *distance > 0.0f && std::isfinite(scan1) && scan1 > 0.0f)) {
    *done = true;
    kav::SetError(err, kav::kErrArgument);
    return false;
  }
  const int error = TargetSearchStep(done, scan1, scan2, distance);
  if (stop || error) {
    t.m_pTracker->TckServo();
    step = 0;
    *done = true;
    t.m_distanceOpActive = 0;
  }
  if (error) {
    kav::SetError(err, error);
    return false;
  }
  if (*done) step = 0;
  return true;
}

// Performs the current step; returns 0 or the error that ends the run. `distance` is null for the
// fixed form.
int Motion::TargetSearchStep(bool* done, float scan1, float scan2, const float* distance) {
  std::uint8_t& step = t.m_busy[kTargetStepByte];
  const bool adapted = distance != nullptr;
  const auto stampNow = [this] { t.m_stepStamp = static_cast<std::int32_t>(t.m_rtLive.timeStamp); };
  switch (step) {
    case 0:
      stampNow();
      t.m_distanceOpActive = 1;
      if (adapted) {
        t.m_pTracker->TckResetLaser();
        t.m_pTracker->SetTckInitTrackDistance(*distance);
      }
      RealTime(t).SetDistanceBase(adapted ? *distance : kFixedDistance);
      break;
    case 1:
      if (!StampElapsed(5)) return 0;
      // Tracking counts only with a valid interferometer: a controller that locked on again by itself
      // after a beam break has lost the count, and the lock-on wait would never end.
      if (t.m_rtLive.status == kModeTracking && t.m_rtLive.beamLost == 0) {
        stampNow();
        t.m_searchWasTracking = 1;
        if (adapted) t.m_stepTicks = Ticks();
        step = 7;
        return 0;
      }
      if (t.m_rtLive.photoIntensity >= kReflectorInBeam && t.m_rtLive.status != kModeTrackingNoReflector) {
        t.m_pTracker->TckResetLaser();
        t.m_pTracker->SetTckInitTrackDistance(adapted ? *distance : t.m_distanceBase);
        t.m_pTracker->TckTrack();
        stampNow();
        return 0;
      }
      t.m_searchWasTracking = 0;
      break;
    case 2:
      if (!t.m_pParams) return kav::kErrNoParameters;
      if (t.m_pTracker->TckServo() == 0) return 0;
      break;
    case 3:
      if (t.m_pTracker->TckTgtSearch(scan1, scan2) == 0) return kav::kErrScanMode;
      stampNow();
      break;
    case 4:
      if (t.m_rtLive.status != kModeTargetSearch || !StampElapsed(5)) return 0;
      stampNow();
      break;
    case 5:
      if (!StampElapsed(5)) return 0;
      if (t.m_rtLive.status == kModeIdle) return kav::kErrScanFailed;
      if (t.m_rtLive.status != kModeServo) return 0;
      stampNow();
      break;
    case 6:
      t.m_pTracker->SetTckInitTrackDistance(adapted ? *distance : t.m_distanceBase);
      t.m_pTracker->TckResetLaser();
      t.m_pTracker->TckTrack();
      stampNow();
      if (adapted) {
        t.m_stepTicks = Ticks();
        RealTime(t).SetDistanceBase(*distance);
      }
      break;
    case 7:
      return TargetSearchLockOn(adapted);
    case 8:
      if (adapted ? TicksElapsed() < 1000 : !StampElapsed(1000)) return 0;
      step = 0;
      *done = true;
      t.m_settleCount = 0;
      t.m_distanceOpActive = 0;
      return 0;
    default:
      return 0;
  }
  ++step;
  return 0;
}

// Step 7: waits for a steady lock; the distance form times out by the tick clock, the fixed form
// only gives up when the controller reports tracking without a reflector.
int Motion::TargetSearchLockOn(bool adapted) {
  const bool locked = t.m_rtLive.status == kModeTracking && t.m_rtLive.beamLost == 0;
  const bool empty = t.m_rtLive.status == kModeTrackingNoReflector;
  if (adapted) {
    const std::uint32_t elapsed = TicksElapsed();
    if (elapsed > kTargetLockTimeoutMs) {
      t.m_searchWasTracking = 0;
      return kav::kErrTimeout;
    }
    if (locked && elapsed >= (t.m_searchWasTracking ? 500u : 5u)) {
      t.m_stepStamp = static_cast<std::int32_t>(t.m_rtLive.timeStamp);
      t.m_stepTicks = Ticks();
      ++t.m_busy[kTargetStepByte];
    } else if (empty && elapsed >= 500u) {
      return kav::kErrScanFailed;
    }
    return 0;
  }
  if (locked && StampElapsed(t.m_searchWasTracking ? 500 : 10)) {
    t.m_stepStamp = static_cast<std::int32_t>(t.m_rtLive.timeStamp);
    ++t.m_busy[kTargetStepByte];
  } else if (empty && StampElapsed(500)) {
    return kav::kErrScanFailed;
  }
  return 0;
}

// ---------------------------------------------------------------------------------------------
// ADM search.

bool CTracker2::TrackerADMSearch(bool* done, bool stop, float* result, int* err) {
  kav::SetError(err, kav::kOk);
  m_motionLimit = kAdmMotionLimit;
  kav::TrackerLock lock(m_cs);
  std::uint8_t& step = m_busy[kAdmStepByte];
  if ((step == 0 || !done) && Motion(*this).RefuseStart(done, err)) return false;
  const std::uint8_t ran = step;
  const bool moving = ran < 10 && kAdmMotionChecked[ran] && m_rtLive.speed >= m_motionLimit;
  int error = Motion(*this).AdmSearchStep(done);
  if (!error && moving) error = kav::kErrTargetMoved;
  if (stop || error) {
    // Still turned by the ADM beam offset (the move back is made in step 4): point at the
    // reflector again rather than leave the beam off it.
    if (m_admMoved && step >= 1 && step <= 4) {
      Motion(*this).DirectJogTo(m_admStartAz, m_admStartEl);
      m_pTracker->TckTrack();
      m_admMoved = 0;
    }
    step = 0;
    *done = true;
    m_settleCount = 0;
    m_distanceOpActive = 0;
  }
  if (*done) {
    m_settleCount = 0;
    if (result) {
      result[0] = m_admRawDistance;
      result[1] = m_admResultIntensity;
    }
    m_stepTicks = Ticks();
    m_distanceOpActive = 0;
  }
  if (error) {
    kav::SetError(err, error);
    return false;
  }
  return true;
}

// Absolute move relative to home through the direct jog; its own errors do not end the search.
int Motion::AdmSearchStep(bool* done) {
  std::uint8_t& step = t.m_busy[kAdmStepByte];
  const auto stampNow = [this] { t.m_stepStamp = static_cast<std::int32_t>(t.m_rtLive.timeStamp); };
  switch (step) {
    case 0:
      t.m_filterFactor = 1.0f;
      t.m_admStartAz = static_cast<float>(t.m_curAz);
      t.m_admStartEl = static_cast<float>(t.m_curEl);
      stampNow();
      t.m_admMoved = 0;
      t.m_stepTicks = Ticks();
      if (std::fabs(t.m_admSearchParam[1]) >= kAdmMinOffset || std::fabs(t.m_admSearchParam[0]) >= kAdmMinOffset) {
        t.m_settleCount = 0;
        DirectJogTo(t.m_admStartAz - t.m_admSearchParam[1], t.m_admStartEl - t.m_admSearchParam[0]);
        t.m_stepTicks = Ticks();
        t.m_admMoved = 1;
      } else if (t.m_admFlyBusy) {
        t.m_settleCount = 0;
      } else {
        t.m_admAvgIndex = 0;
        step = 2;
        return 0;
      }
      break;
    case 1:
      if (TicksElapsed() < kAdmMoveMs) return 0;
      t.m_admAvgIndex = 0;
      stampNow();
      t.m_stepTicks = Ticks();
      break;
    case 2:
      if (!StampElapsed(10)) return 0;
      if (t.m_admAvgNumber != 1) {
        // The monitoring thread averages from here on and raises m_admAvgIdle when it is done.
        t.m_admAvgIdle = 0;
        t.m_admAvgFailed = 0;
        t.m_admAvgError = 0;
        t.m_admReading = 0.0;
        t.m_admResultIntensity = 0.0f;
        stampNow();
        t.m_stepTicks = Ticks();
        break;
      }
      t.m_admReading = t.m_rtLive.admDistance;
      t.m_admResultIntensity = t.m_rtLive.admIntensity;
      if (t.m_admReading < 0.0) return kav::kErrAdmNegative;
      step = 4;
      return 0;
    case 3:
      if (!t.m_admAvgIdle) return 0;
      if (t.m_admAvgFailed) return t.m_admAvgError ? t.m_admAvgError : kav::kErrTimeout;
      t.m_admReading = t.m_admAvgDistance;
      t.m_admResultIntensity = t.m_admAvgIntensity;
      break;
    case 4:
      if (t.m_admResultIntensity < kAdmMinIntensity) return kav::kErrAdmIntensityLow;
      if (t.m_admMoved) DirectJogTo(t.m_admStartAz, t.m_admStartEl);
      stampNow();
      t.m_stepTicks = Ticks();
      break;
    case 5:
      if (TicksElapsed() <= (t.m_admMoved ? kAdmMoveMs : 5u)) return 0;
      break;
    case 6:
      t.m_admRawDistance = static_cast<float>(t.m_admReading);
      // A reading that is no distance in front of the tracker would be refused on every call.
      if (!(t.m_admReading > 0.0 && std::isfinite(t.m_admReading))) return kav::kErrAdmNegative;
      // The reset corrects the reading to the interferometer's beam; refused, it is tried again on
      // the next call.
      if (!t.ResetDistance(static_cast<float>(t.m_admReading))) return 0;
      t.m_admReading = t.m_distanceBase;
      RealTime(t).ClearDistanceError();
      t.m_stepTicks = Ticks();
      stampNow();
      t.m_rtLive.resetDone = 0;
      if (t.m_admMoved) t.m_pTracker->TckTrack();
      break;
    case 7: {
      const std::uint32_t elapsed = TicksElapsed();
      if (elapsed > kAdmLockTimeoutMs) {
        t.m_searchWasTracking = 0;
        return kav::kErrTimeout;
      }
      const std::uint32_t wait = t.m_admMoved ? kAdmMoveMs : 10u;
      if (t.m_rtLive.status == kModeTracking) {
        if (elapsed <= wait) return 0;
        t.m_admMoved = 0;
        break;
      }
      if (t.m_rtLive.status == kModeTrackingNoReflector && elapsed > wait) return kav::kErrResetCommand;
      t.m_pTracker->TckTrack();
      return 0;
    }
    case 8:
      if (t.m_rtLive.beamLost != 0) {
        RealTime(t).ClearDistanceError();
        return 0;
      }
      break;
    case 9:
      step = 0;
      *done = true;
      t.m_filterFactor = t.m_filterFactorNormal;
      return 0;
    default:
      return 0;
  }
  ++step;
  return 0;
}

// ---------------------------------------------------------------------------------------------
// Accessory search.

bool CTracker2::AccessorySearch(bool* done, bool stop, int* state, int* err) {
  if (!m_admAvailable) return false;
  kav::TrackerLock lock(m_cs);
  std::uint8_t& step = m_busy[kAccessoryStepByte];
  bool ok = true;
  if (!done || !state || !m_pTracker) {
    kav::SetError(err, done && state ? kav::kErrNotInitialized : kav::kErrArgument);
    if (done) *done = true;
    step = 0;
    return false;
  }
  if (step == 0) {
    m_pTracker->DetectAccessory();
    g_accessoryStart = m_rtLive.timeStamp;
    step = 1;
  } else if (m_pTracker->GetAccessoryState(state) != 0) {
    *done = true;
    step = 0;
  } else if (static_cast<std::int32_t>(m_rtLive.timeStamp - g_accessoryStart) > kAccessoryTimeoutMs) {
    kav::SetError(err, kav::kErrTimeout);
    *state = 1;
    *done = true;
    step = 0;
    ok = false;
  }
  plat::Clock::Instance().SleepMs(1);
  if (stop || *done) step = 0;
  return ok;
}
