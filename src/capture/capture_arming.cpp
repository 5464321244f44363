// Setting up a capture. Modes 0 and 1 arm a capture task in the controller, which stores raw
// records in its own memory for the retrieval; the other modes arm the library's own capture step,
// which the monitoring thread runs every cycle and which fills the host's array itself.

#include <new>

#include "capture/capture_states.h"
#include "core/errors.h"
#include "core/tracker_lock.h"
#include "kavtracker/tracker2.h"
#include "capture/capture.h"

using kav::capture::Capture;

using namespace kav::capture;

namespace {

// Channels of a controller record: time stamp, tracking state, both encoder angles, the
// interferometer, the photosensor signals and beam positions, and the two level channels.
constexpr std::uint32_t kBaseChannels = 0x0000000Fu | 0x000007C0u | 0x00008000u | 0x00010000u;
constexpr std::uint32_t kBaseWords = 11;
// The status word and the six ADM channels.
constexpr std::uint32_t kAdmChannels = 0x07F00000u;
constexpr std::uint32_t kAdmWords = 18;
// The status word alone.
constexpr std::uint32_t kStatusChannel = 0x00100000u;
constexpr std::uint32_t kStatusWords = 12;

constexpr int kImmediateEvent = 1;  // the task stores from its start
constexpr int kTriggerEvent = 2;    // the task stores from the trigger

constexpr unsigned long kMaxSamplesPerPoint = 1500;
constexpr float kToleranceScale = 0.1f;

bool SamplesInRange(unsigned long samples) { return samples >= 1 && samples <= kMaxSamplesPerPoint; }

}  // namespace

// Checks that every capture makes first: nothing armed yet, and no broken beam while tracking.
int Capture::CaptureStartError() const {
  if (t.m_simTaskState != kNoCapture) return kav::kErrCaptureActive;
  if (t.m_rtLive.distanceError && t.m_rtLive.status == kModeTracking) return kav::kErrDistance;
  return kav::kOk;
}

bool CTracker2::TrackerCapturingOperation(int mode, FIFO_RECORD* records, unsigned long numPoints,
                                          unsigned long trigParam, int* err) {
  kav::TrackerLock lock(m_cs);
  int error = Capture(*this).CaptureStartError();
  if (!error) error = Capture(*this).ArmControllerCapture(mode, records, numPoints, trigParam);
  if (error) kav::SetError(err, error);
  return error == kav::kOk;
}

bool CTracker2::TrackerCapturingOperation(int mode, FIFO_RECORD* records, unsigned long numPoints, unsigned long count,
                                          float /*spare*/, int* err) {
  kav::TrackerLock lock(m_cs);
  int error = Capture(*this).CaptureStartError();
  if (!error && mode != kTriggeredPoints && mode != kContinuousReadings && mode != kTimeInterval) {
    error = kav::kErrCaptureMode;
  }
  if (!error && mode != kTimeInterval && !SamplesInRange(count)) error = kav::kErrArgument;
  if (!error) {
    error = Capture(*this).ArmLibraryCapture(mode, records, numPoints);
    if (!error) m_captureParam = static_cast<float>(count);
  }
  if (error) kav::SetError(err, error);
  return error == kav::kOk;
}

bool CTracker2::TrackerCapturingOperation(int mode, FIFO_RECORD* records, unsigned long numPoints, float step,
                                          float /*spare*/, int* err) {
  kav::TrackerLock lock(m_cs);
  int error = Capture(*this).CaptureStartError();
  if (!error && mode != kDistanceStep) error = kav::kErrCaptureMode;
  if (!error) {
    error = Capture(*this).ArmLibraryCapture(mode, records, numPoints);
    if (!error) m_captureParam = step;
  }
  if (error) kav::SetError(err, error);
  return error == kav::kOk;
}

bool CTracker2::TrackerCapturingOperation(int mode, FIFO_RECORD* records, unsigned long numPoints, long dwellMs,
                                          float tolerance, float speedLimit, unsigned long samples, int* err) {
  kav::TrackerLock lock(m_cs);
  int error = Capture(*this).CaptureStartError();
  if (!error && mode != -2 && mode != -3) error = kav::kErrCaptureMode;
  if (!error && !SamplesInRange(samples)) error = kav::kErrArgument;
  if (!error) {
    error = Capture(*this).ArmLibraryCapture(mode, records, numPoints);
    if (!error) {
      m_captureTolerance = tolerance * kToleranceScale;
      m_captureSpeedLimit = speedLimit;
      m_captureDwell = static_cast<std::int32_t>(dwellMs);
      m_captureParam = static_cast<float>(samples);
    }
  }
  if (error) kav::SetError(err, error);
  return error == kav::kOk;
}

