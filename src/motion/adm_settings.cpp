// ADM settings: reflector offset, model parameters, fly mode and its motion criteria, the
// calibration switch and the bird-bath distance correction. Values that the real-time thread reads
// are written under the lock; the plain getters read without it.

#include "core/tracker_lock.h"
#include "kavtracker/tracker2.h"

namespace {

constexpr float kFlyCriteria1Min = 0.4f;
constexpr float kFlyCriteria1Max = 1.0f;
constexpr float kFlyCriteria2Min = 0.0001f;
constexpr float kFlyCriteria2Max = 0.001f;

// Written so that a value that is not a number fails the first test and takes the lower bound.
float Clamp(float value, float low, float high) {
  if (!(value > low)) return low;
  if (value >= high) return high;
  return value;
}

}  // namespace

void CTracker2::SetAdmTargetOffset(float offset) {
  kav::TrackerLock lock(m_cs);
  if (ADMTrackerAvailability()) m_admTargetOffset = offset;
}

float CTracker2::GetAdmTargetOffset() { return m_admTargetOffset; }

void CTracker2::UpdateAdmParam(float* params) {
  if (!params) return;
  kav::TrackerLock lock(m_cs);
  for (int i = 0; i < 4; ++i) m_admParam[i] = params[i];
}

bool CTracker2::GetAdmParam(float* params) {
  if (!params) return false;
  for (int i = 0; i < 4; ++i) params[i] = m_admParam[i];
  return true;
}

bool CTracker2::AdmFlySwitch(bool on) {
  kav::TrackerLock lock(m_cs);
  if (!m_admAvailable || !m_pTracker) return false;
  m_admFly = on ? 1 : 0;
  if (on) {
    m_pTracker->UseADM();
  } else {
    m_pTracker->UseIFM();
  }
  return true;
}

bool CTracker2::AdmFlyState() { return m_admFly != 0; }

void CTracker2::SetAdmflyCriteria(float a, float b) {
  const float criteria1 = Clamp(a, kFlyCriteria1Min, kFlyCriteria1Max);
  const float criteria2 = Clamp(b, kFlyCriteria2Min, kFlyCriteria2Max);
  kav::TrackerLock lock(m_cs);
  m_admFlyCriteria1 = criteria1;
  m_admFlyCriteria2 = criteria2;
}

void CTracker2::AdmCalibrationSwitch(bool on) {
  kav::TrackerLock lock(m_cs);
  m_admCalibSwitch = on ? 1 : 0;
  if (on) m_admBirdBathOffset = m_admParam[3];
}

void CTracker2::UpdateBirdBathCalib(float offset) {
  kav::TrackerLock lock(m_cs);
  m_birdBathOffset = offset;
}

float CTracker2::GetBirdBathOffset() {
  kav::TrackerLock lock(m_cs);
  return m_birdBathOffset;
}
