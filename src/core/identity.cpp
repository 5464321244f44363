// Identity and version getters, link-quality pass-throughs and the controller switches.

#include <cstdio>
#include <cstring>

#include "core/error_table.h"
#include "core/errors.h"
#include "core/tracker_lock.h"
#include "kavtracker/tracker2.h"

namespace {

// Caller buffers hold at least this many characters; the longest text produced is 30.
constexpr std::size_t kTextBuffer = 32;
// Returned by the getters when the state is not 1, or for some getters not 3, so the caller's
// buffer always gets some text.
constexpr char kNoInformation[] = "No Information";

// snprintf writes at most kTextBuffer characters including the terminating zero, so a longer text
// such as a long device name is cut to 31 characters. A null out writes nothing.
void CopyText(char* out, const char* text) {
  if (out) std::snprintf(out, kTextBuffer, "%s", text);
}

void CopyNumber(char* out, unsigned long value) {
  if (out) std::snprintf(out, kTextBuffer, "%lu", value);
}

}  // namespace

void CTracker2::getTrackerKavObject(char* out) { CopyText(out, "PX-Tracker"); }

void CTracker2::getTrackerKavRevision(char* out) { CopyText(out, "V5.3.1.1[KAV]"); }

void CTracker2::getTrackerKavRelease(char* out) { CopyText(out, "6/27/2008"); }

// In state 1 with a controller, the text is built from the firmware revision: major 4 and minor
// 215 give "Ver 4.215[F/W]". State 3 gives the device name, and any other state gives the
// no-information text.
void CTracker2::getControlVersion(char* out) {
  if (m_systemState == 1 && m_pTracker) {
    unsigned long major = 0;
    unsigned long minor = 0;
    m_pTracker->TckGetMajorRevision(&major);
    m_pTracker->TckGetMinorRevision(&minor);
    if (out) std::snprintf(out, kTextBuffer, "Ver %lu.%lu[F/W]", major, minor);
  } else if (m_systemState == 3) {
    CopyText(out, m_deviceName);
  } else {
    CopyText(out, kNoInformation);
  }
}

void CTracker2::getModelNumber(unsigned int* out) {
  if (out) *out = m_modelNumber;
}

void CTracker2::getDevNumber(char* out) {
  if (m_systemState != 1) {
    CopyText(out, kNoInformation);
    return;
  }
  // Only models 330 and 340 get a suffix. With device name X, model 330 gives "X (QX)", and any
  // other model except 340 gives X alone.
  const char* suffix = m_modelNumber == 330 ? "(QX)" : m_modelNumber == 340 ? "(QTM)" : nullptr;
  if (!suffix) {
    CopyText(out, m_deviceName);
  } else if (out) {
    std::snprintf(out, kTextBuffer, "%s %s", m_deviceName, suffix);
  }
}

void CTracker2::setModelNumber(unsigned int model) {
  if (m_systemState == 1 && m_pTracker) m_pTracker->TckSetModelNumber(model);
}

void CTracker2::getSerialNumber(char* out) {
  if (m_systemState == 1 && m_pTracker) {
    unsigned long serial = 0;
    m_pTracker->TckGetSerialNumber(&serial);
    // When the controller reports serial 0, the getter falls back to the serial text that the
    // parameter load copies from the file.
    if (serial != 0) {
      CopyNumber(out, serial);
    } else {
      CopyText(out, m_serialText);
    }
  } else if (m_systemState == 3) {
    CopyText(out, m_serialText);
  } else {
    CopyText(out, kNoInformation);
  }
}

void CTracker2::getRemoteTriggerID(char* out) {
  if (m_systemState == 1 && m_pTracker) {
    unsigned long id = 0;
    m_pTracker->TckGetRemoteID(&id);
    CopyNumber(out, id);
  } else {
    CopyText(out, kNoInformation);
  }
}

bool CTracker2::setRemoteTriggerID(int id, int* err) {
  if (m_systemState != 1 || !m_pTracker) {
    kav::SetError(err, kav::kErrNotInitialized);
    return false;
  }
  // A negative id becomes unsigned long by wrapping, so -1 reaches the controller as the largest
  // unsigned long value.
  m_pTracker->SetTckRemoteID(static_cast<unsigned long>(id));
  return true;
}