// Arms a controller task; returns the first error. A task whose channels or record count the
// controller refused is not started: its stale record size would make the retrieval write a
// different number of records than the host's array was made for.
int Capture::ArmControllerCapture(int mode, FIFO_RECORD* records, unsigned long numPoints, unsigned long trigParam) {
  if (numPoints == 0) return kav::kErrCapturePoints;
  t.m_simRecordWords = 0;
  if (mode != kControllerImmediate && mode != kControllerTriggered) return kav::kErrCaptureMode;
  if (!t.m_pTracker) return kav::kErrNotInitialized;
  SIMMGRLEVEL0* sim = t.m_pTracker->SimManager();
  if (!sim) return kav::kErrSimInit;

  if (t.m_simTaskId != kNoTask) {
    sim->DeleteSimTask(t.m_simTaskId);
    t.m_simTaskId = kNoTask;
  }
  if (sim->Init() == 0) return kav::kErrSimInit;
  std::uint32_t task = kNoTask;
  if (sim->CreateSimTask(&task) == 0) return kav::kErrSimCreate;
  t.m_simTaskId = task;
  const int event = mode == kControllerImmediate ? kImmediateEvent : kTriggerEvent;
  if (sim->SelectTrigEvent(task, event, static_cast<std::uint32_t>(trigParam)) == 0) return kav::kErrTrigEvent;

  std::uint32_t mask = kBaseChannels;
  t.m_simRecordWords = kBaseWords;
  if (t.m_admAvailable) {
    mask |= kAdmChannels;
    t.m_simRecordWords = kAdmWords;
  } else if (t.m_statusChannel) {
    mask |= kStatusChannel;
    t.m_simRecordWords = kStatusWords;
  }
  int error = kav::kOk;
  if (sim->SelectStoreChannel(task, mask) == 0) error = kav::kErrChannels;
  if (sim->SetNumDataRecordTobeLatched(task, static_cast<std::uint32_t>(numPoints)) == 0) {
    if (!error) error = kav::kErrRecordCount;
  } else {
    t.m_simRecordsToLatch = static_cast<std::uint32_t>(numPoints);
  }

  if (!error) {
    if (mode == kControllerTriggered) {
      t.m_simTaskState = kControllerTriggered;
    } else if (sim->StartSimTask(task) == 0) {
      error = kav::kErrSimStart;
    } else {
      t.m_simTaskState = kControllerImmediate;
    }
  }
  if (!error) {
    t.m_captureCount = 0;
    t.m_captureCount2 = 0;
    t.m_captureRecords = records;
  }
  t.m_simTaskSetUp = 1;
  return error;
}

// Arms the capture step of the monitoring thread. A mode that writes records needs an array and at
// least one record: the step writes record after record until the count is reached, so a count of
// zero would run past the end of the host's array. Mode 3 writes nothing.
int Capture::ArmLibraryCapture(int mode, FIFO_RECORD* records, unsigned long numPoints) {
  if (mode != kContinuousReadings) {
    if (numPoints == 0) return kav::kErrCapturePoints;
    if (!records) return kav::kErrArgument;
  }
  std::uint8_t state = static_cast<std::uint8_t>(mode);
  if (mode == -2) state = kStableArmed;
  if (mode == -3) {
    state = kTwoFaceArmed;
    delete[] t.m_captureFirstFace;
    t.m_captureFirstFace = new (std::nothrow) CAPTURE_POINT[numPoints];
    if (!t.m_captureFirstFace) return kav::kErrArgument;
  }
  t.m_simTaskState = state;
  t.m_captureRecords = records;
  t.m_capturePoints = static_cast<std::uint32_t>(numPoints);
  t.m_captureCount = 0;
  t.m_captureCount2 = 0;
  t.m_captureReadingDone = true;
  t.m_captureTrigger = 0;
  t.m_simActive = 1;
  return kav::kOk;
}
