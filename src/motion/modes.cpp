// Operating modes, the status lamp request and the thermal state, plus the step timers that
// homing and the searches share.

#include "core/errors.h"
#include "core/platform_handles.h"
#include "core/tracker_lock.h"
#include "kavtracker/devices.h"
#include "kavtracker/tracker2.h"
#include "platform/clock.h"
#include "core/core.h"
#include "motion/motion.h"

using kav::core::Core;
using kav::motion::Motion;

namespace {

constexpr std::int16_t kLampMeasuring = 3;

}  // namespace

// The host may only ask for the modes it can leave again by itself; tracking without a reflector is
// the controller's own reaction to a lost beam.
bool CTracker2::TrackerChangingMode(int mode, int* err) {
  if (!m_pTracker || !Core(*this).IsReady()) {
    kav::SetError(err, kav::kErrNotInitialized);
    return false;
  }
  switch (mode) {
    case 0:
      m_pTracker->TckIdle();
      return true;
    case 1:
      m_pTracker->TckServo();
      return true;
    case 2:
      m_pTracker->TckTrack();
      return true;
    case 3:
      kav::SetError(err, kav::kErrTrackIdle);
      return false;
    case 5:
      m_pTracker->TckIdxSearch();
      return true;
    case 7:
      m_pTracker->TckTgtSearch();
      return true;
    default:
      kav::SetError(err, kav::kErrNotAllowed);
      return false;
  }
}

void CTracker2::SetLEDState(int state) {
  kav::TrackerLock lock(m_cs);
  if (state == 1 && m_ledStatus != kLampMeasuring) {
    if (m_pTracker && m_pTracker->LedManager()) m_pTracker->LedManager()->setStatus(kLampMeasuring);
    m_ledStatus = kLampMeasuring;
    m_ledState = 0;
    return;
  }
  m_ledState = 1;
}

int CTracker2::GetThermalStatus() {
  kav::TrackerLock lock(m_cs);
  return m_thermalState;
}

// ---------------------------------------------------------------------------------------------
// Shared by the step machines of homing and the searches.

// A run may only start from a completion flag the host cleared, on a ready tracker. A refused start
// touches nothing but the flag and the error number: it must not disturb somebody else's run.
bool Motion::RefuseStart(bool* done, int* err) const {
  int error = kav::kOk;
  if (!done) {
    error = kav::kErrArgument;
  } else if (*done) {
    error = kav::kErrOtherOperation;
  } else if (!Core(t).IsReady() || !t.m_pTracker) {
    error = kav::kErrNotInitialized;
  }
  if (error == kav::kOk) return false;
  if (done) *done = true;
  kav::SetError(err, error);
  return true;
}

// Sample time since the stamp a step saved; the controller's clock wraps like any 32-bit counter.
bool Motion::StampElapsed(std::int32_t ms) const {
  return static_cast<std::int32_t>(t.m_rtLive.timeStamp - static_cast<std::uint32_t>(t.m_stepStamp)) >= ms;
}

std::uint32_t Motion::TicksElapsed() const { return plat::Clock::Instance().TickCount() - t.m_stepTicks; }

void Motion::DeadlineFromNow(std::int32_t ms) {
  t.m_deadline = static_cast<std::int32_t>(kav::platform::ProcessMs() + static_cast<std::uint32_t>(ms));
}

// Strictly after the deadline, by the signed distance so that the process clock may wrap.
bool Motion::DeadlinePassed() const {
  return static_cast<std::int32_t>(kav::platform::ProcessMs() - static_cast<std::uint32_t>(t.m_deadline)) > 0;
}
