#pragma once
// A pseudo-terminal for tests of the serial output port: the port opens the terminal side by its
// path, the test reads what was written from the other side.

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <string>

namespace linkstest {

class PseudoTerminal {
 public:
  PseudoTerminal() {
    m_master = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (m_master < 0 || ::grantpt(m_master) != 0 || ::unlockpt(m_master) != 0) return;
    const char* name = ::ptsname(m_master);
    if (name) m_path = name;
  }
  ~PseudoTerminal() {
    if (m_master >= 0) ::close(m_master);
  }
  PseudoTerminal(const PseudoTerminal&) = delete;
  PseudoTerminal& operator=(const PseudoTerminal&) = delete;

  bool ok() const { return m_master >= 0 && !m_path.empty(); }
  const std::string& path() const { return m_path; }
  char* name() { return &m_path[0]; }

  // The next `size` bytes written to the terminal (fewer only when they do not come within a
  // generous real-time limit: the terminal hands written bytes over asynchronously).
  std::string Read(std::size_t size) {
    std::string text;
    char chunk[256];
    pollfd p{m_master, POLLIN, 0};
    while (text.size() < size && ::poll(&p, 1, 5000) == 1 && (p.revents & POLLIN)) {
      const std::size_t want = size - text.size() < sizeof chunk ? size - text.size() : sizeof chunk;
      const ssize_t n = ::read(m_master, chunk, want);
      if (n <= 0) break;
      text.append(chunk, static_cast<std::size_t>(n));
    }
    return text;
  }

  // True when nothing further arrives within a short real-time wait.
  bool Quiet() {
    pollfd p{m_master, POLLIN, 0};
    return ::poll(&p, 1, 50) == 0;
  }

  // The line settings of the terminal side.
  bool Settings(termios* t) const {
    const int slave = ::open(m_path.c_str(), O_RDWR | O_NOCTTY);
    if (slave < 0) return false;
    const bool got = ::tcgetattr(slave, t) == 0;
    ::close(slave);
    return got;
  }

 private:
  int m_master = -1;
  std::string m_path;
};

}  // namespace linkstest
