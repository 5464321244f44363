#pragma once
// Connections of the network data server that have not sent their whole request yet. Each has a
// patience of its own, and the listener waits on all of them together with the listening socket,
// so a connection that stays silent or sends half a request never delays one that speaks.

#include <algorithm>
#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>

#include "links/request.h"
#include "platform/socket.h"

namespace kav::links {

class PendingRequests {
 public:
  // Enough for any real set of clients; beyond it the oldest waiting connection is given up, so a
  // flood of silent connections cannot take every descriptor of the process.
  static constexpr std::size_t kCapacity = 16;

  enum class Progress { kWaiting, kComplete, kFailed };

  bool Holds(plat::SocketHandle socket) const { return Find(socket) != nullptr; }
  std::size_t Count() const { return m_count; }

  // Writes the waiting sockets, oldest first, into `out` (room for kCapacity); returns how many.
  std::size_t Sockets(plat::SocketHandle* out) const {
    for (std::size_t i = 0; i < m_count; ++i) out[i] = m_entries[i].socket;
    return m_count;
  }

  // Adds a connection that has `deadline` to send its request. When all places are taken, the
  // oldest connection makes room and is handed back to be given up; else kNoSocket.
  plat::SocketHandle Add(plat::SocketHandle socket, Deadline deadline) {
    plat::SocketHandle dropped = plat::kNoSocket;
    if (m_count == kCapacity) {
      dropped = m_entries[0].socket;
      RemoveAt(0);
    }
    m_entries[m_count++] = Entry{socket, deadline, {}, 0};
    return dropped;
  }

  // Takes what has arrived on a readable connection, never past its request.
  Progress Receive(plat::SocketHandle socket) {
    Entry* e = Find(socket);
    if (!e) return Progress::kFailed;
    const long n = plat::Receive(socket, e->request + e->received, kRequestSize - e->received);
    if (n <= 0) return Progress::kFailed;
    e->received += static_cast<std::size_t>(n);
    return e->received == kRequestSize ? Progress::kComplete : Progress::kWaiting;
  }

  // The request of a connection whose Receive reported kComplete.
  Request Parsed(plat::SocketHandle socket) const {
    const Entry* e = Find(socket);
    return e ? ParseRequest(e->request, e->received) : Request::kIgnored;
  }

  void Remove(plat::SocketHandle socket) {
    for (std::size_t i = 0; i < m_count; ++i) {
      if (m_entries[i].socket == socket) {
        RemoveAt(i);
        return;
      }
    }
  }

  // Removes every connection whose patience has run out by `now` and hands it to `release`.
  template <typename Release>
  void RemoveExpired(Deadline now, Release release) {
    for (std::size_t i = 0; i < m_count;) {
      if (m_entries[i].deadline > now) {
        ++i;
        continue;
      }
      const plat::SocketHandle socket = m_entries[i].socket;
      RemoveAt(i);
      release(socket);
    }
  }

  template <typename Release>
  void RemoveAll(Release release) {
    while (m_count > 0) {
      const plat::SocketHandle socket = m_entries[m_count - 1].socket;
      --m_count;
      release(socket);
    }
  }

  // Real time to wait at most before the next patience runs out, capped at `slice`.
  std::uint32_t WaitMs(Deadline now, std::uint32_t slice) const {
    std::uint32_t wait = slice;
    for (std::size_t i = 0; i < m_count; ++i) {
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(m_entries[i].deadline - now).count();
      wait = std::min<std::uint32_t>(wait, left > 0 ? static_cast<std::uint32_t>(std::min<long long>(left, slice)) : 0);
    }
    return wait;
  }

 private:
  struct Entry {
    plat::SocketHandle socket;
    Deadline deadline;
    std::uint8_t request[kRequestSize];
    std::size_t received;
  };

  const Entry* Find(plat::SocketHandle socket) const {
    for (std::size_t i = 0; i < m_count; ++i) {
      if (m_entries[i].socket == socket) return &m_entries[i];
    }
    return nullptr;
  }
  Entry* Find(plat::SocketHandle socket) {
    return const_cast<Entry*>(static_cast<const PendingRequests*>(this)->Find(socket));
  }
  void RemoveAt(std::size_t index) {
    std::move(m_entries.begin() + static_cast<std::ptrdiff_t>(index) + 1,
              m_entries.begin() + static_cast<std::ptrdiff_t>(m_count), m_entries.begin() + static_cast<std::ptrdiff_t>(index));
    --m_count;
  }

  std::array<Entry, kCapacity> m_entries{};
  std::size_t m_count = 0;
};

}  // namespace kav::links
