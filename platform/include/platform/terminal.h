#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/export.h"

namespace plat {

// Serial ports as terminals.
//
// A port is named either "COMn" (n from 1, in any letter case, optionally written "\\.\COMn"),
// which stands for the n-th serial device of the machine (/dev/ttyS<n-1>), or by the absolute path
// of a terminal device (a USB adapter, a pseudo-terminal). Only existing terminal devices open.
// A port is an opaque handle; 0 means "no port".
using TerminalHandle = std::intptr_t;
constexpr TerminalHandle kNoTerminal = 0;

// Line settings that a terminal can hold. Parity: 0 none, 1 odd, 2 even. Stop bits: 0 one, 2 two.
struct SerialSettings {
  std::uint32_t baudRate = 9600;
  std::uint8_t byteSize = 8;
  std::uint8_t parity = 0;
  std::uint8_t stopBits = 0;
  bool parityCheck = false;  // check the parity of received bytes
  bool ctsFlow = false;      // hardware (RTS/CTS) flow control
  bool xonOut = false;       // output stops on XOFF
  bool xonIn = false;        // input sends XOFF/XON
  char xonChar = 0;
  char xoffChar = 0;
};

// The device path a port name stands for; false (and nothing written) for a name that is neither
// form or a path that does not fit.
PLAT_API bool TerminalPath(const char* name, char* path, std::size_t size);

// Opens the named port for reading and writing (never as the controlling terminal, without waiting
// for a carrier) and takes exclusive use of it (an advisory lock on the device, which serial tools
// honour; readers that take no lock may still open it). kNoTerminal when it does not exist, is not
// a terminal or is held by another open. A duplicate shares the hold; it ends with the last one.
PLAT_API TerminalHandle OpenTerminal(const char* name);
// A second handle to the same port, closed on its own.
PLAT_API TerminalHandle DuplicateTerminal(TerminalHandle terminal);
PLAT_API void CloseTerminal(TerminalHandle terminal);

// Reads the line settings. Raw (binary) mode is always used, so the settings say nothing of it.
PLAT_API bool GetTerminalSettings(TerminalHandle terminal, SerialSettings* settings);
// Applies the settings in raw mode; false, changing nothing, for a rate, size, parity or stop-bit
// count the terminal cannot hold.
PLAT_API bool SetTerminalSettings(TerminalHandle terminal, const SerialSettings& settings);

// Raises the DTR line. A device without modem lines (a pseudo-terminal) has nothing to raise: true.
PLAT_API bool RaiseDtr(TerminalHandle terminal);

// Writes every byte, waiting as long as the line needs. False on failure.
PLAT_API bool WriteTerminal(TerminalHandle terminal, const void* data, std::size_t size);

}  // namespace plat
