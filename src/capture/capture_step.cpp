// The library's capture step: once per monitoring cycle, under the lock and after the real-time
// calculation, while m_simActive is set. It writes records into the host's array from the live
// record: averaged points on a trigger, live samples at time or distance intervals, or averaged
// points once the target has stood still, in one face or in both.

#include <cmath>
#include <cstring>

#include "capture/capture_states.h"
#include "core/platform_handles.h"
#include "kavtracker/tracker2.h"
#include "capture/capture.h"

using kav::capture::Capture;

using namespace kav::capture;

namespace {

// The two-face capture waits this long before each change of face.
constexpr std::int32_t kFaceChangeDelayMs = 1000;

}  // namespace

void CTracker2::RealtimeDataCollection() {
  switch (m_simTaskState) {
    case kTriggeredPoints:
    case kContinuousReadings:
      if (m_captureTrigger && m_captureReadingDone) {
        m_captureReadingDone = false;  // the reading starts with the next cycle
      } else if (!m_captureReadingDone && Capture(*this).CaptureReadingCompleted()) {
        if (m_simTaskState == kContinuousReadings) {
          m_captureReadingDone = false;
        } else {
          m_captureTrigger = 0;
          Capture(*this).CaptureStoreAveraged(m_captureCount);
          Capture(*this).CaptureRecordWritten();
        }
      }
      break;
    case kTimeInterval:
      if (!m_captureTrigger) break;
      m_captureElapsed = 0;
      m_captureLastTime = static_cast<std::int32_t>(m_rtLive.timeStamp);
      m_simTaskState = kTimeIntervalRunning;
      break;
    case kTimeIntervalRunning:
      m_captureElapsed += static_cast<std::int32_t>(m_rtLive.timeStamp) - m_captureLastTime;
      m_captureLastTime = static_cast<std::int32_t>(m_rtLive.timeStamp);
      if (m_captureElapsed >= static_cast<std::int64_t>(m_captureParam)) {
        m_captureElapsed = 0;
        Capture(*this).CaptureStoreLive(true);
      }
      break;
    case kDistanceStep:
      if (!m_captureTrigger) break;
      Capture(*this).CaptureKeepPosition();
      m_simTaskState = kDistanceStepRunning;
      break;
    case kDistanceStepRunning:
      if (Capture(*this).CaptureDistanceTo(m_captureRef) >= m_captureParam) {
        Capture(*this).CaptureKeepPosition();
        Capture(*this).CaptureStoreLive(false);
      }
      break;
    case kStableArmed:
    case kTwoFaceArmed:
      if (!m_captureTrigger) break;
      m_captureRef[0] = m_captureRef[1] = m_captureRef[2] = 0.0;
      m_captureTrigger = 0;
      m_captureReadingDone = false;
      Capture(*this).CaptureDeadlineIn(m_captureDwell);
      m_simTaskState = m_simTaskState == kStableArmed ? kStablePoints : kFirstFace;
      Capture(*this).CaptureStablePoint();
      break;
    case kStablePoints:
    case kFirstFace:
      Capture(*this).CaptureStablePoint();
      break;
    case kReturnToFirstPoint: {
      if (!Capture(*this).CaptureSteady()) {
        Capture(*this).CaptureDeadlineIn(m_captureDwell);
        break;
      }
      const CAPTURE_POINT& first = m_captureFirstFace[0];
      const double firstPoint[3] = {first.x, first.y, first.z};
      if (Capture(*this).CaptureDeadlinePassed() && Capture(*this).CaptureDistanceTo(firstPoint) < m_captureTolerance) {
        m_simTaskState = kChangeFace;
        Capture(*this).CaptureDeadlineIn(kFaceChangeDelayMs);
      }
      break;
    }
    case kChangeFace:
      if (Capture(*this).CaptureDeadlinePassed() && Capture(*this).CaptureBacksightCompleted()) {
        m_captureReadingDone = false;
        m_simTaskState = kSecondFace;
      }
      break;
    case kSecondFace:
      Capture(*this).CaptureSecondFacePoint();
      break;
    case kBackToFirstFace:
      if (Capture(*this).CaptureDeadlinePassed() && Capture(*this).CaptureBacksightCompleted()) Capture(*this).CaptureEnd();
      break;
    default:
      m_simTaskState = kNoCapture;
      m_simActive = 0;
      m_captureTrigger = 0;
      break;
  }
}

