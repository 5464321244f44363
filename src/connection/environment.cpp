// Environment values: handed to the controller, or read from its sensors.

#include "core/errors.h"
#include "kavtracker/tracker2.h"
#include "realtime/constants.h"

namespace {

// The sensors' valid ranges are those the real-time record checks.
using kav::realtime::kMaxPressure;
using kav::realtime::kMaxTemperature;
using kav::realtime::kMinPressure;
using kav::realtime::kMinTemperature;
// Humidity has no zero exemption, unlike temperature and pressure, so a humidity of 0 refuses the
// whole setting.
constexpr float kMinHumidity = 1.0f;
constexpr float kMaxHumidity = 100.0f;
constexpr unsigned char kMaxIntervalSeconds = 60;
constexpr float kHumidityNotMeasured = -1.0f;

// Both ends are inclusive; NaN fails both comparisons and so counts as out of range.
bool Within(float v, float lo, float hi) { return v >= lo && v <= hi; }

}  // namespace

bool CTracker2::TrackerSetEnvironment(float pressure, float temperature, float humidity, int* err) {
  // Exactly 0 passes the temperature and pressure checks: the controller then keeps its own sensor.
  const bool ok = (temperature == 0.0f || Within(temperature, kMinTemperature, kMaxTemperature)) &&
                  (pressure == 0.0f || Within(pressure, kMinPressure, kMaxPressure)) &&
                  Within(humidity, kMinHumidity, kMaxHumidity);
  // Without a controller the call fails with the same error as an out-of-range value.
  if (!ok || !m_pTracker) {
    kav::SetError(err, kav::kErrEnvironmentSetting);
    return false;
  }
  float unused[3] = {0.0f, 0.0f, 0.0f};
  m_pTracker->SetEnvironmentVariables(pressure, temperature, humidity, unused);
  return true;
}

bool CTracker2::TrackerSetEnvironment(unsigned char seconds, float pressure, float temperature, float humidity,
                                      int* err) {
  if (seconds > kMaxIntervalSeconds) {
    kav::SetError(err, kav::kErrEnvironmentSetting);
    return false;
  }
  // Stored in milliseconds (5 s gives 5000) before the values are checked, so a refused value set
  // still changes the interval.
  m_envInterval = seconds * 1000;
  return TrackerSetEnvironment(pressure, temperature, humidity, err);
}

bool CTracker2::TrackerGetEnvironment(float* pressure, float* temperature, float* humidity, int* err) {
  FVECTOR4 sensors{};
  // Without a controller the readings stay zero and face the same range checks.
  if (m_pTracker) m_pTracker->GetEnvironmentVariables(&sensors, nullptr);
  const float t = sensors.v[0];
  const float p = sensors.v[1];
  if (!Within(t, kMinTemperature, kMaxTemperature)) {
    kav::SetError(err, kav::kErrEnvironmentRange);
    return false;
  }
  // Temperature is written before pressure is checked, so a pressure failure can still leave
  // *temperature filled.
  if (temperature) *temperature = t;
  if (!Within(p, kMinPressure, kMaxPressure)) {
    kav::SetError(err, kav::kErrEnvironmentRange);
    return false;
  }
  if (pressure) *pressure = p;
  // No humidity sensor is read: the caller always gets -1.
  if (humidity) *humidity = kHumidityNotMeasured;
  return true;
}
