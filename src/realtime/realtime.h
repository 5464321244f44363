#pragma once
// The monitoring thread's cycle and the steps of the per-sample calculation: the distance base and its
// latch, the count of skipped samples, the ADM distance model, speed and stillness, the lamp,
// smoothing and the automatic ADM re-referencing. Works on the fields of "Real-time records and
// monitoring", "Real-time calculation", "ADM averaging", "ADM distance model" and "Automatic ADM
// re-referencing"; reads the parameters and calibration tables.

#include <cstdint>

#include "kavtracker/tracker2.h"

namespace kav::realtime {

class RealTime {
 public:
  explicit RealTime(CTracker2& tracker) : t(tracker) {}

  // The distance base and the latch of the published record, changed together so that what a
  // procedure reports as done reads as done at once.
  void SetDistanceBase(float base);
  void ClearDistanceError();
  void RestartMotionState();
  // The ADM reference (bird-bath offset) taken into the published ADM distance at once, the same way.
  void ApplyAdmReference();
  bool DistanceSettling() const { return t.m_distanceSettleSamples != 0; }
  void CountSample(std::uint32_t previousStamp, std::uint32_t stamp);
  // Steps of the real-time calculation.
  void KeepCaptureValues(const RT_SAMPLE& sample);
  double AdmDistance(const RT_SAMPLE& sample);
  double AdmCompensate(double corrected, double intensity) const;
  void UpdateAdmReference();
  void FillAdmCurves(kav::numeric::AdmCurves* curves) const;
  void UpdateSpeed();
  void ResetSpeed();
  void SetLamp(std::int16_t status);
  void UpdateLamp(std::uint8_t state);
  void Smooth(const RT_SAMPLE& sample, double elevation, double azimuth, double beamX, double beamY);
  // Automatic ADM re-referencing, in the order the cycle runs them.
  void FlyLostStep(std::uint8_t state);
  void FlyReacquireStep();
  void FlySettleStep();
  bool FlyActive() const { return t.m_admFly && t.m_admAvailable; }
  void FlyClearPhases();
  // One cycle of the monitoring thread, under the lock.
  void MonitoringCycle();

 private:
  CTracker2& t;
};

}  // namespace kav::realtime
