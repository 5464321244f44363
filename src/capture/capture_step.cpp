// The library's capture step: once per monitoring cycle, under the lock and after the real-time
// calculation, while m_simActive is set. It writes records into the host's array from the live
// record: averaged points on a trigger, live samples at time or distance intervals, or averaged
// points once the target has stood still, in one face or in both.

#include <cmath>
#include <cstring>

#include "capture/capture_states.h"
#include "core/platform_handles.h"
#include "kavtracker/tracker2.h"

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
      } else if (!m_captureReadingDone && CaptureReadingCompleted()) {
        if (m_simTaskState == kContinuousReadings) {
          m_captureReadingDone = false;
        } else {
          m_captureTrigger = 0;
          CaptureStoreAveraged(m_captureCount);
          CaptureRecordWritten();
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
        CaptureStoreLive(true);
      }
      break;
    case kDistanceStep:
      if (!m_captureTrigger) break;
      CaptureKeepPosition();
      m_simTaskState = kDistanceStepRunning;
      break;
    case kDistanceStepRunning:
      if (CaptureDistanceTo(m_captureRef) >= m_captureParam) {
        CaptureKeepPosition();
        CaptureStoreLive(false);
      }
      break;
    case kStableArmed:
    case kTwoFaceArmed:
      if (!m_captureTrigger) break;
      m_captureRef[0] = m_captureRef[1] = m_captureRef[2] = 0.0;
      m_captureTrigger = 0;
      m_captureReadingDone = false;
      CaptureDeadlineIn(m_captureDwell);
      m_simTaskState = m_simTaskState == kStableArmed ? kStablePoints : kFirstFace;
      CaptureStablePoint();
      break;
    case kStablePoints:
    case kFirstFace:
      CaptureStablePoint();
      break;
    case kReturnToFirstPoint: {
      if (!CaptureSteady()) {
        CaptureDeadlineIn(m_captureDwell);
        break;
      }
      const CAPTURE_POINT& first = m_captureFirstFace[0];
      const double firstPoint[3] = {first.x, first.y, first.z};
      if (CaptureDeadlinePassed() && CaptureDistanceTo(firstPoint) < m_captureTolerance) {
        m_simTaskState = kChangeFace;
        CaptureDeadlineIn(kFaceChangeDelayMs);
      }
      break;
    }
    case kChangeFace:
      if (CaptureDeadlinePassed() && CaptureBacksightCompleted()) {
        m_captureReadingDone = false;
        m_simTaskState = kSecondFace;
      }
      break;
    case kSecondFace:
      CaptureSecondFacePoint();
      break;
    case kBackToFirstFace:
      if (CaptureDeadlinePassed() && CaptureBacksightCompleted()) CaptureEnd();
      break;
    default:
      m_simTaskState = kNoCapture;
      m_simActive = 0;
      m_captureTrigger = 0;
      break;
  }
}

void CTracker2::CaptureDeadlineIn(std::int32_t ms) {
  m_captureDeadline = static_cast<std::int32_t>(kav::platform::ProcessMs() + static_cast<std::uint32_t>(ms));
}

// Strictly after the deadline, by the signed distance so that the process clock may wrap.
bool CTracker2::CaptureDeadlinePassed() const {
  return static_cast<std::int32_t>(kav::platform::ProcessMs() - static_cast<std::uint32_t>(m_captureDeadline)) > 0;
}

// One step of the averaged reading; true once it has completed. A failed reading is not reported:
// its done flag is cleared so that it starts again next cycle.
bool CTracker2::CaptureReadingCompleted() {
  float progress = 0.0f;
  float meanDeviation = 0.0f;
  float maxDeviation = 0.0f;
  float rmsDeviation = 0.0f;
  int ignored = 0;
  const bool ok = TrackerNestReading(&m_captureReadingDone, false, static_cast<unsigned int>(m_captureParam), &progress,
                                     &m_captureAverage, &meanDeviation, &maxDeviation, &rmsDeviation, &ignored);
  if (!ok) m_captureReadingDone = false;
  return m_captureReadingDone;
}

// One step of the change of face, retried in the same way when it fails.
bool CTracker2::CaptureBacksightCompleted() {
  int ignored = 0;
  if (!TrackerBacksightOperation(&m_captureReadingDone, false, &ignored)) m_captureReadingDone = false;
  return m_captureReadingDone;
}

bool CTracker2::CaptureSteady() const {
  return m_rtLive.status == kModeTracking && m_rtLive.speed <= m_captureSpeedLimit;
}

double CTracker2::CaptureDistanceTo(const double* point) const {
  const double dx = m_rtLive.x - point[0];
  const double dy = m_rtLive.y - point[1];
  const double dz = m_rtLive.z - point[2];
  return std::sqrt(dx * dx + dy * dy + dz * dz);
}

void CTracker2::CaptureKeepPosition() {
  m_captureRef[0] = m_rtLive.x;
  m_captureRef[1] = m_rtLive.y;
  m_captureRef[2] = m_rtLive.z;
}

// While no trigger is pending: a target that has stood still for the dwell time, away from the last
// point, triggers the next point itself.
void CTracker2::CaptureStableTest() {
  if (m_captureTrigger) return;
  if (!CaptureSteady()) {
    CaptureDeadlineIn(m_captureDwell);
    return;
  }
  if (CaptureDeadlinePassed() && CaptureDistanceTo(m_captureRef) > m_captureTolerance) m_captureTrigger = 1;
}

