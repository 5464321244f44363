// Distance resets at a point the host names (angular or Cartesian record, one shared step machine),
// the capture of the current position into such a record, the bird-bath sequence that verification
// and levelling run, and the distance from two sightings of a known length.
//
// Steps of a reset, one per call under the lock:
//   0 start checks, 1 aim and command the move, 2 wait on target, 3 beam check and laser reset,
//   4 wait for tracking and lock the position, 5 hold the lock, done.

#include <cmath>

#include "core/errors.h"
#include "core/tracker_lock.h"
#include "kavtracker/tracker2.h"
#include "platform/clock.h"
#include "realtime/constants.h"
#include "motion/motion.h"
#include "realtime/realtime.h"

using kav::motion::Motion;
using kav::realtime::RealTime;

using namespace kav::realtime;

namespace {

constexpr std::size_t kAngularStepByte = 1;
constexpr std::size_t kCartesianStepByte = 2;

constexpr double kCaptureRadiusMm = 0.8;  // the capture tolerance is the angle this subtends
constexpr double kTwoPi = 6.283185307179586;
constexpr std::int32_t kArrivalSpacingMs = 10;
constexpr std::int32_t kBeamSettleMs = 10;
constexpr std::int32_t kTrackStartMs = 500;
constexpr std::int32_t kAngularHoldMs = 10;
constexpr std::int32_t kCartesianHoldMs = 300;
constexpr std::uint32_t kBirdBathServoPauseMs = 500;
constexpr std::int32_t kBirdBathBeamMs = 500;
constexpr std::int32_t kBirdBathLaserMs = 100;

// The process clock wraps; deadlines keep its 32-bit value and compare by the signed distance.
std::uint32_t Now() { return plat::Clock::Instance().ProcessMs(); }
std::int32_t DeadlineIn(std::int32_t ms) { return static_cast<std::int32_t>(Now() + static_cast<std::uint32_t>(ms)); }
bool Past(std::int32_t deadline) { return static_cast<std::int32_t>(Now() - static_cast<std::uint32_t>(deadline)) > 0; }

// Where a reset goes: angles relative to home (degrees) and the nominal distance (mm).
struct ResetTarget {
  double el, az, distance;
  bool reference;
};

// Cartesian records are turned into (azimuth, polar angle, distance) in m_resetWork by step 1;
// azimuth zero lies along +y, and the wrap keeps targets behind the tracker on the near side.
void ConvertCartesian(const RESET_CARTESIAN& p, float* work) {
  double phi = std::atan2(p.y, p.x);
  const double r = std::cos(phi) * p.x + std::sin(phi) * p.y;
  if (phi < -kHalfPi) phi += kTwoPi;
  const double theta = std::atan2(r, static_cast<double>(p.z));
  work[0] = static_cast<float>(phi);
  work[1] = static_cast<float>(theta);
  work[2] = static_cast<float>(std::sin(theta) * r + std::cos(theta) * p.z);
}

ResetTarget TargetOf(bool cartesian, const void* record, const float* work) {
  if (!cartesian) {
    const auto* p = static_cast<const RESET_ANGULAR*>(record);
    return {p->elevation, p->azimuth, p->distance, p->reference};
  }
  const auto* p = static_cast<const RESET_CARTESIAN*>(record);
  return {(kHalfPi - work[1]) * kRadToDeg, (work[0] - kHalfPi) * kRadToDeg, work[2], p->reference};
}

}  // namespace

// ---------------------------------------------------------------------------------------------
void CTracker2::TrackerResetPosition(RESET_ANGULAR* point) {
  if (!point) return;
  kav::TrackerLock lock(m_cs);
  point->distance = m_rtLive.distance;
  point->azimuth = m_rtLive.azimuth;
  point->elevation = m_rtLive.elevation;
}

void CTracker2::TrackerResetPosition(RESET_CARTESIAN* point) {
  if (!point) return;
  kav::TrackerLock lock(m_cs);
  point->x = m_rtLive.x;
  point->y = m_rtLive.y;
  point->z = m_rtLive.z;
}

bool CTracker2::TrackerResetOperation(bool* done, bool stop, RESET_ANGULAR* point, int* err) {
  return Motion(*this).ResetRun(false, done, stop, point, err);
}

