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
  if ((step == kCheck || !done) && RefuseStart(done, err)) return false;
  const int error = FifoRetrievalStep(done, records);
  if (abort || error) {
    // The controller task stays; the next arming deletes it.
    FifoRetrievalRelease();
    *done = true;
  }
  if (error) {
    kav::SetError(err, error);
    return false;
  }
  return true;
}

// Performs the current step; returns 0 or the error that ends the retrieval.
int CTracker2::FifoRetrievalStep(bool* done, FIFO_RECORD* records) {
  std::uint8_t& step = m_busy[kRetrievalStepByte];
  SIMMGRLEVEL0* sim = m_pTracker ? m_pTracker->SimManager() : nullptr;
  if (step != kCheck && !sim) return kav::kErrNotInitialized;
  switch (step) {
    case kCheck:
      step = kTaskExists;
      break;
    case kTaskExists:
      // An aborted retrieval leaves its task behind but not its capture: a new retrieval needs a new
      // controller capture, whose arming (refused while this one is set up) cannot change the
      // record sizes under the transfer.
      if (m_simTaskId == kNoTask || m_simTaskState > kControllerTriggered) return kav::kErrNoSimTask;
      step = kWaitComplete;
      break;
    case kWaitComplete: {
      std::uint32_t status = 0;
      if (sim->GetSimTaskStatus(m_simTaskId, &status) != 0 && status == kSimTaskComplete) step = kTransfer;
      break;
    }
    case kTransfer: {
      if (!records) return kav::kErrArgument;
      m_captureRecords = records;
      const std::size_t words = static_cast<std::size_t>(m_simRecordWords) * m_simRecordsToLatch;
      delete[] m_fifoRaw;
      m_fifoRaw = new (std::nothrow) float[words > 0 ? words : 1];
      if (!m_fifoRaw) return kav::kErrArgument;
      sim->RetrieveStoredRecord(m_simTaskId, m_fifoRaw, static_cast<std::uint32_t>(words));
      m_captureDwell = static_cast<std::int32_t>(kav::platform::ProcessMs() + kTransferPollMs);
      step = kWaitTransfer;
      break;
    }
    case kWaitTransfer:
      if (static_cast<std::int32_t>(kav::platform::ProcessMs() - static_cast<std::uint32_t>(m_captureDwell)) <= 0) {
        break;
      }
      m_captureCount2 = sim->NumOfDataRecordReceived(m_simTaskId);
      if (m_captureCount2 < m_simRecordsToLatch) {
        m_captureDwell = static_cast<std::int32_t>(kav::platform::ProcessMs() + kTransferPollMs);
      } else {
        step = kConvert;
      }
      break;
    case kConvert:
      if (!m_pParams) return kav::kErrNoParameters;
      if (!m_fifoRaw || !m_captureRecords) return kav::kErrArgument;
      for (std::uint32_t i = 0; i < m_simRecordsToLatch; ++i) {
        ConvertRawRecord(m_fifoRaw + static_cast<std::size_t>(i) * m_simRecordWords, m_captureRecords[i]);
      }
      step = kFinish;
      break;
    default:
      FifoRetrievalRelease();
      sim->DeleteSimTask(m_simTaskId);
      m_simTaskId = kNoTask;
      m_captureTrigger = 0;
      *done = true;
      break;
  }
  return kav::kOk;
}

// Ends the retrieval: no capture is set up any more and the raw records are freed.
void CTracker2::FifoRetrievalRelease() {
  delete[] m_fifoRaw;
  m_fifoRaw = nullptr;
  m_simTaskState = kNoCapture;
  m_busy[kRetrievalStepByte] = kCheck;
  if (m_admAvailable) m_simTaskSetUp = 0;
}
