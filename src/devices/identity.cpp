// Identity and bookkeeping objects: controller identity, tick counter, operating mode, lamp, beeper.

#include <cstdint>

#include "kavtracker/devices.h"
#include "out_param.h"

using kav::devices::Store;
using kav::devices::ToLong32;
using kav::devices::ToULong32;

// ---------------------------------------------------------------------------------------------
// SENSORID

SENSORID::SENSORID()
    : m_manufacturersId(0),
      m_modelNumber(0),
      m_majorRevision(0),
      m_minorRevision(0),
      m_serialNumber(0),
      m_remoteId(0),
      m_tgSerialNumber(0) {}
// Copies take all seven identifiers member-wise.
SENSORID::SENSORID(const SENSORID& other) = default;
SENSORID& SENSORID::operator=(const SENSORID& other) = default;
SENSORID::~SENSORID() = default;

// Ignores info and reports success without filling anything in.
int SENSORID::ObjectID(OBJECT_VERSIONINFO* /*info*/) { return 1; }

// Each getter returns 0 and writes nothing for a null pointer; otherwise it widens the 32-bit
// field into the caller's unsigned long and returns 1.
int SENSORID::GetManufacturersId(unsigned long* id) { return Store(id, m_manufacturersId); }
int SENSORID::GetModelNumber(unsigned long* model) { return Store(model, m_modelNumber); }
int SENSORID::GetMajorRevision(unsigned long* revision) { return Store(revision, m_majorRevision); }
int SENSORID::GetMinorRevision(unsigned long* revision) { return Store(revision, m_minorRevision); }
int SENSORID::GetSerialNumber(unsigned long* serial) { return Store(serial, m_serialNumber); }
int SENSORID::GetRemoteID(unsigned long* id) { return Store(id, m_remoteId); }
int SENSORID::GetTgSerialNumber(unsigned long* serial) { return Store(serial, m_tgSerialNumber); }

// Each setter keeps only the low 32 bits, so on a 64-bit long 0x100000007 is stored and later read
// back as 7.
int SENSORID::SetManufacturersId(unsigned long id) {
  m_manufacturersId = ToULong32(id);
  return 1;
}

int SENSORID::SetModelNumber(unsigned long model) {
  m_modelNumber = ToULong32(model);
  return 1;
}

int SENSORID::SetMajorRevision(unsigned long revision) {
  m_majorRevision = ToULong32(revision);
  return 1;
}

int SENSORID::SetMinorRevision(unsigned long revision) {
  m_minorRevision = ToULong32(revision);
  return 1;
}

int SENSORID::SetSerialNumber(unsigned long serial) {
  m_serialNumber = ToULong32(serial);
  return 1;
}

int SENSORID::SetRemoteID(unsigned long id) {
  m_remoteId = ToULong32(id);
  return 1;
}

int SENSORID::SetTgSerialNumber(unsigned long serial) {
  m_tgSerialNumber = ToULong32(serial);
  return 1;
}

// Acknowledges with 1 and changes no state.
int SENSORID::ParamReceiptAckldg() { return 1; }

// ---------------------------------------------------------------------------------------------
// TIMER

TIMER::TIMER() : m_time(0) {}
// TIMER keeps one signed 32-bit count; copies share no state.
TIMER::TIMER(const TIMER& other) = default;
TIMER& TIMER::operator=(const TIMER& other) = default;
TIMER::~TIMER() = default;

int TIMER::ObjectID(OBJECT_VERSIONINFO* /*info*/) { return 1; }

int TIMER::GetTime(long* time) { return Store(time, m_time); }

int TIMER::SetTime(long time) {
  // Truncated to 32 bits the same way as the identifiers.
  m_time = ToLong32(time);
  return 1;
}

// For example 2147483647 becomes -2147483648 instead of overflowing the signed type; the
// conversion back to int32_t is modular from C++20 on and implementation-defined before.
int TIMER::IncrementTime() {
  // Unsigned arithmetic: wraps instead of overflowing the signed counter.
  m_time = static_cast<std::int32_t>(static_cast<std::uint32_t>(m_time) + 1u);
  return 1;
}

int TIMER::ParamReceiptAckldg() { return 1; }

// ---------------------------------------------------------------------------------------------
// TCKMODE

TCKMODE::TCKMODE() : m_mode(0) {}
TCKMODE::TCKMODE(const TCKMODE& other) = default;
TCKMODE& TCKMODE::operator=(const TCKMODE& other) = default;
TCKMODE::~TCKMODE() = default;

int TCKMODE::ObjectID(OBJECT_VERSIONINFO* /*info*/) { return 1; }

// The stored mode is cast to TRACKEROPMODE on the way out; a null pointer gives 0.
int TCKMODE::GetMode(TRACKEROPMODE* mode) { return Store(mode, m_mode); }

// Any value is accepted; there is no check against the enumeration's members.
int TCKMODE::SetMode(TRACKEROPMODE mode) {
  m_mode = mode;
  return 1;
}

int TCKMODE::ParamReceiptAckldg() { return 1; }

// ---------------------------------------------------------------------------------------------
// LED_MANAGER

LED_MANAGER::LED_MANAGER() : m_status(2) {}
LED_MANAGER::LED_MANAGER(const LED_MANAGER& other) = default;
LED_MANAGER& LED_MANAGER::operator=(const LED_MANAGER& other) = default;
LED_MANAGER::~LED_MANAGER() = default;

// Because setStatus records nothing, this always reports the constructor's value or one taken by
// copy; a null pointer gives 0.
int LED_MANAGER::getStatus(LEDSTATUS* status) { return Store(status, m_status); }

// The request goes to the controller, which owns the lamp; the base records nothing.
int LED_MANAGER::setStatus(int /*status*/) { return 1; }

// ---------------------------------------------------------------------------------------------
// BEEP_MANAGER

BEEP_MANAGER::BEEP_MANAGER(std::int32_t frequencyHz, std::int32_t durationMs)
    : m_frequencyHz(frequencyHz), m_durationMs(durationMs) {}
BEEP_MANAGER::BEEP_MANAGER(const BEEP_MANAGER& other) = default;
BEEP_MANAGER& BEEP_MANAGER::operator=(const BEEP_MANAGER& other) = default;
BEEP_MANAGER::~BEEP_MANAGER() = default;

// Both pointers must be non-null; if either is null neither is written and 0 is returned.
int BEEP_MANAGER::Tone(std::int32_t* frequencyHz, std::int32_t* durationMs) {
  if (frequencyHz == nullptr || durationMs == nullptr) {
    return 0;
  }
  *frequencyHz = m_frequencyHz;
  *durationMs = m_durationMs;
  return 1;
}

// Stored as given, with no check of range, so zero or negative values pass through.
int BEEP_MANAGER::SetTone(std::int32_t frequencyHz, std::int32_t durationMs) {
  m_frequencyHz = frequencyHz;
  m_durationMs = durationMs;
  return 1;
}