bool CTracker2::TrackerResetOperation(bool* done, bool stop, RESET_CARTESIAN* point, int* err) {
  return Motion(*this).ResetRun(true, done, stop, point, err);
}

// ---------------------------------------------------------------------------------------------
// One call of a reset: one step under the lock. A failure or a stop request ends the run.
bool Motion::ResetRun(bool cartesian, bool* done, bool stop, const void* record, int* err) {
  kav::SetError(err, kav::kOk);
  kav::TrackerLock lock(t.m_cs);
  std::uint8_t& step = t.m_busy[cartesian ? kCartesianStepByte : kAngularStepByte];
  // A refused start touches nothing of the run that may be going on (homing shares the
  // distance-operation flag).
  if ((step == 0 || !done) && RefuseStart(done, err)) return false;
  int error = record ? 0 : kav::kErrArgument;
  if (!error && step == 0) error = ResetTargetError(cartesian, record);
  if (!error) error = ResetStep(cartesian, done, record);
  if (error || stop) {
    step = 0;
    if (done) *done = true;
    t.m_distanceOpActive = 0;
  }
  if (error) {
    kav::SetError(err, error);
    return false;
  }
  return true;
}

// Performs the current step; returns 0 or the error that ends the run.
int Motion::ResetStep(bool cartesian, bool* done, const void* record) {
  std::uint8_t& step = t.m_busy[cartesian ? kCartesianStepByte : kAngularStepByte];
  if (step != 0 && !t.m_pTracker) return kav::kErrNotInitialized;  // closed during the run
  if (step == 1) {
    if (const int e = ResetAim(cartesian, record)) return e;
    ++step;
    return 0;
  }
  const ResetTarget target = TargetOf(cartesian, record, t.m_resetWork);
  const float tolerance = static_cast<float>(t.m_resetTolerance);
  switch (step) {
    case 0:
      t.m_distanceOpActive = 1;
      break;
    case 2: {
      const bool onTarget = std::fabs(static_cast<float>(t.m_curEl) - static_cast<float>(target.el)) < tolerance &&
                            std::fabs(static_cast<float>(t.m_curAz) - static_cast<float>(target.az)) < tolerance;
      const auto sinceMove = static_cast<std::int32_t>(t.m_rtLive.timeStamp - static_cast<std::uint32_t>(t.m_stepStamp));
      if (!onTarget || sinceMove < kArrivalSpacingMs) return 0;
      t.m_deadline = DeadlineIn(kBeamSettleMs);
      break;
    }
    case 3:
      if (!BeamPresent()) {
        t.m_deadline = DeadlineIn(kBeamSettleMs);
        return 0;
      }
      if (!Past(t.m_deadline)) return 0;
      StartLaserOnBeam(ResetDistanceBase(target.distance));
      t.m_pTracker->TckTrack();
      t.m_deadline = DeadlineIn(kTrackStartMs);
      break;
    case 4:
      if (LockedOnBeam()) {
        RealTime(t).ClearDistanceError();
        if (!Past(t.m_deadline)) return 0;
        t.m_servoTarget[0] = t.m_curEl;
        t.m_servoTarget[1] = t.m_curAz;
        t.m_pTracker->TckResetLaser();
        t.m_deadline = DeadlineIn(cartesian ? kCartesianHoldMs : kAngularHoldMs);
        break;
      }
      if (Past(t.m_deadline) && t.m_rtLive.status != 2) step = 1;
      return 0;
    default:
      if (LockedOnBeam()) {
        if (!Past(t.m_deadline)) return 0;
        step = 0;
        *done = true;
        t.m_distanceOpActive = 0;
        t.m_rtLive.resetDone = target.reference ? 1 : 0;
        return 0;
      }
      // A reflector still in tracking and within the capture tolerance may only have blinked.
      if (!(NearLockedPosition(t.m_resetTolerance, t.m_resetTolerance) && t.m_rtLive.status == 2)) step = 1;
      return 0;
  }
  ++step;
  return 0;
}