// A stable point of the single-face capture (a record) or of the first face (kept for the second).
void CTracker2::CaptureStablePoint() {
  CaptureStableTest();
  if (!m_captureTrigger || !CaptureReadingCompleted()) return;
  CaptureKeepPosition();
  CaptureDeadlineIn(m_captureDwell);
  m_captureTrigger = 0;
  m_captureReadingDone = false;
  if (m_simTaskState == kStablePoints) {
    CaptureStoreAveraged(m_captureCount);
    CaptureRecordWritten();
    return;
  }
  CAPTURE_POINT& kept = m_captureFirstFace[m_captureCount];
  kept.x = m_captureAverage.x;
  kept.y = m_captureAverage.y;
  kept.z = m_captureAverage.z;
  if (++m_captureCount >= m_capturePoints) m_simTaskState = kReturnToFirstPoint;
}

// A point of the second face: recorded as the mean of both faces when the two agree within the
// tolerance, otherwise dropped (the same point is taken again).
void CTracker2::CaptureSecondFacePoint() {
  CaptureStableTest();
  if (!m_captureTrigger || !CaptureReadingCompleted()) return;
  const std::uint32_t j = m_captureCount2;
  const CAPTURE_POINT& first = m_captureFirstFace[j];
  const double dx = m_captureAverage.x - first.x;
  const double dy = m_captureAverage.y - first.y;
  const double dz = m_captureAverage.z - first.z;
  const bool agrees = std::sqrt(dx * dx + dy * dy + dz * dz) < m_captureTolerance;
  m_captureTrigger = 0;
  m_captureReadingDone = false;
  CaptureKeepPosition();
  CaptureDeadlineIn(m_captureDwell);
  if (!agrees) return;
  m_captureAverage.x = static_cast<float>((m_captureAverage.x + static_cast<double>(first.x)) * 0.5);
  m_captureAverage.y = static_cast<float>((m_captureAverage.y + static_cast<double>(first.y)) * 0.5);
  m_captureAverage.z = static_cast<float>((m_captureAverage.z + static_cast<double>(first.z)) * 0.5);
  CaptureStoreAveraged(j);
  if (++m_captureCount2 >= m_capturePoints) {
    m_simTaskState = kBackToFirstFace;
    CaptureDeadlineIn(kFaceChangeDelayMs);
  }
}

// Everything but the position and the angles comes from the live record as it is.
void CTracker2::CaptureFillFromLive(FIFO_RECORD& record) const {
  record.timeStamp = m_rtLive.timeStamp;
  record.status = m_rtLive.status;
  record.distanceError = m_rtLive.distanceError;
  record.aux1 = m_rtLive.aux1;
  record.aux2 = m_rtLive.aux2;
  record.aux1Flag = m_rtLive.aux1Flag;
  record.aux2Flag = m_rtLive.aux2Flag;
  record.admDistance = m_rtLive.admDistance;
  record.admIntensity = m_rtLive.admIntensity;
  record.admSignal1 = m_rtLive.admSignal1;
  record.admSignal2 = m_rtLive.admSignal2;
  record.admSignal3 = m_rtLive.admSignal3;
  record.admValue = m_rtLive.admValue;
  record.pressure = m_rtLive.pressure;
  record.temperature = m_rtLive.temperature;
  for (int i = 0; i < 3; ++i) {
    record.extra1[i] = m_rtLive.captureChannel[i];
    record.extra2[i] = m_rtLive.keptValues[i + 1];
  }
  record.extra3[0] = m_rtLive.keptWord[0];
  record.extra3[1] = m_rtLive.keptWord[1];
  record.extra4[0] = m_rtLive.keptWord2;
  record.extra4[1] = m_rtLive.statusBits;
  std::memcpy(&record.extra4[2], &m_rtLive.admRawDistance, sizeof record.extra4[2]);
}

// A live sample at the next index. The time-interval capture stores the two raw beam positions of
// the sample in place of the air values.
void CTracker2::CaptureStoreLive(bool beamPositions) {
  FIFO_RECORD& record = m_captureRecords[m_captureCount];
  CaptureFillFromLive(record);
  record.distance = m_rtLive.distance;
  record.azimuth = m_rtLive.azimuth;
  record.elevation = m_rtLive.elevation;
  record.x = m_rtLive.x;
  record.y = m_rtLive.y;
  record.z = m_rtLive.z;
  if (beamPositions) {
    record.temperature = static_cast<float>(m_beamSampleRaw[0]);
    record.pressure = static_cast<float>(m_beamSampleRaw[1]);
  }
  CaptureRecordWritten();
}

// The averaged position at `index`, with its angles and distance.
void CTracker2::CaptureStoreAveraged(std::uint32_t index) {
  FIFO_RECORD& record = m_captureRecords[index];
  CaptureFillFromLive(record);
  record.x = m_captureAverage.x;
  record.y = m_captureAverage.y;
  record.z = m_captureAverage.z;
  ConvertCartesianToSphericalCoordinates(&m_captureAverage);
  record.azimuth = m_captureAverage.x;
  record.elevation = m_captureAverage.y;
  record.distance = m_captureAverage.z;
}

// Counts a record of a single-pass capture; the capture ends with the last one.
void CTracker2::CaptureRecordWritten() {
  ++m_captureCount;
  m_captureCount2 = m_captureCount;
  if (m_captureCount >= m_capturePoints) CaptureEnd();
}

// A trigger left pending would refuse every later trigger and keep the automatic ADM re-referencing
// searching, so the end of a capture clears it.
void CTracker2::CaptureEnd() {
  m_simActive = 0;
  m_simTaskState = kNoCapture;
  m_captureTrigger = 0;
  m_captureReadingDone = true;
}
