// Orderly shutdown: the capture task, the monitoring thread, the stream, the servos and the link.

#include "core/errors.h"
#include "core/platform_handles.h"
#include "core/tracker_lock.h"
#include "kavtracker/devices.h"
#include "kavtracker/tracker2.h"
#include "platform/clock.h"
#include "platform/event.h"
#include "platform/thread.h"
#include "connection/connection.h"

using kav::connection::Connection;

namespace {

constexpr std::uint32_t kBeforeStopMs = 100;
constexpr std::uint32_t kStopPollMs = 50;
constexpr std::uint32_t kStopLimitMs = 2000;
constexpr std::uint32_t kServoPauseMs = 300;
constexpr int kLampFault = 2;
constexpr std::uint32_t kNoTask = 65534;
constexpr std::uint8_t kNoCapture = 255;

plat::Clock& Clock() { return plat::Clock::Instance(); }

}  // namespace

// Stop handshake: ask the thread to end, poll its exit code, and terminate it when it has not ended
// within 2 s (a paused thread cannot see the stop event). Then close the thread and event handles.
void Connection::StopMonitoringThread() {
  auto thread = static_cast<plat::ThreadHandle>(t.m_hRealtimeThread);
  Clock().SleepMs(kBeforeStopMs);
  kav::platform::Signal(t.m_hRealtimeEvent);
  if (thread) {
    const std::uint32_t start = Clock().TickCount();
    std::uint32_t code = plat::kStillActive;
    while (plat::GetExitCodeThread(thread, &code) && code == plat::kStillActive) {
      if (Clock().TickCount() - start >= kStopLimitMs) {
        // A terminated thread ends at its next safe point (its waits are safe points and it never
        // blocks inside the lock), so waiting for it cannot hang; the object must not be freed
        // under a thread that still runs.
        plat::TerminateThread(thread, t.m_rtExitCode);
        plat::WaitThread(thread, plat::kInfinite);
        break;
      }
      Clock().SleepMs(kStopPollMs);
    }
    plat::CloseThread(thread);
  }
  t.m_hRealtimeThread = nullptr;
  kav::platform::CloseEventHandle(t.m_hDataEvent);
  t.m_hDataEvent = nullptr;
  kav::platform::CloseEventHandle(t.m_hRealtimeEvent);
  t.m_hRealtimeEvent = nullptr;
}

bool CTracker2::TrackerClosingOperation(int* err) {
  // Closed already: the link is gone and nothing is left to close.
  if (m_systemState != 1 || m_closed) return true;
  {
    // The real-time cycle runs the capture step under the lock and reads these buffers there: the
    // capture is ended, and its buffers freed, under the lock too.
    kav::TrackerLock lock(m_cs);
    // From here on every operation refuses as on a tracker never initialised.
    m_closed = 1;
    m_simActive = 0;
    m_simTaskState = kNoCapture;
    if (m_simTaskId != kNoTask) {
      if (m_pTracker && m_pTracker->SimManager()) m_pTracker->SimManager()->DeleteSimTask(m_simTaskId);
      m_simTaskId = kNoTask;
    }
    delete[] m_fifoRaw;
    m_fifoRaw = nullptr;
    delete[] m_captureFirstFace;
    m_captureFirstFace = nullptr;
  }

  Connection(*this).StopMonitoringThread();
  if (!m_pTracker) return true;

  m_pTracker->StopRTDataTransmission();
  if (m_pTracker->LedManager()) m_pTracker->LedManager()->setStatus(kLampFault);
  Clock().SleepMs(kServoPauseMs);

  bool result = true;
  if (m_pTracker->TckIdle() == 0) {
    result = false;
    kav::SetError(err, kav::kErrServoFree);
  }
  if (m_pTracker->TckDisable() != 0) {
    Clock().SleepMs(kServoPauseMs);
    if (!TrackerQuit()) {
      kav::SetError(err, kav::kErrTermination);
      return false;
    }
  } else {
    result = false;
    kav::SetError(err, kav::kErrServoPowerOff);
    TrackerQuit();
  }
  return result;
}
