/*
 * Opens serial devices, either by an absolute path or by a COMn name mapped to /dev/ttyS(n-1). It
 * takes an exclusive flock on each device and converts SerialSettings to and from termios. As with
 * sockets, handles are descriptors plus one. Baud rates come only from the kRates table and data
 * bits run from 5 to 8. Parity is encoded as 0 none, 1 odd, 2 even, and stopBits as 0 for one stop
 * bit or 2 for two.
 */
#include "platform/terminal.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>

namespace plat {
namespace {

// Handles are descriptors plus one, so that descriptor 0 is still a valid port.
int Descriptor(TerminalHandle terminal) { return static_cast<int>(terminal - 1); }
// A failed ::open or dup gives a negative descriptor, which maps to kNoTerminal.
TerminalHandle Handle(int descriptor) {
  return descriptor >= 0 ? static_cast<TerminalHandle>(descriptor) + 1 : kNoTerminal;
}
bool Valid(TerminalHandle terminal) { return terminal > kNoTerminal && terminal - 1 <= INT_MAX; }

// Pairs a numeric baud rate with its termios speed constant; kRates lists the only rates accepted
// in either direction.
struct Rate {
  std::uint32_t baud;
  speed_t speed;
};
constexpr Rate kRates[] = {{110, B110},       {300, B300},       {600, B600},       {1200, B1200},    {2400, B2400},
                           {4800, B4800},     {9600, B9600},     {19200, B19200},   {38400, B38400},  {57600, B57600},
                           {115200, B115200}, {230400, B230400}, {460800, B460800}, {921600, B921600}};

// A rate missing from the table, such as 14400, returns false, so SetTerminalSettings refuses it.
bool SpeedOf(std::uint32_t baud, speed_t* speed) {
  for (const Rate& r : kRates) {
    if (r.baud == baud) {
      *speed = r.speed;
      return true;
    }
  }
  return false;
}

// Returns 0 for any speed not in the table, for example B0.
std::uint32_t BaudOf(speed_t speed) {
  for (const Rate& r : kRates) {
    if (r.speed == speed) return r.baud;
  }
  return 0;
}

// Data bits 5 to 8.
constexpr tcflag_t kSizeFlags[] = {CS5, CS6, CS7, CS8};
constexpr std::uint8_t kFewestBits = 5;

// Example: 7 gives index 2 and CS7; 4 and 9 are refused.
bool SizeFlag(std::uint8_t bits, tcflag_t* flag) {
  if (bits < kFewestBits || bits >= kFewestBits + 4) return false;
  *flag = kSizeFlags[bits - kFewestBits];
  return true;
}

// Falls back to 8 when no CS5 to CS8 value matches the CSIZE bits.
std::uint8_t SizeOf(tcflag_t cflag) {
  for (std::uint8_t i = 0; i < 4; ++i) {
    if ((cflag & CSIZE) == kSizeFlags[i]) return static_cast<std::uint8_t>(kFewestBits + i);
  }
  return 8;
}

// "COMn" or "\\.\COMn" with n >= 1: the number, else 0.
unsigned long ComNumber(const char* name) {
  // Skips the "\\.\" prefix, then requires COM in any letter case plus at least one more
  // character.
  if (std::strncmp(name, "\\\\.\\", 4) == 0) name += 4;
  if (std::strlen(name) < 4 || std::toupper(static_cast<unsigned char>(name[0])) != 'C' ||
      std::toupper(static_cast<unsigned char>(name[1])) != 'O' ||
      std::toupper(static_cast<unsigned char>(name[2])) != 'M') {
    return 0;
  }
  unsigned long n = 0;
  // Only digits are accepted, and the n > 9999 test before each multiply caps the number at five
  // digits, so n cannot overflow. "COM12" gives 12, while "COM1x" and "COM0" give 0, which callers
  // treat as "not a COM name".
  for (const char* c = name + 3; *c; ++c) {
    if (!std::isdigit(static_cast<unsigned char>(*c)) || n > 9999) return 0;
    n = n * 10 + static_cast<unsigned long>(*c - '0');
  }
  return n;
}

}  // namespace

// Example: "COM1" becomes "/dev/ttyS0". A name that is neither absolute nor COMn leaves length at
// -1. A result longer than size - 1 is reported as truncated: path is emptied and the call returns
// false.
bool TerminalPath(const char* name, char* path, std::size_t size) {
  if (!name || !path || size == 0) return false;
  int length = -1;
  if (name[0] == '/') {
    length = std::snprintf(path, size, "%s", name);
  } else if (const unsigned long n = ComNumber(name)) {
    length = std::snprintf(path, size, "/dev/ttyS%lu", n - 1);
  }
  if (length < 0 || static_cast<std::size_t>(length) >= size) {
    path[0] = '\0';
    return false;
  }
  return true;
}

// A mapped path of 256 characters or more, terminator included, is refused.
TerminalHandle OpenTerminal(const char* name) {
  char path[256];
  if (!TerminalPath(name, path, sizeof path)) return kNoTerminal;
  // Non-blocking only while opening, so that a line without carrier does not hold the open.
  const int descriptor = ::open(path, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (descriptor < 0) return kNoTerminal;
  // The flags are read here so that, once isatty and the lock succeed, only O_NONBLOCK is cleared
  // and later reads and writes block. Any failed step closes the descriptor, which also drops the
  // lock.
  const int flags = ::fcntl(descriptor, F_GETFL);
  // Exclusive use: a second writer (another port object, another program that locks the device as
  // serial tools do) is refused instead of interleaving its lines with ours. Readers that take no
  // lock may still open the device. The lock goes with the last descriptor of this open.
  if (!::isatty(descriptor) || flags < 0 || ::flock(descriptor, LOCK_EX | LOCK_NB) != 0 ||
      ::fcntl(descriptor, F_SETFL, flags & ~O_NONBLOCK) != 0) {
    ::close(descriptor);
    return kNoTerminal;
  }
  return Handle(descriptor);
}

// The duplicate shares the open file and its flock, so the lock lasts until both handles are
// closed.
TerminalHandle DuplicateTerminal(TerminalHandle terminal) {
  return Valid(terminal) ? Handle(::fcntl(Descriptor(terminal), F_DUPFD_CLOEXEC, 0)) : kNoTerminal;
}

void CloseTerminal(TerminalHandle terminal) {
  if (Valid(terminal)) ::close(Descriptor(terminal));
}

// Reads only the output speed. Parity is reported as 1 for PARENB|PARODD, 2 for PARENB alone, and
// 0 otherwise.
bool GetTerminalSettings(TerminalHandle terminal, SerialSettings* settings) {
  termios t{};
  if (!Valid(terminal) || !settings || ::tcgetattr(Descriptor(terminal), &t) != 0) return false;
  SerialSettings s;
  s.baudRate = BaudOf(::cfgetospeed(&t));
  s.byteSize = SizeOf(t.c_cflag);
  s.parity = (t.c_cflag & PARENB) ? ((t.c_cflag & PARODD) ? 1 : 2) : 0;
  s.stopBits = (t.c_cflag & CSTOPB) ? 2 : 0;
  s.parityCheck = (t.c_iflag & INPCK) != 0;
  s.ctsFlow = (t.c_cflag & CRTSCTS) != 0;
  s.xonOut = (t.c_iflag & IXON) != 0;
  s.xonIn = (t.c_iflag & IXOFF) != 0;
  s.xonChar = static_cast<char>(t.c_cc[VSTART]);
  s.xoffChar = static_cast<char>(t.c_cc[VSTOP]);
  *settings = s;
  return true;
}

bool SetTerminalSettings(TerminalHandle terminal, const SerialSettings& s) {
  termios t{};
  speed_t speed;
  tcflag_t size;
  // Every field is checked before the device is read or changed, so a refused request leaves the
  // port untouched.
  if (!Valid(terminal) || !SpeedOf(s.baudRate, &speed) || !SizeFlag(s.byteSize, &size) || s.parity > 2 ||
      (s.stopBits != 0 && s.stopBits != 2) || ::tcgetattr(Descriptor(terminal), &t) != 0) {
    return false;
  }
  ::cfmakeraw(&t);
  t.c_cflag &= ~(CSIZE | PARENB | PARODD | CSTOPB | CRTSCTS);
  // CLOCAL ignores the modem control lines and CREAD turns on the receiver.
  t.c_cflag |= size | CLOCAL | CREAD;
  if (s.parity != 0) t.c_cflag |= PARENB | (s.parity == 1 ? PARODD : 0);
  if (s.stopBits == 2) t.c_cflag |= CSTOPB;
  if (s.ctsFlow) t.c_cflag |= CRTSCTS;
  t.c_iflag &= ~(INPCK | IXON | IXOFF);
  if (s.parityCheck) t.c_iflag |= INPCK;
  if (s.xonOut) t.c_iflag |= IXON;
  if (s.xonIn) t.c_iflag |= IXOFF;
  t.c_cc[VSTART] = static_cast<cc_t>(s.xonChar);
  t.c_cc[VSTOP] = static_cast<cc_t>(s.xoffChar);
  // Input and output use the same speed.
  if (::cfsetispeed(&t, speed) != 0 || ::cfsetospeed(&t, speed) != 0) return false;
  // TCSANOW applies the settings at once, without waiting for queued output to drain.
  return ::tcsetattr(Descriptor(terminal), TCSANOW, &t) == 0;
}

bool RaiseDtr(TerminalHandle terminal) {
  if (!Valid(terminal)) return false;
  const int line = TIOCM_DTR;
  if (::ioctl(Descriptor(terminal), TIOCMBIS, &line) == 0) return true;
  // A device without modem lines, which fails with ENOTTY or EINVAL, still counts as success.
  return errno == ENOTTY || errno == EINVAL;
}

// Keeps writing until every byte is out. Example: 100 bytes written as 60, then 40. A write
// returning 0 is treated as failure, so the loop cannot spin.
bool WriteTerminal(TerminalHandle terminal, const void* data, std::size_t size) {
  if (!Valid(terminal) || (!data && size > 0)) return false;
  const char* next = static_cast<const char*>(data);
  while (size > 0) {
    const ssize_t written = ::write(Descriptor(terminal), next, size);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    next += written;
    size -= static_cast<std::size_t>(written);
  }
  return true;
}

}  // namespace plat
