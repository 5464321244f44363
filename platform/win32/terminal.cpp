#include "platform/terminal.h"

#include <windows.h>

#include <cctype>
#include <cstdio>
#include <cstring>

namespace plat {

namespace {

HANDLE Native(TerminalHandle terminal) { return reinterpret_cast<HANDLE>(terminal); }  // NOLINT: a handle value
bool Valid(TerminalHandle terminal) {
  return terminal != kNoTerminal && Native(terminal) != INVALID_HANDLE_VALUE;
}

// "COMn" or "\\.\COMn" with n >= 1: the number, else 0.
unsigned long ComNumber(const char* name) {
  if (std::strncmp(name, "\\\\.\\", 4) == 0) name += 4;
  if (std::strlen(name) < 4 || std::toupper(static_cast<unsigned char>(name[0])) != 'C' ||
      std::toupper(static_cast<unsigned char>(name[1])) != 'O' ||
      std::toupper(static_cast<unsigned char>(name[2])) != 'M') {
    return 0;
  }
  unsigned long n = 0;
  for (const char* c = name + 3; *c; ++c) {
    if (!std::isdigit(static_cast<unsigned char>(*c)) || n > 9999) return 0;
    n = n * 10 + static_cast<unsigned long>(*c - '0');
  }
  return n;
}

// Parity and stop bits in the DCB's terms and back.
constexpr BYTE kParities[] = {NOPARITY, ODDPARITY, EVENPARITY};

}  // namespace

// On Windows a port is a COM port, always opened through the device namespace ("\\.\COMn"), which
// also reaches ports above COM9. Other names are refused.
bool TerminalPath(const char* name, char* path, std::size_t size) {
  if (!name || !path || size == 0) return false;
  int length = -1;
  if (const unsigned long n = ComNumber(name)) length = std::snprintf(path, size, "\\\\.\\COM%lu", n);
  if (length < 0 || static_cast<std::size_t>(length) >= size) {
    path[0] = '\0';
    return false;
  }
  return true;
}

TerminalHandle OpenTerminal(const char* name) {
  char path[64];
  if (!TerminalPath(name, path, sizeof path)) return kNoTerminal;
  // No sharing: a COM port has one user at a time, and a second open is refused by the system.
  const HANDLE port = ::CreateFileA(path, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  if (port == INVALID_HANDLE_VALUE) return kNoTerminal;
  DCB dcb{};
  dcb.DCBlength = sizeof dcb;
  if (::GetFileType(port) != FILE_TYPE_CHAR || !::GetCommState(port, &dcb)) {
    ::CloseHandle(port);
    return kNoTerminal;
  }
  // Writes wait as long as the line needs; reads return what has arrived.
  COMMTIMEOUTS timeouts{};
  timeouts.ReadIntervalTimeout = MAXDWORD;
  ::SetCommTimeouts(port, &timeouts);
  return reinterpret_cast<TerminalHandle>(port);
}

TerminalHandle DuplicateTerminal(TerminalHandle terminal) {
  if (!Valid(terminal)) return kNoTerminal;
  HANDLE copy = nullptr;
  const HANDLE self = ::GetCurrentProcess();
  if (!::DuplicateHandle(self, Native(terminal), self, &copy, 0, FALSE, DUPLICATE_SAME_ACCESS)) return kNoTerminal;
  return reinterpret_cast<TerminalHandle>(copy);
}

void CloseTerminal(TerminalHandle terminal) {
  if (Valid(terminal)) ::CloseHandle(Native(terminal));
}

bool GetTerminalSettings(TerminalHandle terminal, SerialSettings* settings) {
  if (!Valid(terminal) || !settings) return false;
  DCB dcb{};
  dcb.DCBlength = sizeof dcb;
  if (!::GetCommState(Native(terminal), &dcb)) return false;
  SerialSettings s;
  s.baudRate = dcb.BaudRate;
  s.byteSize = dcb.ByteSize;
  s.parity = dcb.Parity == ODDPARITY ? 1 : dcb.Parity == EVENPARITY ? 2 : 0;
  s.stopBits = dcb.StopBits == TWOSTOPBITS ? 2 : 0;
  s.parityCheck = dcb.fParity != 0;
  s.ctsFlow = dcb.fOutxCtsFlow != 0;
  s.xonOut = dcb.fOutX != 0;
  s.xonIn = dcb.fInX != 0;
  s.xonChar = dcb.XonChar;
  s.xoffChar = dcb.XoffChar;
  *settings = s;
  return true;
}

bool SetTerminalSettings(TerminalHandle terminal, const SerialSettings& settings) {
  if (!Valid(terminal)) return false;
  if (settings.byteSize < 5 || settings.byteSize > 8 || settings.parity > 2 ||
      (settings.stopBits != 0 && settings.stopBits != 2) || settings.baudRate == 0) {
    return false;
  }
  DCB dcb{};
  dcb.DCBlength = sizeof dcb;
  if (!::GetCommState(Native(terminal), &dcb)) return false;
  dcb.BaudRate = settings.baudRate;
  dcb.ByteSize = settings.byteSize;
  dcb.Parity = kParities[settings.parity];
  dcb.StopBits = settings.stopBits == 2 ? TWOSTOPBITS : ONESTOPBIT;
  dcb.fBinary = TRUE;  // raw: Windows knows no other mode
  dcb.fParity = settings.parityCheck ? TRUE : FALSE;
  dcb.fOutxCtsFlow = settings.ctsFlow ? TRUE : FALSE;
  dcb.fRtsControl = settings.ctsFlow ? RTS_CONTROL_HANDSHAKE : RTS_CONTROL_ENABLE;
  dcb.fOutxDsrFlow = FALSE;
  dcb.fDsrSensitivity = FALSE;
  dcb.fOutX = settings.xonOut ? TRUE : FALSE;
  dcb.fInX = settings.xonIn ? TRUE : FALSE;
  dcb.XonChar = settings.xonChar;
  dcb.XoffChar = settings.xoffChar;
  if (dcb.XonChar == dcb.XoffChar) {
    // The driver refuses equal characters even when no XON/XOFF flow control uses them.
    if (settings.xonOut || settings.xonIn) return false;
    dcb.XonChar = 0x11;
    dcb.XoffChar = 0x13;
  }
  dcb.fNull = FALSE;
  dcb.fAbortOnError = FALSE;
  // The driver refuses a rate or format the port cannot hold, and then keeps its settings.
  return ::SetCommState(Native(terminal), &dcb) != 0;
}

bool RaiseDtr(TerminalHandle terminal) {
  if (!Valid(terminal)) return false;
  if (::EscapeCommFunction(Native(terminal), SETDTR)) return true;
  // A port without modem lines (a virtual port) has nothing to raise.
  const DWORD error = ::GetLastError();
  return error == ERROR_NOT_SUPPORTED || error == ERROR_INVALID_FUNCTION;
}

bool WriteTerminal(TerminalHandle terminal, const void* data, std::size_t size) {
  if (!Valid(terminal) || (!data && size > 0)) return false;
  const char* next = static_cast<const char*>(data);
  while (size > 0) {
    const DWORD part = size > 0x10000u ? 0x10000u : static_cast<DWORD>(size);
    DWORD written = 0;
    if (!::WriteFile(Native(terminal), next, part, &written, nullptr) || written == 0) return false;
    next += written;
    size -= written;
  }
  return true;
}

}  // namespace plat
