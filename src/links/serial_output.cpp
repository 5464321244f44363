// The tracker's serial output port: opening it and writing the pending text.

#include <cstring>
#include <functional>

#include "core/errors.h"
#include "kavtracker/tracker2.h"

namespace {

// Length of the text at `pending` up to its terminating zero, never reaching past the buffer.
std::size_t PendingTextLength(const char* buffer, std::size_t size, const char* pending) {
  const char* end = buffer + size;
  const std::less<const char*> before;
  if (!pending || before(pending, buffer) || !before(pending, end)) return 0;
  const std::size_t room = static_cast<std::size_t>(end - pending);
  const void* terminator = std::memchr(pending, '\0', room);
  return terminator ? static_cast<std::size_t>(static_cast<const char*>(terminator) - pending) : room;
}

}  // namespace

bool CTracker2::InitPort(char* name, bool defaults, _DCB* settings, int* err) {
  const bool opened = m_serialOut.InitPort(name, defaults, settings, err);
  m_serialOutOpen = opened ? 1 : 0;
  return opened;
}

bool CTracker2::TrackerSendLatchedData(int* err) {
  const std::size_t length = PendingTextLength(m_sendBuf, sizeof m_sendBuf, m_pSendPos);
  m_pSendPos = m_sendBuf;
  if (!m_serialOutOpen) {
    kav::SetError(err, kav::kErrSerialInit);
    return false;
  }
  // A failed write leaves its error in *err; the text has been handed over either way.
  m_serialOut.WriteABuffer(m_sendBuf, length, err);
  return true;
}
