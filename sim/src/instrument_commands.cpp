// Commands of the controller and changes of the scene while it runs.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "sim/instrument.h"

namespace kav::sim {

// Enable only sets the flag. The motion commands below return 0 while it is off, and Disable also
// drops the mode to idle.
int Instrument::Enable() {
  m_enabled = true;
  return 1;
}

int Instrument::Disable() {
  m_enabled = false;
  return Idle();
}

int Instrument::Idle() {
  m_mode = kModeIdle;
  m_modeSamples = 0;
  m_locked = -1;
  return 1;
}

int Instrument::Servo() {
  if (!m_enabled) return 0;
  // A move under way goes on; otherwise the servos hold where the gimbal is.
  if (m_mode != kModeServo) {
    for (int i = 0; i < 4; ++i) m_servoTarget[i] = m_axes[i].position();
    m_mode = kModeServo;
    m_modeSamples = 0;
  }
  m_locked = -1;
  return 1;
}

int Instrument::Track() {
  if (!m_enabled) return 0;
  // Track while already tracking keeps the current lock. Otherwise it locks the reflector now in
  // sight, or enters tracking without a reflector when none is in sight.
  if (m_mode == kModeTracking) return 1;
  m_havePrevTarget = false;
  m_modeSamples = 0;
  m_locked = m_sight.index;
  m_mode = m_locked >= 0 ? kModeTracking : kModeTrackingNoReflector;
  return 1;
}

int Instrument::IndexSearch() {
  if (!m_enabled) return 0;
  m_mode = kModeIndexSearch;
  m_modeSamples = 0;
  m_locked = -1;
  return 1;
}

int Instrument::TargetSearch(double pitch, double reach) {
  if (!m_enabled || !(pitch > 0.0) || !(reach > 0.0)) return 0;
  // The distance that sets the spiral spacing: the search distance if set, else the initial track
  // distance if positive, else the scene default.
  const double distance = m_searchDistance > 0.0 ? m_searchDistance
                          : m_initDistance > 0.0 ? m_initDistance
                                                 : m_scene.defaultSearchDistanceMm;
  m_spiral = Spiral{};
  m_spiral.centerEl = m_axes[0].position();
  m_spiral.centerAz = m_axes[1].position();
  // Neighbouring turns stay closer than the capture range's width at the distance the controller
  // expects, so that no reflector inside the reach slips between them.
  m_spiral.pitch = std::min(pitch, 1.8 * m_scene.captureRangeMm / distance);
  m_spiral.reach = reach;
  m_mode = kModeTargetSearch;
  m_modeSamples = 0;
  m_locked = -1;
  m_havePrevTarget = false;
  return 1;
}

int Instrument::AdmSearch() {
  if (!m_enabled || !HasAdm()) return 0;
  // Remembers the reflector in sight when the search starts; this is -1 when there is none.
  m_admTarget = m_sight.index;
  m_mode = kModeAdmSearch;
  m_modeSamples = 0;
  m_locked = -1;
  m_havePrevTarget = false;
  return 1;
}

int Instrument::MoveTo(const double target[4]) {
  if (!m_enabled) return 0;
  // Limits are checked for elevation and azimuth only. A NaN fails every comparison, so it passes
  // here and is refused by the isfinite loop below.
  if (target[0] < m_scene.elLimitsDeg[0] || target[0] > m_scene.elLimitsDeg[1] || target[1] < m_scene.azLimitsDeg[0] ||
      target[1] > m_scene.azLimitsDeg[1]) {
    return 0;
  }
  for (int i = 0; i < 4; ++i) {
    if (!std::isfinite(target[i])) return 0;
  }
  for (int i = 0; i < 4; ++i) m_servoTarget[i] = target[i];
  // The mode's sample count restarts only when servo mode is entered, not for a new target within
  // it; the settled count always restarts.
  if (m_mode != kModeServo) m_modeSamples = 0;
  m_mode = kModeServo;
  m_locked = -1;
  m_settled = 0;
  return 1;
}

int Instrument::MoveBy(const double offset[4]) {
  double target[4];
  for (int i = 0; i < 4; ++i) {
    // In servo mode the offset adds to the commanded target, so successive MoveBy calls add up
    // before the gimbal arrives; otherwise it adds to the present positions.
    target[i] = (m_mode == kModeServo ? m_servoTarget[i] : m_axes[i].position()) + offset[i];
  }
  return MoveTo(target);
}

int Instrument::ResetLaser() {
  // The displacement counts from zero again, referenced to the raw distance of the reflector in
  // sight.
  m_ifmDisp = 0.0;
  if (m_sight.index >= 0) {
    m_ifmRef = m_sight.view.rawDistance;
    m_ifmValid = true;
    m_ifmBroken = false;
    m_ifmReflector = m_sight.index;
  } else {
    // Nothing to count on: the distance stays invalid.
    m_ifmValid = false;
    m_ifmBroken = true;
  }
  return 1;
}

int Instrument::SetInitTrackDistance(double mm) {
  // Zero and negative values are stored here, unlike in SetSearchDistance; TargetSearch uses this
  // value only when it is above 0.
  if (!std::isfinite(mm)) return 0;
  m_initDistance = mm;
  return 1;
}

int Instrument::SetSearchDistance(double mm) {
  if (!(mm > 0.0) || !std::isfinite(mm)) return 0;
  m_searchDistance = mm;
  return 1;
}

int Instrument::SetEnvironment(double pressure, double temperature, double humidity) {
  m_hostPressure = pressure;
  m_hostTemperature = temperature;
  m_hostHumidity = humidity;
  return 1;
}

void Instrument::EnvironmentSensors(float* temperature, float* pressure, float* humidity) const {
  if (temperature) *temperature = m_sample.temperature;
  if (pressure) *pressure = m_sample.pressure;
  // Humidity reads -1 when the scene's environment sensors are marked failed.
  if (humidity) *humidity = m_scene.envSensorsOk ? static_cast<float>(m_scene.humidityPercent) : -1.0f;
}

int Instrument::ParamSetup(const float* record) {
  if (!record) return 0;
  // Copies exactly the size of m_hostRecord from the caller's pointer.
  std::memcpy(m_hostRecord, record, sizeof(m_hostRecord));
  m_hasRecord = true;
  return 1;
}

bool Instrument::Pid(int axis, float gains[4]) const {
  if (axis < 0 || axis > 3) return false;
  // Position-loop gains of the axis, from the record the library sent (the truth before that).
  const float* record = m_hasRecord ? m_hostRecord : m_truth.Record();
  // Each axis takes 12 floats of the record, and its gains are the first 4, so axis 2 reads
  // entries 24 to 27.
  for (int j = 0; j < 4; ++j) gains[j] = record[12 * axis + j];
  return true;
}

int Instrument::ProbeTrigger() {
  m_latched.valid = 1;
  m_latched.timeStamp = m_sample.timeStamp;
  m_latched.w[0] = m_sample.photoSignalA;
  m_latched.w[1] = m_sample.beamPositionX;
  m_latched.w[2] = m_sample.photoSignalB;
  m_latched.w[3] = m_sample.beamPositionY;
  m_latched.w[4] = m_sample.elevation;
  m_latched.w[5] = m_sample.azimuth;
  m_latched.w[6] = m_sample.ifmDisplacement;
  // Only the low 8 bits of the status word are latched.
  m_latched.status = static_cast<std::uint8_t>(m_sample.statusBits & 0xFFu);
  return 1;
}

int Instrument::RemoteTriggerReturn(bool ok) {
  // Counts the library's trigger acknowledgements, good and bad separately.
  ++(ok ? m_acksOk : m_acksBad);
  return 1;
}

int Instrument::LatchedData(LATCHED_RAW* out) {
  if (!out) return 0;
  // Each latched sample is handed out once.
  *out = m_latched;
  m_latched.valid = 0;
  return 1;
}

int Instrument::UseAdm(bool on) {
  if (!HasAdm()) return 0;
  m_useAdm = on;
  return 1;
}

int Instrument::SetAdmFlag() {
  if (!HasAdm()) return 0;
  m_admFlag = true;
  return 1;
}

int Instrument::SetAdmCompensation(bool on) {
  // Compensation is accepted with an ADM, or without one from firmware minor revision 43 on.
  if (!HasAdm() && m_scene.minorRevision < 43) return 0;
  m_admComp = on;
  return 1;
}

int Instrument::DetectAccessory() {
  // The accessory becomes readable only after the scene's detection delay has passed.
  m_accessoryReadyAt = Seconds() + m_scene.accessoryDetectSeconds;
  return 1;
}

int Instrument::AccessoryState(int* state) const {
  // A negative ready time counts as not yet detected.
  if (!state || m_accessoryReadyAt < 0.0 || Seconds() < m_accessoryReadyAt) return 0;
  *state = m_scene.accessory;
  return 1;
}

int Instrument::SetCrc(bool on) {
  m_crcOn = on;
  return 1;
}

void Instrument::InjectCrcErrors(std::uint32_t n) {
  // Only a link with checksums notices corrupted frames.
  if (m_crcOn) m_crcErrors += static_cast<long>(n);
}

bool Instrument::PlaceReflector(const std::string& name, const Vec3& p) {
  for (Reflector& r : m_reflectors) {
    if (r.name != name) continue;
    ReflectorSetup setup;
    setup.name = name;
    setup.start = p;
    // The reflector's path restarts now at p with the setup's other fields at their defaults, and
    // the reflector becomes present. An unknown name returns false.
    r.track = ReflectorTrack(setup, Seconds());
    r.position = p;
    r.present = true;
    return true;
  }
  return false;
}

// Replaces the path of a reflector with this name. With no such reflector it appends a new one,
// whose presence keeps Reflector's default.
void Instrument::SetReflectorPath(const ReflectorSetup& setup) {
  for (Reflector& r : m_reflectors) {
    if (r.name != setup.name) continue;
    r.track = ReflectorTrack(setup, Seconds());
    r.position = setup.start;
    r.present = true;
    return;
  }
  Reflector r;
  r.name = setup.name;
  r.track = ReflectorTrack(setup, Seconds());
  r.position = setup.start;
  m_reflectors.push_back(r);
}

bool Instrument::SetBlocked(const std::string& name, bool blocked) {
  bool found = false;
  for (Reflector& r : m_reflectors) {
    // The name "*" matches every reflector, the nest included.
    if (name == "*" || r.name == name) {
      r.blocked = blocked;
      found = true;
    }
  }
  return found;
}

bool Instrument::ReflectorPosition(const std::string& name, Vec3* p) const {
  for (const Reflector& r : m_reflectors) {
    if (r.name == name) {
      *p = r.position;
      return true;
    }
  }
  return false;
}

void Instrument::SetStatusFault(int bit, bool on) {
  // Only bits 2 and 3 are kept; any other bit is ignored.
  if (bit == 2) m_fault[0] = on;
  if (bit == 3) m_fault[1] = on;
}

// The button reads as held from now until the given number of seconds later.
void Instrument::PressTrigger(double seconds) { m_buttonUntil = Seconds() + seconds; }

void Instrument::SetTilt(double x, double y) {
  m_scene.tiltArcsec[0] = x;
  m_scene.tiltArcsec[1] = y;
}

void Instrument::SetAir(double temperature, double pressure, double humidity) {
  m_scene.airTemperatureC = temperature;
  m_scene.airPressureMmHg = pressure;
  m_scene.humidityPercent = humidity;
  // The nest's support expands with the air temperature.
  ReflectorSetup nest;
  nest.name = "nest";
  nest.start = m_truth.NestPosition(temperature);
  // Relies on Load having put the nest at index 0; its path restarts now at the new position.
  m_reflectors[0].track = ReflectorTrack(nest, Seconds());
}

}  // namespace kav::sim
