#pragma once
// Requests of the network data server's clients: 12 bytes, four 0x80 bytes, a 32-bit command of
// which only the low byte counts (144 start streaming, 2 stop), four 0x80 bytes.

#include <chrono>
#include <cstddef>
#include <cstdint>

#include "platform/socket.h"
#include "platform/thread.h"

namespace kav::links {

constexpr std::size_t kRequestSize = 12;
constexpr std::uint8_t kRequestFrameByte = 0x80;
constexpr std::uint8_t kCommandStart = 144;
constexpr std::uint8_t kCommandStop = 2;

enum class Request { kIgnored, kStart, kStop };

// Only a whole, framed request counts; anything else is ignored.
inline Request ParseRequest(const std::uint8_t* bytes, std::size_t size) {
  if (!bytes || size != kRequestSize) return Request::kIgnored;
  for (std::size_t i : {0u, 1u, 2u, 3u, 8u, 9u, 10u, 11u}) {
    if (bytes[i] != kRequestFrameByte) return Request::kIgnored;
  }
  if (bytes[4] == kCommandStart) return Request::kStart;
  if (bytes[4] == kCommandStop) return Request::kStop;
  return Request::kIgnored;
}

// Real time between looks at a termination request while a socket is quiet.
constexpr std::uint32_t kPollSliceMs = 50;

enum class Arrival { kReady, kTerminated, kTimedOut, kFailed };

using Deadline = std::chrono::steady_clock::time_point;
constexpr Deadline kNoDeadline = Deadline::max();

// Waits until the socket is readable or the real-time deadline passes, returning early when the
// calling thread is asked to terminate.
inline Arrival AwaitReadable(plat::SocketHandle socket, Deadline deadline) {
  for (;;) {
    if (plat::TerminationRequested()) return Arrival::kTerminated;
    switch (plat::WaitReadable(socket, kPollSliceMs)) {
      case plat::Readiness::kReady:
        return Arrival::kReady;
      case plat::Readiness::kFailed:
        return Arrival::kFailed;
      case plat::Readiness::kTimeout:
        break;
    }
    if (deadline != kNoDeadline && std::chrono::steady_clock::now() >= deadline) return Arrival::kTimedOut;
  }
}

// Reads exactly one request's bytes and no more (what follows stays unread). False when the peer
// closes first, a receive fails, the whole request takes longer than patienceMs of real time, or
// the thread is asked to terminate.
inline bool ReceiveRequest(plat::SocketHandle socket, std::uint8_t (&request)[kRequestSize], std::uint32_t patienceMs) {
  const Deadline deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(patienceMs);
  std::size_t received = 0;
  while (received < kRequestSize) {
    if (AwaitReadable(socket, deadline) != Arrival::kReady) return false;
    const long n = plat::Receive(socket, request + received, kRequestSize - received);
    if (n <= 0) return false;
    received += static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace kav::links