char* CTracker2::errorMsg(int n) { return const_cast<char*>(kav::ErrorText(n)); }

bool CTracker2::SetModel(unsigned long model) { return m_pTracker && m_pTracker->TckSetModelNumber(model) != 0; }

unsigned long CTracker2::GetTckSN() {
  kav::TrackerLock lock(m_cs);
  return m_trackerSN;
}

unsigned long CTracker2::GetTgSN() {
  kav::TrackerLock lock(m_cs);
  return m_targetSN;
}

void* CTracker2::GetTck() { return m_pTracker; }

long CTracker2::GetErrNum() { return m_pTracker ? m_pTracker->GetCrcErrNum() : 0; }

// The CRC table is built only after the controller accepts CRC on, so a refusal leaves the table
// untouched.
bool CTracker2::SetCRCOn() {
  if (!m_pTracker || m_pTracker->Set_CRC_On() == 0) return false;
  m_pTracker->init_crc_table();
  return true;
}

bool CTracker2::SetCRCOff() { return m_pTracker && m_pTracker->Set_CRC_Off() != 0; }

bool CTracker2::ReadbkPID(int axis, float* out) {
  PIDBLK block{};
  if (!m_pTracker || !m_pTracker->ReadbackPID(axis, block)) return false;
  // The whole gain array is copied, so out must hold sizeof block.gain bytes. A null out still
  // reports success.
  if (out) std::memcpy(out, block.gain, sizeof block.gain);
  return true;
}

bool CTracker2::ResumeDataTransfer() { return m_pTracker && m_pTracker->StartRTDataTransmission() != 0; }

void CTracker2::GimbalSW(bool on) {
  kav::TrackerLock lock(m_cs);
  m_gimbalSwitch = on ? 1 : 0;
}

bool CTracker2::OnCommand(unsigned long code) {
  constexpr unsigned long kAdmCompensationOn = 1;
  // Any code other than 1 returns false without calling the controller and leaves m_commandMask as
  // it was.
  if (code != kAdmCompensationOn || !m_pTracker || m_pTracker->SetAdmCompOn() == 0) return false;
  m_commandMask = 1;
  return true;
}

bool CTracker2::OffCommand(unsigned long code) {
  constexpr unsigned long kAdmCompensationOff = 0xFFFE;
  if (code != kAdmCompensationOff || !m_pTracker || m_pTracker->SetAdmCompOff() == 0) return false;
  m_commandMask = 0;
  return true;
}

bool CTracker2::ADMTrackerAvailability() {
  kav::TrackerLock lock(m_cs);
  if (m_systemState == 1 && m_pTracker) {
    constexpr unsigned long kFirstAdmMajorRevision = 4;
    constexpr unsigned long kStatusWordMinorRevision = 43;
    constexpr unsigned long kFastFilterMinorRevision = 215;
    unsigned long major = 0;
    unsigned long minor = 0;
    m_pTracker->TckGetMajorRevision(&major);
    // Firmware below major revision 4 has no ADM. The model is set to 310, and minor 43 or higher
    // sets both flags to 1. From major 4 on, minor 216 gives filter factor 40, and minor 215 or
    // lower gives 80.
    if (major < kFirstAdmMajorRevision) {
      m_admAvailable = 0;
      m_pTracker->TckGetMinorRevision(&minor);
      setModelNumber(310);
      const bool statusWord = minor >= kStatusWordMinorRevision;
      m_fwFeatureFlag = statusWord ? 1 : 0;
      m_statusChannel = statusWord ? 1 : 0;
    } else {
      m_pTracker->SetADMFlag();
      m_admAvailable = 1;
      m_pTracker->TckGetMinorRevision(&minor);
      m_filterFactorNormal = minor > kFastFilterMinorRevision ? 40.0f : 80.0f;
      m_filterFactor = m_filterFactorNormal;
    }
  }
  // This is set whatever the state. Outside state 1, the result is the value m_admAvailable
  // already held.
  m_admThermalModel = 1;
  return m_admAvailable != 0;
}