// Checked before anything moves: a point the tracker can reach, at a real distance, inside the soft
// limits (with the jogs' errors).
int Motion::ResetTargetError(bool cartesian, const void* record) const {
  float work[3] = {0.0f, 0.0f, 0.0f};
  if (cartesian) {
    const auto* p = static_cast<const RESET_CARTESIAN*>(record);
    if (!(std::isfinite(p->x) && std::isfinite(p->y) && std::isfinite(p->z))) return kav::kErrArgument;
    ConvertCartesian(*p, work);
  }
  const ResetTarget target = TargetOf(cartesian, record, work);
  if (!(std::isfinite(target.distance) && target.distance > 0.0 && std::isfinite(target.el) &&
        std::isfinite(target.az))) {
    return kav::kErrArgument;
  }
  return JogSoftLimitError(target.az, target.el, false, 0.0, 0.0);
}

// Step 1: converts the record, commands the move to it and sets the capture tolerance.
int Motion::ResetAim(bool cartesian, const void* record) {
  if (cartesian) ConvertCartesian(*static_cast<const RESET_CARTESIAN*>(record), t.m_resetWork);
  if (!t.m_pParams) return kav::kErrNoParameters;
  const ResetTarget target = TargetOf(cartesian, record, t.m_resetWork);
  t.m_servoTarget[0] = t.m_pParams[kParamElZero] + target.el;
  t.m_servoTarget[1] = t.m_pParams[kParamAzZero] + target.az;
  t.m_servoTarget[2] = t.m_pParams[kParamHome2El];
  t.m_servoTarget[3] = t.m_pParams[kParamHome2Az];
  if (t.m_pTracker->TckServo() == 0) return kav::kErrServoEngaging;
  const FVECTOR4 to = {{static_cast<float>(t.m_servoTarget[0]), static_cast<float>(t.m_servoTarget[1]),
                        static_cast<float>(t.m_servoTarget[2]), static_cast<float>(t.m_servoTarget[3])}};
  if (t.m_pTracker->TckServoMoveTo(to) == 0) return kav::kErrResetCommand;
  t.m_resetTolerance = std::atan2(kCaptureRadiusMm, target.distance) * kRadToDeg;
  t.m_stepStamp = static_cast<std::int32_t>(t.m_rtLive.timeStamp);
  return 0;
}

// ---------------------------------------------------------------------------------------------
// Helpers shared by the resets and the bird-bath sequence.

// An intensity equal to the threshold counts as no beam.
bool Motion::BeamPresent() const {
  if (!t.m_pParams) return false;
  const float threshold = t.m_pParams[kParamIntensityThreshold];
  return t.m_photoIntensity[0] > threshold && t.m_photoIntensity[1] > threshold;
}

bool Motion::NearLockedPosition(double elTolerance, double azTolerance) const {
  return std::fabs(t.m_curEl - t.m_servoTarget[0]) <= elTolerance && std::fabs(t.m_curAz - t.m_servoTarget[1]) <= azTolerance;
}

// The controller only confirms the new distance once tracking starts; its answers are not checked.
void Motion::StartLaserOnBeam(float base) {
  RealTime(t).SetDistanceBase(base);
  t.m_pTracker->TckResetLaser();
  t.m_pTracker->SetTckInitTrackDistance(t.m_distanceBase);
}

// ---------------------------------------------------------------------------------------------
// Bird-bath sequence on the caller's step byte: move to the home nest, set the nest distance
// (corrected for the support's expansion), track, and hold the lock. It never fails: a lost beam
// starts it again. True exactly in the call that finishes it.
bool CTracker2::GoToBirdBath(unsigned char* step) {
  if (!step) return false;
  kav::TrackerLock lock(m_cs);
  if (!m_pTracker || !m_pParams) return false;  // nothing to drive or no home position: stay at step 0
  return Motion(*this).BirdBathStep(*step) != 0;
}

