#pragma once
// CSComm: the serial output port on which the tracker writes latched measurements as text.

#include <cstdint>

#include "kavtracker/export.h"

// Serial line settings.
struct _DCB {
  std::uint32_t BaudRate;
  std::uint8_t ByteSize;
  std::uint8_t Parity;    // 0 none, 1 odd, 2 even
  std::uint8_t StopBits;  // 0 one, 1 one and a half, 2 two
  bool fBinary;
  bool fParity;
  bool fAbortOnError;
  bool fOutxCtsFlow;
  bool fOutxDsrFlow;
  std::uint8_t fDtrControl;
  bool fDsrSensitivity;
  bool fTXContinueOnXoff;
  bool fOutX;
  bool fInX;
  std::uint8_t fRtsControl;
  bool fErrorChar;
  bool fNull;
  std::uint16_t XonLim;
  std::uint16_t XoffLim;
  char XonChar;
  char XoffChar;
  char ErrorChar;
  char EofChar;
  char EvtChar;
};

class KAV_EXPORT CSComm {
 public:
  CSComm();
  // A copy holds a handle of its own to the same port, so that each closes only its own.
  CSComm(const CSComm& other);
  ~CSComm();
  CSComm& operator=(const CSComm& other);

  // Opens the port ("COMn" or the path of a terminal device) and either applies the default line
  // settings (defaults true) or the caller's. Error 49 when it cannot be opened or set up; a port
  // opened before is closed first.
  bool InitPort(char* name, bool defaults, _DCB* settings, int* err);
  // Raises DTR and writes every byte. Error 50 when that fails.
  bool WriteABuffer(char* data, unsigned long length, int* err);

 private:
  void* m_hPort;
};