void Capture::CaptureDeadlineIn(std::int32_t ms) {
  t.m_captureDeadline = static_cast<std::int32_t>(kav::platform::ProcessMs() + static_cast<std::uint32_t>(ms));
}

// Strictly after the deadline, by the signed distance so that the process clock may wrap.
bool Capture::CaptureDeadlinePassed() const {
  return static_cast<std::int32_t>(kav::platform::ProcessMs() - static_cast<std::uint32_t>(t.m_captureDeadline)) > 0;
}

// One step of the averaged reading; true once it has completed. A failed reading is not reported:
// its done flag is cleared so that it starts again next cycle.
bool Capture::CaptureReadingCompleted() {
  float progress = 0.0f;
  float meanDeviation = 0.0f;
  float maxDeviation = 0.0f;
  float rmsDeviation = 0.0f;
  int ignored = 0;
  const bool ok = t.TrackerNestReading(&t.m_captureReadingDone, false, static_cast<unsigned int>(t.m_captureParam), &progress,
                                     &t.m_captureAverage, &meanDeviation, &maxDeviation, &rmsDeviation, &ignored);
  if (!ok) t.m_captureReadingDone = false;
  return t.m_captureReadingDone;
}

// One step of the change of face, retried in the same way when it fails.
bool Capture::CaptureBacksightCompleted() {
  int ignored = 0;
  if (!t.TrackerBacksightOperation(&t.m_captureReadingDone, false, &ignored)) t.m_captureReadingDone = false;
  return t.m_captureReadingDone;
}

bool Capture::CaptureSteady() const {
  return t.m_rtLive.status == kModeTracking && t.m_rtLive.speed <= t.m_captureSpeedLimit;
}

double Capture::CaptureDistanceTo(const double* point) const {
  const double dx = t.m_rtLive.x - point[0];
  const double dy = t.m_rtLive.y - point[1];
  const double dz = t.m_rtLive.z - point[2];
  return std::sqrt(dx * dx + dy * dy + dz * dz);
}

void Capture::CaptureKeepPosition() {
  t.m_captureRef[0] = t.m_rtLive.x;
  t.m_captureRef[1] = t.m_rtLive.y;
  t.m_captureRef[2] = t.m_rtLive.z;
}

// While no trigger is pending: a target that has stood still for the dwell time, away from the last
// point, triggers the next point itself.
void Capture::CaptureStableTest() {
  if (t.m_captureTrigger) return;
  if (!CaptureSteady()) {
    CaptureDeadlineIn(t.m_captureDwell);
    return;
  }
  if (CaptureDeadlinePassed() && CaptureDistanceTo(t.m_captureRef) > t.m_captureTolerance) t.m_captureTrigger = 1;
}

// A stable point of the single-face capture (a record) or of the first face (kept for the second).
void Capture::CaptureStablePoint() {
  CaptureStableTest();
  if (!t.m_captureTrigger || !CaptureReadingCompleted()) return;
  CaptureKeepPosition();
  CaptureDeadlineIn(t.m_captureDwell);
  t.m_captureTrigger = 0;
  t.m_captureReadingDone = false;
  if (t.m_simTaskState == kStablePoints) {
    CaptureStoreAveraged(t.m_captureCount);
    CaptureRecordWritten();
    return;
  }
  CAPTURE_POINT& kept = t.m_captureFirstFace[t.m_captureCount];
  kept.x = t.m_captureAverage.x;
  kept.y = t.m_captureAverage.y;
  kept.z = t.m_captureAverage.z;
  if (++t.m_captureCount >= t.m_capturePoints) t.m_simTaskState = kReturnToFirstPoint;
}

// A point of the second face: recorded as the mean of both faces when the two agree within the
// tolerance, otherwise dropped (the same point is taken again).
void Capture::CaptureSecondFacePoint() {
  CaptureStableTest();
  if (!t.m_captureTrigger || !CaptureReadingCompleted()) return;
  const std::uint32_t j = t.m_captureCount2;
  const CAPTURE_POINT& first = t.m_captureFirstFace[j];
  const double dx = t.m_captureAverage.x - first.x;
  const double dy = t.m_captureAverage.y - first.y;
  const double dz = t.m_captureAverage.z - first.z;
  const bool agrees = std::sqrt(dx * dx + dy * dy + dz * dz) < t.m_captureTolerance;
  t.m_captureTrigger = 0;
  t.m_captureReadingDone = false;
  CaptureKeepPosition();
  CaptureDeadlineIn(t.m_captureDwell);
  if (!agrees) return;
  t.m_captureAverage.x = static_cast<float>((t.m_captureAverage.x + static_cast<double>(first.x)) * 0.5);
  t.m_captureAverage.y = static_cast<float>((t.m_captureAverage.y + static_cast<double>(first.y)) * 0.5);
  t.m_captureAverage.z = static_cast<float>((t.m_captureAverage.z + static_cast<double>(first.z)) * 0.5);
  CaptureStoreAveraged(j);
  if (++t.m_captureCount2 >= t.m_capturePoints) {
    t.m_simTaskState = kBackToFirstFace;
    CaptureDeadlineIn(kFaceChangeDelayMs);
  }
}

