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
  ~CSComm();
  CSComm& operator=(const CSComm& other);

  bool InitPort(char* name, bool defaults, _DCB* settings, int* err);
  bool WriteABuffer(char* data, unsigned long length, int* err);

 private:
  void* m_hPort;
};
