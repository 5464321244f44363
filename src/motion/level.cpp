// The level sensor: whether one is present, and the alignment that measures the tilt of the
// standing axis from readings at four azimuths 90 degrees apart.
//
// Steps of the alignment, one per call under the lock on m_busy[14]:
//   0 start checks, 1 bird-bath sequence (its own step on m_busy[11]),
//   2-4 jog to azimuth -90, settle 10 s, average 1000 readings, 5-7 the same at 0,
//   8-10 at 90, 11-13 at 180, 14 the two tilt components.

#include <cmath>
#include <cstdint>

#include "core/errors.h"
#include "core/tracker_lock.h"
#include "kavtracker/tracker2.h"
#include "platform/clock.h"
#include "core/core.h"
#include "motion/motion.h"

using kav::core::Core;
using kav::motion::Motion;

namespace {

// A raw reading this large means the channel carries no level sensor.
constexpr float kMaxLevelReading = 30000.0f;

constexpr std::size_t kAlignStepByte = 14;
constexpr std::size_t kBirdBathStepByte = 11;
constexpr int kLastStep = 14;
constexpr int kServoMode = 1;


// Each of the four positions takes three steps: jog, settle, read.
constexpr int kFirstPositionStep = 2;
constexpr int kStepsPerPosition = 3;
constexpr float kAzimuths[4] = {-90.0f, 0.0f, 90.0f, 180.0f};
constexpr std::uint32_t kSettleMs = 10000;  // on GetTickCount
constexpr std::int32_t kReadings = 1000;
constexpr float kReadingWeight = 0.001f;  // 1 / kReadings
constexpr float kMaxTilt = 9000.0f;       // in the units of the level reading

}  // namespace

bool CTracker2::IsLevelAvailable() {
  kav::TrackerLock lock(m_cs);
  return m_levelTable1.count != 1 && std::fabs(m_levelRaw) < kMaxLevelReading;
}

bool CTracker2::TrackerLevelAlign(bool& running, bool stop, float* result, int* err) {
  kav::SetError(err, kav::kOk);
  kav::TrackerLock lock(m_cs);
  std::uint8_t& step = m_busy[kAlignStepByte];
  bool ok = true;
  if (step > kLastStep) {
    ok = false;
  } else {
    const int error = Motion(*this).LevelAlignStep(running, result);
    if (error) {
      kav::SetError(err, error);
      ok = false;
    }
  }
  if (stop) {
    running = false;
    // A stop in the bird-bath phase ends that sequence too: its distance operation would otherwise
    // keep the automatic re-referencing off.
    if (step == 1) {
      m_busy[kBirdBathStepByte] = 0;
      m_distanceOpActive = 0;
    }
    step = 0;
  }
  return ok;
}

// Performs the current step; returns 0 or the error of this call.
int Motion::LevelAlignStep(bool& running, float* result) {
  std::uint8_t& step = t.m_busy[kAlignStepByte];
  if (step == 0) {
    if (!Core(t).IsReady() || !running) return kav::kErrNotInitialized;
    ++step;
    return 0;
  }
  if (step == 1) {
    if (t.GoToBirdBath(&t.m_busy[kBirdBathStepByte])) ++step;
    return 0;
  }
  if (step == kLastStep) {
    const float r0 = (t.m_levelAvg[0] - t.m_levelAvg[2]) * 0.5f;
    const float r1 = (t.m_levelAvg[1] - t.m_levelAvg[3]) * 0.5f;
    if (result) {
      result[0] = r0;
      result[1] = r1;
    }
    running = false;
    step = 0;
    // Written as "not inside" so that a reading that is not a number also counts as out of range.
    if (!(std::fabs(r0) < kMaxTilt)) return kav::kErrLevelX;
    if (!(std::fabs(r1) < kMaxTilt)) return kav::kErrLevelY;
    return 0;
  }
  const int position = (step - kFirstPositionStep) / kStepsPerPosition;
  switch ((step - kFirstPositionStep) % kStepsPerPosition) {
    case 0:
      LevelJog(kAzimuths[position]);
      t.m_stepTicks = plat::Clock::Instance().TickCount();
      break;
    case 1:
      if (TicksElapsed() < kSettleMs) return 0;
      t.m_levelSum = 0.0f;
      t.m_settleCount = 0;
      break;
    default:
      if (t.m_settleCount < kReadings) {
        t.m_levelSum += t.m_rtLive.aux1;
        ++t.m_settleCount;
        return 0;
      }
      t.m_levelAvg[position] = t.m_levelSum * kReadingWeight;
      t.m_settleCount = 0;
      break;
  }
  ++step;
  return 0;
}

// Servo mode, then an absolute jog to `azimuth` at the current elevation. Failures are not
// reported: the run then reads wherever the gimbal stands.
void Motion::LevelJog(float azimuth) {
  int ignored = 0;
  if (t.m_rtLive.status != kServoMode) t.TrackerChangingMode(kServoMode, &ignored);
  DirectJogTo(azimuth, t.m_rtLive.elevation);
}
