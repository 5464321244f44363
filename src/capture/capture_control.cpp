// The trigger, the stop and the progress of a capture, for both kinds: a controller task and the
// library's own capture step.

#include "capture/capture_states.h"
#include "core/errors.h"
#include "core/tracker_lock.h"
#include "kavtracker/tracker2.h"
#include "platform/clock.h"
#include "capture/capture.h"
#include "readings/readings.h"

using kav::capture::Capture;
using kav::readings::Readings;

using namespace kav::capture;

namespace {

// The controller is given this long before its task is deleted.
constexpr std::uint32_t kBeforeDeleteMs = 500;
// The reading step byte the capture's averaged points run on.
constexpr std::size_t kReadingStepByte = 10;

}  // namespace

bool CTracker2::TrackerCommandTrigger(int* err) {
  kav::SetError(err, kav::kOk);
  kav::TrackerLock lock(m_cs);
  if (!m_pTracker) {
    kav::SetError(err, kav::kErrNotInitialized);
    return false;
  }
  // The remote trigger button learns whether the point it asked for can be good.
  const bool accepted = m_rtInfo.status == kModeTracking && !m_rtInfo.distanceError;
  m_pTracker->TckRemoteTriggerReturn(accepted);
  const int error = Capture(*this).TriggerError();
  if (!error) return true;
  m_pTracker->TckRemoteTriggerReturn(false);
  kav::SetError(err, error);
  return false;
}

// Fires the trigger of whichever capture is set up; returns the error that refuses it.
int Capture::TriggerError() {
  if (t.m_simTaskId != kNoTask) {
    SIMMGRLEVEL0* sim = t.m_pTracker->SimManager();
    if (t.m_simTaskState == kNoCapture) return kav::kErrNoSimTask;
    // The retrieval owns the task's records until it ends, as it does against a stop.
    if (t.m_busy[kRetrievalStepByte] != 0) return kav::kErrOtherOperation;
    if (!sim) return kav::kErrSimInit;
    if (t.m_simTaskState == kControllerImmediate) {
      if (sim->Trig_SoftTrigger(t.m_simTaskId, 0) == 0) return kav::kErrCommandTrigger;
      t.m_captureTrigger = 1;
    } else if (t.m_simTaskState == kControllerTriggered) {
      // Starting the task again would discard what it stored: a running task, a finished one and
      // one that reports records are all left to the retrieval (or to a stop).
      std::uint32_t status = 0;
      sim->GetSimTaskStatus(t.m_simTaskId, &status);
      std::uint32_t stored = 0;
      sim->ReportStoredRecordSize(t.m_simTaskId, &stored);
      if (status == kSimTaskRunning || status == kSimTaskComplete || stored > 0) return kav::kErrCaptureActive;
      if (sim->StartSimTask(t.m_simTaskId) == 0) return kav::kErrSimStart;
      t.m_captureTrigger = 1;
    }
    return kav::kOk;
  }
  if (t.m_captureTrigger) return kav::kErrCaptureActive;
  if (t.m_admFlyBusy) {
    // The trigger lets a pending ADM re-reference go ahead at once; no distance check then.
    t.m_captureTrigger = 1;
    return kav::kOk;
  }
  if (t.m_rtLive.distanceError && t.m_rtLive.status == kModeTracking) return kav::kErrDistance;
  if (t.m_simTaskState <= kBackToFirstFace) {
    t.m_captureTrigger = 1;
    t.m_pTracker->ProbeTrigger();
  }
  return kav::kOk;
}

bool CTracker2::TrackerTaskingStop(int* err) {
  bool deleteTask = false;
  int error = kav::kOk;
  {
    kav::TrackerLock lock(m_cs);
    error = Capture(*this).TaskingStopError(&deleteTask);
  }
  if (!error && deleteTask) {
    // The controller is given time before its task goes. The wait holds no lock, so the real-time
    // cycle (and with it the live record) goes on meanwhile.
    plat::Clock::Instance().SleepMs(kBeforeDeleteMs);
    kav::TrackerLock lock(m_cs);
    error = Capture(*this).ControllerTaskStopError();
    if (!error) {
      m_pTracker->SimManager()->DeleteSimTask(m_simTaskId);
      m_simTaskId = kNoTask;
      m_simTaskState = kNoCapture;
      m_captureTrigger = 0;
    }
  }
  if (!error) return true;
  kav::SetError(err, error);
  return false;
}

// Whether the controller task may be deleted now; the error that refuses it otherwise.
int Capture::ControllerTaskStopError() {
  if (t.m_simTaskState == kNoCapture || t.m_simTaskId == kNoTask) return kav::kErrNothingToStop;
  if (t.m_busy[kRetrievalStepByte] != 0) return kav::kErrOtherOperation;
  if (!t.m_pTracker) return kav::kErrNotInitialized;
  SIMMGRLEVEL0* sim = t.m_pTracker->SimManager();
  if (!sim) return kav::kErrSimInit;
  std::uint32_t status = 0;
  sim->GetSimTaskStatus(t.m_simTaskId, &status);
  return status == kSimTaskRunning ? kav::kErrSimStop : kav::kOk;
}

// Ends a library capture at once; a controller task is only checked (*deleteTask then tells the
// caller to delete it after the controller's pause). Returns the error that refuses the stop.
int Capture::TaskingStopError(bool* deleteTask) {
  if (t.m_simTaskState == kNoCapture) return kav::kErrNothingToStop;
  if (t.m_simTaskId != kNoTask) {
    const int error = ControllerTaskStopError();
    *deleteTask = error == kav::kOk;
    return error;
  }
  if (t.m_simTaskState < kTriggeredPoints || t.m_simTaskState > kBackToFirstFace) {
    t.m_captureTrigger = 0;
    return kav::kErrNoSimTask;
  }
  // A two-face capture ends with the points it has.
  if (t.m_simTaskState >= kFirstFace) t.m_capturePoints = t.m_captureCount;
  // The next capture step sees no capture and clears m_simActive.
  t.m_simActive = 1;
  t.m_busy[kBacksightStepByte] = 0;
  if (t.m_busy[kReadingStepByte] != 0) Readings(t).ReadingRelease();
  t.m_simTaskState = kNoCapture;
  t.m_captureReadingDone = true;
  t.m_captureTrigger = 0;
  return kav::kOk;
}

void CTracker2::TrackerFIFOinformation(FIFO_INFO* info, int* /*err*/) {
  kav::TrackerLock lock(m_cs);
  if (m_simTaskId != kNoTask && m_simTaskSetUp && m_pTracker && m_pTracker->SimManager()) {
    m_pTracker->SimManager()->ReportStoredRecordSize(m_simTaskId, &m_captureCount);
  }
  if (!info) return;
  info->stored = m_captureCount;
  info->received = m_captureCount2;
}
