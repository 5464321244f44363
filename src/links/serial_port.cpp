// The serial output port.

#include "kavtracker/serial_port.h"

#if defined(_WIN32)
#  ifndef NOMINMAX
#    define NOMINMAX
#  endif
#  include <windows.h>  // _DCB is the system's DCB there
#endif

#include <cstdint>

#include "core/errors.h"
#include "platform/terminal.h"

namespace {

plat::TerminalHandle Terminal(void* handle) { return reinterpret_cast<plat::TerminalHandle>(handle); }
void* Handle(plat::TerminalHandle terminal) { return reinterpret_cast<void*>(terminal); }

// Line settings of the output port when the caller asks for the defaults. The error-character and
// null-stripping settings keep what the port had.
void ApplyOutputDefaults(_DCB* dcb) {
  dcb->BaudRate = 9600;
  dcb->ByteSize = 8;
  dcb->Parity = 0;
  dcb->StopBits = 0;
  dcb->fBinary = true;
  dcb->fParity = true;
  dcb->fAbortOnError = true;
  dcb->fOutxCtsFlow = false;
  dcb->fOutxDsrFlow = false;
  dcb->fDtrControl = 0;
  dcb->fDsrSensitivity = false;
  dcb->fTXContinueOnXoff = false;
  dcb->fOutX = false;
  dcb->fInX = false;
  dcb->fRtsControl = 0;
  dcb->XonLim = 0;
  dcb->XoffLim = 0;
  dcb->XonChar = 0;
  dcb->XoffChar = 0;
  dcb->ErrorChar = 0;
  dcb->EofChar = 0;
  dcb->EvtChar = 0;
}

constexpr std::uint8_t kRtsHandshake = 2;

// What a terminal can hold of the settings; the rest (DSR lines, queue limits, special characters
// other than XON and XOFF) has no counterpart there.
plat::SerialSettings ToTerminal(const _DCB& dcb) {
  plat::SerialSettings s;
  s.baudRate = dcb.BaudRate;
  s.byteSize = dcb.ByteSize;
  s.parity = dcb.Parity;
  s.stopBits = dcb.StopBits;
  s.parityCheck = dcb.fParity;
  s.ctsFlow = dcb.fOutxCtsFlow || dcb.fRtsControl == kRtsHandshake;
  s.xonOut = dcb.fOutX;
  s.xonIn = dcb.fInX;
  s.xonChar = dcb.XonChar;
  s.xoffChar = dcb.XoffChar;
  return s;
}

_DCB FromTerminal(const plat::SerialSettings& s) {
  _DCB dcb{};
  dcb.BaudRate = s.baudRate;
  dcb.ByteSize = s.byteSize;
  dcb.Parity = s.parity;
  dcb.StopBits = s.stopBits;
  dcb.fBinary = true;  // terminals are always used raw
  dcb.fParity = s.parityCheck;
  dcb.fOutxCtsFlow = s.ctsFlow;
  dcb.fRtsControl = s.ctsFlow ? kRtsHandshake : 0;
  dcb.fOutX = s.xonOut;
  dcb.fInX = s.xonIn;
  dcb.XonChar = s.xonChar;
  dcb.XoffChar = s.xoffChar;
  return dcb;
}

// Settings that do nothing on the line are not compared, since a driver may keep values of its own for
// them: the parity check without parity, and the XON and XOFF characters without XON/XOFF flow
// control (Windows' driver refuses two equal ones, which the defaults ask for).
bool SameSettings(const plat::SerialSettings& a, const plat::SerialSettings& b) {
  const bool parity = a.parity != 0;
  const bool xonXoff = a.xonOut || a.xonIn;
  return a.baudRate == b.baudRate && a.byteSize == b.byteSize && a.parity == b.parity && a.stopBits == b.stopBits &&
         (!parity || a.parityCheck == b.parityCheck) && a.ctsFlow == b.ctsFlow && a.xonOut == b.xonOut &&
         a.xonIn == b.xonIn && (!xonXoff || (a.xonChar == b.xonChar && a.xoffChar == b.xoffChar));
}

// A line may accept settings and keep only some of them (a terminal reports success when any
// change was made, and some devices always run eight bits without parity): the settings are read
// back and must be the ones asked for.
bool ApplySettings(plat::TerminalHandle terminal, const plat::SerialSettings& wanted) {
  plat::SerialSettings taken;
  return plat::SetTerminalSettings(terminal, wanted) && plat::GetTerminalSettings(terminal, &taken) &&
         SameSettings(taken, wanted);
}

bool ApplyDefaults(plat::TerminalHandle terminal) {
  plat::SerialSettings current;
  if (!plat::GetTerminalSettings(terminal, &current)) return false;
  _DCB dcb = FromTerminal(current);
  ApplyOutputDefaults(&dcb);
  return ApplySettings(terminal, ToTerminal(dcb));
}

}  // namespace

CSComm::CSComm() : m_hPort(nullptr) {}

CSComm::CSComm(const CSComm& other) : m_hPort(Handle(plat::DuplicateTerminal(Terminal(other.m_hPort)))) {}

CSComm::~CSComm() { plat::CloseTerminal(Terminal(m_hPort)); }

// Copying the bare handle would leave two objects closing one port; the copy takes its own.
CSComm& CSComm::operator=(const CSComm& other) {
  if (this == &other) return *this;
  plat::CloseTerminal(Terminal(m_hPort));
  m_hPort = Handle(plat::DuplicateTerminal(Terminal(other.m_hPort)));
  return *this;
}

bool CSComm::InitPort(char* name, bool defaults, _DCB* settings, int* err) {
  plat::CloseTerminal(Terminal(m_hPort));
  m_hPort = Handle(plat::OpenTerminal(name));
  if (!m_hPort) {
    kav::SetError(err, kav::kErrSerialInit);
    return false;
  }
  // A port whose settings cannot be applied stays open, as it was opened.
  const bool set = defaults ? ApplyDefaults(Terminal(m_hPort))
                            : settings && ApplySettings(Terminal(m_hPort), ToTerminal(*settings));
  if (!set) {
    kav::SetError(err, kav::kErrSerialInit);
    return false;
  }
  return true;
}

// A terminal write waits until the line has taken the bytes; there is no queue size to set.
bool CSComm::WriteABuffer(char* data, unsigned long length, int* err) {
  if (!plat::RaiseDtr(Terminal(m_hPort)) || !plat::WriteTerminal(Terminal(m_hPort), data, length)) {
    kav::SetError(err, kav::kErrSerialWrite);
    return false;
  }
  return true;
}
