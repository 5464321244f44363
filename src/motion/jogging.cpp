// Jogging: the direct jog, and the incremental jogs that share one step machine (step byte 13).
//
// Steps of an incremental jog, one per call under the lock:
//   0 start checks, 1 target and soft limits, 2 servo mode, 3 command, 4 done unless waiting,
//   5 let the move begin, 6 in-position check, 7 short pause, done.
// The record kinds differ only in how they aim and command (steps 1-3) and in how strictly they
// settle (steps 5-6); the table below names those differences.

#include <cmath>

#include "core/errors.h"
#include "core/platform_handles.h"
#include "core/tracker_lock.h"
#include "kavtracker/tracker2.h"
#include "realtime/constants.h"
#include "core/core.h"
#include "motion/motion.h"

using kav::core::Core;
using kav::motion::Motion;

using kav::realtime::kDegToRad;
using kav::realtime::kHalfPi;

namespace {

constexpr std::size_t kJogStepByte = 13;

// How a jog decides that the gimbal has settled.
struct SettleRule {
  int successes;       // in-position checks that must pass
  int spacingMs;       // sample time between two counted passes
  bool timeLimit;      // give up (without error) 10 s after the move began
  bool restampOnMiss;  // a failed check restarts the spacing
};
constexpr SettleRule kTwoAxisSettle = {4, 10, true, false};
constexpr SettleRule kFourAxisSettle = {6, 1, false, true};

constexpr std::int32_t kStartPauseMs = 10;
constexpr std::int32_t kSettleLimitMs = 10000;

enum Aim { kAimAngles, kAimCartesian, kAimPolar };

struct JogForm {
  Aim aim;
  bool fourAxes;        // second axes are checked and commanded
  bool azOffset;        // absolute azimuths take m_jogAzOffset
  bool encoderCommand;  // absolute only; servo mode before the check; encoder-corrected command
  SettleRule settle;
};

enum FormId : int { kExtended, kExtendedOffset, kEx, kCartesian, kPolar, kJogEx };
constexpr JogForm kForms[] = {
    {kAimAngles, false, false, false, kTwoAxisSettle},     // TARGET_EXTENDED
    {kAimAngles, false, true, false, kTwoAxisSettle},      // TARGET_EXTENDED, offset flag set
    {kAimAngles, true, false, false, kFourAxisSettle},     // TARGET_EX
    {kAimCartesian, true, false, false, kFourAxisSettle},  // TARGET_Cartesian
    {kAimPolar, true, false, false, kFourAxisSettle},      // TARGET_Polar
    {kAimAngles, false, false, true, kTwoAxisSettle},      // TrackerJogEx
};

// The record of any kind, read afresh on every call (the host keeps it alive for the run).
struct JogRequest {
  bool absolute;
  bool wait;
  float a, b, c;  // azimuth, elevation, unused; or x, y, z; or azimuth, elevation, distance
  float az2, el2;
};

JogRequest ReadRequest(int form, const void* record, float azOffset) {
  JogRequest r = {};
  switch (form) {
    case kExtended:
    case kExtendedOffset:
    case kJogEx: {
      const auto* t = static_cast<const TARGET_EXTENDED*>(record);
      r = {t->absolute, t->wait, t->azimuth, t->elevation, 0.0f, 0.0f, 0.0f};
      if (form == kExtendedOffset && t->absolute) r.a = t->azimuth + azOffset;
      break;
    }
    case kEx: {
      const auto* t = static_cast<const TARGET_EX*>(record);
      r = {t->absolute, t->wait, t->azimuth, t->elevation, 0.0f, t->azimuth2, t->elevation2};
      break;
    }
    case kCartesian: {
      const auto* t = static_cast<const TARGET_Cartesian*>(record);
      r = {true, t->wait, t->x, t->y, t->z, t->azimuth2, t->elevation2};
      break;
    }
    default: {
      const auto* t = static_cast<const TARGET_Polar*>(record);
      r = {true, t->wait, t->azimuth, t->elevation, t->distance, t->azimuth2, t->elevation2};
      break;
    }
  }
  return r;
}

// Polar targets: azimuth zero along +y, elevation zero in the horizontal plane.
void PolarToCartesian(const JogRequest& r, double* x, double* y, double* z) {
  const double a = r.a * kDegToRad + kHalfPi;
  const double e = r.b * kDegToRad;
  *x = std::cos(a) * std::cos(e) * r.c;
  *y = std::sin(a) * std::cos(e) * r.c;
  *z = std::sin(e) * r.c;
}

// A point the tracker can aim at: finite, away from its centre (the origin has no direction and a
// polar distance of zero or below points nowhere, or behind the tracker).
bool PointUsable(int form, const JogRequest& r) {
  if (form != kCartesian && form != kPolar) return true;
  if (!(std::isfinite(r.a) && std::isfinite(r.b) && std::isfinite(r.c))) return false;
  if (form == kPolar) return r.c > 0.0f;
  return r.a != 0.0f || r.b != 0.0f || r.c != 0.0f;
}

// The process clock wraps after 49 days; deadlines are kept as its 32-bit value and compared by the
// signed distance, in unsigned arithmetic so that the wrap is well defined.
std::uint32_t Now() { return kav::platform::ProcessMs(); }
std::int32_t DeadlineIn(std::uint32_t now, std::int32_t ms) {
  return static_cast<std::int32_t>(now + static_cast<std::uint32_t>(ms));
}
std::int32_t PastDeadline(std::uint32_t now, std::int32_t deadline) {
  return static_cast<std::int32_t>(now - static_cast<std::uint32_t>(deadline));
}
bool After(std::uint32_t now, std::int32_t deadline) { return PastDeadline(now, deadline) > 0; }
bool Before(std::uint32_t now, std::int32_t deadline) { return PastDeadline(now, deadline) < 0; }

}  // namespace

