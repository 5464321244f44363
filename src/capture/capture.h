#pragma once
// Captures: arming, the capture step of the monitoring cycle, triggers, stopping and the retrieval
// of the controller's records. Works on the fields of "Captures" and on the capture step bytes of
// m_busy; reads the live record.

#include <cstdint>

#include "kavtracker/tracker2.h"

namespace kav::capture {

class Capture {
 public:
  explicit Capture(CTracker2& tracker) : t(tracker) {}

  // Captures: arming, the capture step of the real-time cycle, triggers and the retrieval.
  int CaptureStartError() const;
  int ArmControllerCapture(int mode, FIFO_RECORD* records, unsigned long numPoints, unsigned long trigParam);
  int ArmLibraryCapture(int mode, FIFO_RECORD* records, unsigned long numPoints);
  void CaptureDeadlineIn(std::int32_t ms);
  bool CaptureDeadlinePassed() const;
  bool CaptureReadingCompleted();
  bool CaptureBacksightCompleted();
  bool CaptureSteady() const;
  double CaptureDistanceTo(const double* point) const;
  void CaptureStableTest();
  void CaptureKeepPosition();
  void CaptureStablePoint();
  void CaptureSecondFacePoint();
  void CaptureFillFromLive(FIFO_RECORD& record) const;
  void CaptureStoreLive(bool beamPositions);
  void CaptureStoreAveraged(std::uint32_t index);
  void CaptureRecordWritten();
  void CaptureEnd();
  int TriggerError();
  int TaskingStopError(bool* deleteTask);
  int ControllerTaskStopError();
  int FifoRetrievalStep(bool* done, FIFO_RECORD* records);
  void FifoRetrievalRelease();
  void ConvertRawRecord(const float* raw, FIFO_RECORD& record);
  double CapturedAdmDistance(double rawDistance, double intensity) const;

 private:
  CTracker2& t;
};

}  // namespace kav::capture
