// The serial output port.

#include "kavtracker/serial_port.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>

#include "core/errors.h"

namespace {
int Fd(void* handle) { return static_cast<int>(reinterpret_cast<std::intptr_t>(handle)) - 1; }
void* Handle(int fd) { return reinterpret_cast<void*>(static_cast<std::intptr_t>(fd) + 1); }
}  // namespace

CSComm::CSComm() : m_hPort(nullptr) {}

CSComm::~CSComm() {
  if (m_hPort) ::close(Fd(m_hPort));
}

// Both objects would close one descriptor; the copy takes a duplicate of its own.
CSComm& CSComm::operator=(const CSComm& other) {
  if (this == &other) return *this;
  if (m_hPort) ::close(Fd(m_hPort));
  m_hPort = nullptr;
  if (other.m_hPort) {
    const int fd = ::dup(Fd(other.m_hPort));
    if (fd >= 0) m_hPort = Handle(fd);
  }
  return *this;
}

bool CSComm::InitPort(char* /*name*/, bool /*defaults*/, _DCB* /*settings*/, int* err) {
  kav::SetError(err, kav::kErrSerialInit);
  return false;
}

bool CSComm::WriteABuffer(char* /*data*/, unsigned long /*length*/, int* err) {
  kav::SetError(err, kav::kErrSerialWrite);
  return false;
}
