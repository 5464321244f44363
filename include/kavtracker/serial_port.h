#pragma once
/// \file
/// CSComm: the serial output port on which the tracker writes latched measurements as text.

#include <cstdint>

#include "kavtracker/export.h"

#if defined(_WIN32)
/// Serial line settings, used when CTracker2::InitPort() is not asked for the defaults: on Windows
/// the system's own DCB, which a host that fills one takes from <windows.h>.
struct _DCB;
#else
/// Serial line settings, used when CTracker2::InitPort() is not asked for the defaults. The fields
/// and their values are those of the Windows DCB.
struct _DCB {
  std::uint32_t BaudRate;  ///< bits per second
  std::uint8_t ByteSize;  ///< data bits, 5..8
  std::uint8_t Parity;    ///< 0 none, 1 odd, 2 even
  std::uint8_t StopBits;  ///< 0 one, 1 one and a half, 2 two
  bool fBinary;  ///< binary mode (always true)
  bool fParity;  ///< check parity on input
  bool fAbortOnError;  ///< stop reading and writing on an error
  bool fOutxCtsFlow;  ///< CTS output flow control
  bool fOutxDsrFlow;  ///< DSR output flow control
  std::uint8_t fDtrControl;  ///< DTR: 0 off, 1 on, 2 handshake
  bool fDsrSensitivity;  ///< ignore input while DSR is low
  bool fTXContinueOnXoff;  ///< keep sending after XOFF was sent
  bool fOutX;  ///< XON/XOFF output flow control
  bool fInX;  ///< XON/XOFF input flow control
  std::uint8_t fRtsControl;  ///< RTS: 0 off, 1 on, 2 handshake, 3 toggle
  bool fErrorChar;  ///< replace bytes with parity errors by ErrorChar
  bool fNull;  ///< discard null bytes
  std::uint16_t XonLim;  ///< input bytes left when XON is sent
  std::uint16_t XoffLim;  ///< free input space when XOFF is sent
  char XonChar;  ///< XON character
  char XoffChar;  ///< XOFF character
  char ErrorChar;  ///< replacement for bytes with parity errors
  char EofChar;  ///< end-of-input character
  char EvtChar;  ///< event character
};
#endif

/// The serial output port on which the tracker writes latched measurements as text lines.
class KAV_EXPORT CSComm {
 public:
  /// A closed port.
  CSComm();
  /// A copy holds a handle of its own to the same port, so that each closes only its own.
  /// \param other the port copied.
  CSComm(const CSComm& other);
  /// Closes the port.
  ~CSComm();
  /// Closes this port and takes a handle of its own to \p other's port.
  /// \param other the port copied. \return this port.
  CSComm& operator=(const CSComm& other);

  /// Opens the port and either applies the default line settings or the caller's; a port opened
  /// before is closed first. Blocking.
  /// \param name "COMn" or the path of a terminal device. \param defaults true: default settings.
  /// \param settings line settings used when \p defaults is false.
  /// \param[out] err 49 when the port cannot be opened or set up. \return true when open.
  bool InitPort(char* name, bool defaults, _DCB* settings, int* err);
  /// Raises DTR and writes every byte. Blocking until written.
  /// \param data bytes to write. \param length their count.
  /// \param[out] err 50 when the write fails. \return true when written.
  bool WriteABuffer(char* data, unsigned long length, int* err);

 private:
  void* m_hPort;
};