// Everything but the position and the angles comes from the live record as it is.
void Capture::CaptureFillFromLive(FIFO_RECORD& record) const {
  record.timeStamp = t.m_rtLive.timeStamp;
  record.status = t.m_rtLive.status;
  record.distanceError = t.m_rtLive.distanceError;
  record.aux1 = t.m_rtLive.aux1;
  record.aux2 = t.m_rtLive.aux2;
  record.aux1Flag = t.m_rtLive.aux1Flag;
  record.aux2Flag = t.m_rtLive.aux2Flag;
  record.admDistance = t.m_rtLive.admDistance;
  record.admIntensity = t.m_rtLive.admIntensity;
  record.admSignal1 = t.m_rtLive.admSignal1;
  record.admSignal2 = t.m_rtLive.admSignal2;
  record.admSignal3 = t.m_rtLive.admSignal3;
  record.admValue = t.m_rtLive.admValue;
  record.pressure = t.m_rtLive.pressure;
  record.temperature = t.m_rtLive.temperature;
  for (int i = 0; i < 3; ++i) {
    record.extra1[i] = t.m_rtLive.captureChannel[i];
    record.extra2[i] = t.m_rtLive.keptValues[i + 1];
  }
  record.extra3[0] = t.m_rtLive.keptWord[0];
  record.extra3[1] = t.m_rtLive.keptWord[1];
  record.extra4[0] = t.m_rtLive.keptWord2;
  record.extra4[1] = t.m_rtLive.statusBits;
  std::memcpy(&record.extra4[2], &t.m_rtLive.admRawDistance, sizeof record.extra4[2]);
}

// A live sample at the next index. The time-interval capture stores the two raw beam positions of
// the sample in place of the air values.
void Capture::CaptureStoreLive(bool beamPositions) {
  FIFO_RECORD& record = t.m_captureRecords[t.m_captureCount];
  CaptureFillFromLive(record);
  record.distance = t.m_rtLive.distance;
  record.azimuth = t.m_rtLive.azimuth;
  record.elevation = t.m_rtLive.elevation;
  record.x = t.m_rtLive.x;
  record.y = t.m_rtLive.y;
  record.z = t.m_rtLive.z;
  if (beamPositions) {
    record.temperature = static_cast<float>(t.m_beamSampleRaw[0]);
    record.pressure = static_cast<float>(t.m_beamSampleRaw[1]);
  }
  CaptureRecordWritten();
}

// The averaged position at `index`, with its angles and distance.
void Capture::CaptureStoreAveraged(std::uint32_t index) {
  FIFO_RECORD& record = t.m_captureRecords[index];
  CaptureFillFromLive(record);
  record.x = t.m_captureAverage.x;
  record.y = t.m_captureAverage.y;
  record.z = t.m_captureAverage.z;
  t.ConvertCartesianToSphericalCoordinates(&t.m_captureAverage);
  record.azimuth = t.m_captureAverage.x;
  record.elevation = t.m_captureAverage.y;
  record.distance = t.m_captureAverage.z;
}

// Counts a record of a single-pass capture; the capture ends with the last one.
void Capture::CaptureRecordWritten() {
  ++t.m_captureCount;
  t.m_captureCount2 = t.m_captureCount;
  if (t.m_captureCount >= t.m_capturePoints) CaptureEnd();
}

// A trigger left pending would refuse every later trigger and keep the automatic ADM re-referencing
// searching, so the end of a capture clears it.
void Capture::CaptureEnd() {
  t.m_simActive = 0;
  t.m_simTaskState = kNoCapture;
  t.m_captureTrigger = 0;
  t.m_captureReadingDone = true;
}
