#pragma once
// Requests of the network data server's clients: 12 bytes, four 0x80 bytes, a 32-bit command of
// which only the low byte counts (144 start streaming, 2 stop), four 0x80 bytes.

#include <chrono>
#include <cstddef>
#include <cstdint>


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

using Deadline = std::chrono::steady_clock::time_point;

}  // namespace kav::links