// ---------------------------------------------------------------------------------------------
// The direct jog: checked and commanded at once, no waiting. A relative target is checked where it
// will end (current position plus offset): checking the bare offset against position limits would
// let a relative jog drive through a soft limit.
bool CTracker2::TrackerJoggingMotion(TARGET* target, int* err) {
  kav::SetError(err, kav::kOk);
  if (!target) {
    kav::SetError(err, kav::kErrArgument);
    return false;
  }
  kav::TrackerLock lock(m_cs);
  // Readiness first: a tracker that was never initialised has no soft limits to check against.
  int error = (!Core(*this).IsReady() || !m_pTracker) ? kav::kErrNotInitialized : 0;
  if (!error) {
    error = target->absolute
                ? Motion(*this).JogSoftLimitError(target->azimuth, target->elevation, false, 0.0, 0.0)
                : Motion(*this).JogSoftLimitError(target->azimuth + m_curAz, target->elevation + m_curEl, false, 0.0, 0.0);
  }
  if (!error && !m_pParams) error = kav::kErrNoParameters;
  if (error) {
    kav::SetError(err, error);
    return false;
  }
  Motion(*this).JogServoMode();
  Motion(*this).JogMoveAngles(target->absolute, target->azimuth, target->elevation, 0.0f, 0.0f);
  return true;
}

bool CTracker2::TrackerJoggingMotion(bool* done, bool stop, TARGET_EXTENDED* target, int* err) {
  return Motion(*this).JogRun(kExtended, done, stop, target, err);
}

bool CTracker2::TrackerJoggingMotion(bool* done, bool stop, TARGET_EXTENDED* target, bool addAzOffset, int* err) {
  return Motion(*this).JogRun(addAzOffset ? kExtendedOffset : kExtended, done, stop, target, err);
}

bool CTracker2::TrackerJoggingMotion(bool* done, bool stop, TARGET_EX* target, int* err) {
  return Motion(*this).JogRun(kEx, done, stop, target, err);
}

bool CTracker2::TrackerJoggingMotion(bool* done, bool stop, TARGET_Cartesian* target, int* err) {
  return Motion(*this).JogRun(kCartesian, done, stop, target, err);
}

bool CTracker2::TrackerJoggingMotion(bool* done, bool stop, TARGET_Polar* target, int* err) {
  return Motion(*this).JogRun(kPolar, done, stop, target, err);
}

bool CTracker2::TrackerJogEx(bool* done, bool stop, TARGET_EXTENDED* target, int* err) {
  return Motion(*this).JogRun(kJogEx, done, stop, target, err);
}

// ---------------------------------------------------------------------------------------------
// One call of an incremental jog: one step under the lock. A failure or a stop request ends the run
// (step 0, completion flag true); a stop does not halt the gimbal, the controller finishes the move.
bool Motion::JogRun(int form, bool* done, bool stop, const void* record, int* err) {
  kav::SetError(err, kav::kOk);
  kav::TrackerLock lock(t.m_cs);
  // A refused start leaves a jog that is going on undisturbed.
  if ((t.m_busy[kJogStepByte] == 0 || !done) && RefuseStart(done, err)) return false;
  const int error = record ? JogStep(form, done, record) : kav::kErrArgument;
  if (error || stop) {
    t.m_busy[kJogStepByte] = 0;
    if (done) *done = true;
  }
  if (error) {
    kav::SetError(err, error);
    return false;
  }
  return true;
}