// Performs the current step; returns 1 when the sequence has finished.
int Motion::BirdBathStep(std::uint8_t& step) {
  switch (step) {
    case 0: {
      t.m_pTracker->TckServo();
      t.m_distanceOpActive = 1;
      plat::Clock::Instance().SleepMs(kBirdBathServoPauseMs);  // the servo loop settles before the move
      t.m_servoTarget[0] = t.m_pParams[kParamElZero] + t.m_elHomeOffset;
      t.m_servoTarget[1] = t.m_pParams[kParamAzZero];
      t.m_servoTarget[2] = t.m_pParams[kParamHome2El];
      t.m_servoTarget[3] = t.m_pParams[kParamHome2Az];
      const FVECTOR4 to = {{static_cast<float>(t.m_servoTarget[0]), static_cast<float>(t.m_servoTarget[1]),
                            static_cast<float>(t.m_servoTarget[2]), static_cast<float>(t.m_servoTarget[3])}};
      t.m_pTracker->TckServoMoveTo(to);
      break;
    }
    case 1:
      if (!(std::fabs(t.m_curEl - t.m_elHomeOffset) < t.m_elTolerance && std::fabs(t.m_curAz) < t.m_azTolerance)) return 0;
      t.m_deadline = DeadlineIn(kBirdBathBeamMs);
      break;
    case 2: {
      if (!BeamPresent()) {
        t.m_deadline = DeadlineIn(kBirdBathBeamMs);
        return 0;
      }
      if (!Past(t.m_deadline)) return 0;
      FVECTOR4 env = {{t.m_airTemperature, t.m_airPressure, 0.0f, 0.0f}};
      FVECTOR2 extra = {{0.0f, 0.0f}};
      // A failed read keeps the last known air values rather than using whatever came back.
      if (t.m_pTracker->GetEnvironmentVariables(&env, &extra) != 0) {
        t.m_airTemperature = env.v[0];
        t.m_airPressure = env.v[1];
      }
      const double expansion = (t.m_airTemperature - t.m_refTemperature) * t.m_expansionCoef * 0.000001 + 1.0;
      StartLaserOnBeam(static_cast<float>((t.m_birdBathDistance - t.m_birdBathOffset) * expansion));
      t.m_deadline = DeadlineIn(kBirdBathLaserMs);
      break;
    }
    case 3: {
      if (!Past(t.m_deadline)) return 0;
      const bool beam = BeamPresent();
      t.m_deadline = DeadlineIn(kBeamSettleMs);
      if (!beam) return 0;
      break;
    }
    case 4:
      if (!Past(t.m_deadline)) return 0;
      t.m_pTracker->TckTrack();
      t.m_deadline = DeadlineIn(kTrackStartMs);
      break;
    case 5:
      if (LockedOnBeam()) {
        RealTime(t).ClearDistanceError();
        if (!Past(t.m_deadline)) return 0;
        t.m_pTracker->TckResetLaser();
        t.m_servoTarget[0] = t.m_curEl;
        t.m_servoTarget[1] = t.m_curAz;
        break;
      }
      if (Past(t.m_deadline) && t.m_rtLive.status != 2) step = 0;
      return 0;
    default:
      if (LockedOnBeam()) {
        if (!Past(t.m_deadline)) return 0;
        t.m_pTracker->TckResetLaser();
        step = 0;
        t.m_distanceOpActive = 0;
        return 1;
      }
      if (!(NearLockedPosition(t.m_elTolerance, t.m_azTolerance) && t.m_rtLive.status == 2)) step = 0;
      return 0;
  }
  ++step;
  return 0;
}

// ---------------------------------------------------------------------------------------------
// Distance of the second of two sightings whose points lie `length` apart, the first one farther by
// the difference of their interferometer readings.
double CTracker2::CalcLaserDis(RESET_CARTESIAN* points, float length) {
  if (!points) return 0.0;
  constexpr double kRad = 0.017453292519943295;
  const RESET_CARTESIAN& p0 = points[0];
  const RESET_CARTESIAN& p1 = points[1];
  const double k = std::cos(p1.y * kRad) * std::cos(p0.y * kRad) +
                   std::sin(p1.y * kRad) * std::sin(p0.y * kRad) * std::cos((p1.x - p0.x) * kRad) - 1.0;
  const double delta = static_cast<double>(p0.z) - p1.z;
  const double q = k == 0.0 ? 0.0 : (static_cast<double>(length) * length - delta * delta) * 0.5 / k;
  const double r = delta * delta - 4.0 * q;
  return r >= 0.0 ? (std::sqrt(r) - delta) * 0.5 : (0.0 - delta) * 0.5;
}
