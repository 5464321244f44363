// Retrieval of a controller capture, one step per call on step byte 4: wait for the task to
// complete, transfer its raw records, convert them into the host's array and delete the task.
//   0 start checks, 1 a task exists, 2 wait for completion, 3 start the transfer,
//   4 wait for every record (polled every 100 ms), 5 convert, 6 release and finish.

#include <new>

#include "capture/capture_states.h"
#include "core/errors.h"
#include "core/platform_handles.h"
#include "core/tracker_lock.h"
#include "kavtracker/tracker2.h"
#include "capture/capture.h"
#include "motion/motion.h"

using kav::capture::Capture;
using kav::motion::Motion;

using namespace kav::capture;

namespace {

constexpr std::int32_t kTransferPollMs = 100;

enum Step : std::uint8_t {
  kCheck = 0,
  kTaskExists = 1,
  kWaitComplete = 2,
  kTransfer = 3,
  kWaitTransfer = 4,
  kConvert = 5,
  kFinish = 6,
};

}  // namespace

bool CTracker2::TrackerFifoRetrieval(bool* done, bool abort, FIFO_RECORD* records, int* err) {
  kav::SetError(err, kav::kOk);
  kav::TrackerLock lock(m_cs);
  std::uint8_t& step = m_busy[kRetrievalStepByte];
  // A refused start leaves a capture or a retrieval in progress alone.
  if ((step == kCheck || !done) && Motion(*this).RefuseStart(done, err)) return false;
  const int error = Capture(*this).FifoRetrievalStep(done, records);
  if (abort || error) {
    // The controller task stays; the next arming deletes it.
    Capture(*this).FifoRetrievalRelease();
    *done = true;
  }
  if (error) {
    kav::SetError(err, error);
    return false;
  }
  return true;
}

// Performs the current step; returns 0 or the error that ends the retrieval.
int Capture::FifoRetrievalStep(bool* done, FIFO_RECORD* records) {
  std::uint8_t& step = t.m_busy[kRetrievalStepByte];
  SIMMGRLEVEL0* sim = t.m_pTracker ? t.m_pTracker->SimManager() : nullptr;
  if (step != kCheck && !sim) return kav::kErrNotInitialized;
  switch (step) {
    case kCheck:
      step = kTaskExists;
      break;
    case kTaskExists:
      // An aborted retrieval leaves its task behind but not its capture: a new retrieval needs a new
      // controller capture, whose arming (refused while this one is set up) cannot change the
      // record sizes under the transfer.
      if (t.m_simTaskId == kNoTask || t.m_simTaskState > kControllerTriggered) return kav::kErrNoSimTask;
      step = kWaitComplete;
      break;
    case kWaitComplete: {
      std::uint32_t status = 0;
      if (sim->GetSimTaskStatus(t.m_simTaskId, &status) != 0 && status == kSimTaskComplete) step = kTransfer;
      break;
    }
    case kTransfer: {
      if (!records) return kav::kErrArgument;
      t.m_captureRecords = records;
      const std::size_t words = static_cast<std::size_t>(t.m_simRecordWords) * t.m_simRecordsToLatch;
      delete[] t.m_fifoRaw;
      t.m_fifoRaw = new (std::nothrow) float[words > 0 ? words : 1];
      if (!t.m_fifoRaw) return kav::kErrArgument;
      sim->RetrieveStoredRecord(t.m_simTaskId, t.m_fifoRaw, static_cast<std::uint32_t>(words));
      t.m_captureDwell = static_cast<std::int32_t>(kav::platform::ProcessMs() + kTransferPollMs);
      step = kWaitTransfer;
      break;
    }
    case kWaitTransfer:
      if (static_cast<std::int32_t>(kav::platform::ProcessMs() - static_cast<std::uint32_t>(t.m_captureDwell)) <= 0) {
        break;
      }
      t.m_captureCount2 = sim->NumOfDataRecordReceived(t.m_simTaskId);
      if (t.m_captureCount2 < t.m_simRecordsToLatch) {
        t.m_captureDwell = static_cast<std::int32_t>(kav::platform::ProcessMs() + kTransferPollMs);
      } else {
        step = kConvert;
      }
      break;
    case kConvert:
      if (!t.m_pParams) return kav::kErrNoParameters;
      if (!t.m_fifoRaw || !t.m_captureRecords) return kav::kErrArgument;
      for (std::uint32_t i = 0; i < t.m_simRecordsToLatch; ++i) {
        ConvertRawRecord(t.m_fifoRaw + static_cast<std::size_t>(i) * t.m_simRecordWords, t.m_captureRecords[i]);
      }
      step = kFinish;
      break;
    default:
      FifoRetrievalRelease();
      sim->DeleteSimTask(t.m_simTaskId);
      t.m_simTaskId = kNoTask;
      t.m_captureTrigger = 0;
      *done = true;
      break;
  }
  return kav::kOk;
}

// Ends the retrieval: no capture is set up any more and the raw records are freed.
void Capture::FifoRetrievalRelease() {
  delete[] t.m_fifoRaw;
  t.m_fifoRaw = nullptr;
  t.m_simTaskState = kNoCapture;
  t.m_busy[kRetrievalStepByte] = kCheck;
  if (t.m_admAvailable) t.m_simTaskSetUp = 0;
}