// Performs the current step; returns 0 or the error that ends the run.
int Motion::JogStep(int form, bool* done, const void* record) {
  const JogForm& rules = kForms[form];
  const JogRequest r = ReadRequest(form, record, t.m_jogAzOffset);
  std::uint8_t& step = t.m_busy[kJogStepByte];
  switch (step) {
    case 0:
      t.m_stepStamp = static_cast<std::int32_t>(t.m_rtLive.timeStamp);
      if (rules.encoderCommand && !r.absolute) return kav::kErrNotInitialized;
      if (!t.m_pParams) return kav::kErrNoParameters;
      if (!PointUsable(form, r)) return kav::kErrArgument;
      break;
    case 1:
      if (rules.encoderCommand) {
        JogServoMode();
        break;
      }
      if (rules.aim == kAimAngles) {
        if (const int e = JogAimAngles(r.absolute, r.a, r.b, rules.fourAxes, r.az2, r.el2)) return e;
      } else {
        double x = r.a, y = r.b, z = r.c;
        if (rules.aim == kAimPolar) PolarToCartesian(r, &x, &y, &z);
        if (const int e = JogAimPoint(x, y, z, r.az2, r.el2)) return e;
      }
      break;
    case 2:
      if (rules.encoderCommand) {
        if (const int e = JogAimAngles(true, r.a, r.b, false, 0.0f, 0.0f)) return e;
      } else {
        JogServoMode();
      }
      break;
    case 3:
      if (rules.encoderCommand) {
        JogMoveEncoderCorrected(r.a, r.b);
      } else {
        // Absolute moves go where step 1 aimed and checked; relative ones by the record's offsets.
        const float az = r.absolute ? t.m_jogAzTarget : r.a;
        const float el = r.absolute ? t.m_jogElTarget : r.b;
        const float az2 = rules.fourAxes ? r.az2 : 0.0f;
        const float el2 = rules.fourAxes ? r.el2 : 0.0f;
        JogMoveAngles(r.absolute, az, el, az2, el2);
        JogWaitFor(r.absolute, az, el, az2, el2);
      }
      t.m_deadline = DeadlineIn(Now(), kStartPauseMs);
      break;
    case 4:
      if (!r.wait) {
        *done = true;
        step = 0;
        return 0;
      }
      break;
    case 5:
      if (!After(Now(), t.m_deadline)) return 0;
      t.m_settleCount = 0;
      if (rules.settle.timeLimit) {
        t.m_deadline = DeadlineIn(Now(), kSettleLimitMs);
      } else {
        t.m_stepStamp = static_cast<std::int32_t>(t.m_rtLive.timeStamp);
      }
      break;
    case 6:
      if (!JogSettled(rules.settle.successes, rules.settle.spacingMs, rules.settle.timeLimit,
                      rules.settle.restampOnMiss)) {
        return 0;
      }
      break;
    default:
      if (!After(Now(), t.m_deadline)) return 0;
      *done = true;
      step = 0;
      return 0;
  }
  ++step;
  return 0;
}

// One in-position check of step 6; true when the jog may move on (settled, or out of time).
bool Motion::JogSettled(int successes, int spacingMs, bool timeLimit, bool restampOnMiss) {
  const std::uint32_t now = Now();
  const bool inPosition = std::fabs(t.m_curEl - t.m_jogWaitTarget[0]) < t.m_elTolerance &&
                          std::fabs(t.m_curAz - t.m_jogWaitTarget[1]) < t.m_azTolerance;
  const bool spaced =
      static_cast<std::int32_t>(t.m_rtLive.timeStamp - static_cast<std::uint32_t>(t.m_stepStamp)) >= spacingMs;
  const bool inTime = !timeLimit || Before(now, t.m_deadline);
  if (inPosition && spaced && inTime) {
    if (t.m_settleCount < successes - 1) {
      ++t.m_settleCount;
      t.m_stepStamp = static_cast<std::int32_t>(t.m_rtLive.timeStamp);
      return false;
    }
  } else {
    if (restampOnMiss) t.m_stepStamp = static_cast<std::int32_t>(t.m_rtLive.timeStamp);
    if (!timeLimit || !After(now, t.m_deadline)) return false;
  }
  t.m_settleCount = 0;
  t.m_deadline = DeadlineIn(now, kStartPauseMs);
  return true;
}

// An absolute direct jog whose own error the caller does not report (searches, ADM reading and the
// level alignment move this way).
void Motion::DirectJogTo(float azimuth, float elevation) {
  TARGET target = {true, azimuth, elevation};
  int ignored = 0;
  t.TrackerJoggingMotion(&target, &ignored);
}
