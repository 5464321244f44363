#pragma once
// The 56-byte position packets of the network data server: the live position in the user frame
// streamed every 200 ms, and the packets hosts build from their own ETHER_DATA. Fields are
// little-endian, floats IEEE 754 single precision, framed by four 0x80 bytes at each end.

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "kavtracker/records.h"

namespace kav::links {

constexpr std::size_t kPacketSize = 56;
// Packets go out five times a second, and a host's own packet is followed by the same pause.
constexpr std::uint32_t kPacketPeriodMs = 200;
constexpr std::uint8_t kFrameByte = 0x80;

using Packet = std::array<std::uint8_t, kPacketSize>;

inline void PutWord(Packet& p, std::size_t offset, std::uint32_t word) {
  for (std::size_t i = 0; i < 4; ++i) p[offset + i] = static_cast<std::uint8_t>(word >> (8 * i));
}

inline void PutFloat(Packet& p, std::size_t offset, float value) {
  std::uint32_t word;
  std::memcpy(&word, &value, sizeof word);
  PutWord(p, offset, word);
}

inline float Flag(bool set) { return set ? 1.0f : 0.0f; }

// Framing at both ends; bytes 48-51 are reserved and sent as zeros.
inline Packet FramedPacket() {
  Packet p{};
  for (std::size_t i = 0; i < 4; ++i) p[i] = p[52 + i] = kFrameByte;
  return p;
}

// The live record's status, intensity, position moved into the user frame
// (rotation x (position - translation)), the three kept channels and the kept 16-bit word.
inline Packet StreamPacket(const REALTIME_INFO& live, const double (&rotation)[3][3], const double (&translation)[3]) {
  Packet p = FramedPacket();
  PutFloat(p, 4, Flag(live.notInPosition != 0));
  PutFloat(p, 8, Flag(live.distanceError != 0));
  PutFloat(p, 12, Flag(live.beamLost != 0));
  PutFloat(p, 16, live.photoIntensity);
  const double relative[3] = {live.x - translation[0], live.y - translation[1], live.z - translation[2]};
  for (std::size_t row = 0; row < 3; ++row) {
    const double user =
        rotation[row][0] * relative[0] + rotation[row][1] * relative[1] + rotation[row][2] * relative[2];
    PutFloat(p, 20 + 4 * row, static_cast<float>(user));
  }
  for (std::size_t i = 0; i < 3; ++i) PutFloat(p, 32 + 4 * i, static_cast<float>(live.captureChannel[i]));
  PutFloat(p, 44, static_cast<float>(live.keptShort));
  return p;
}

// A host's record as it stands: flags, position in the tracker frame, its three further values, and
// the 32 bits of its intensity field twice.
inline Packet EtherPacket(const ETHER_DATA& data) {
  Packet p = FramedPacket();
  PutFloat(p, 4, Flag((data.flags & 0x02u) != 0));
  PutFloat(p, 8, Flag((data.flags & 0x04u) != 0));
  PutFloat(p, 12, Flag((data.flags & 0x01u) != 0));
  std::uint32_t intensityBits;
  std::memcpy(&intensityBits, &data.photoIntensity, sizeof intensityBits);
  PutWord(p, 16, intensityBits);
  PutFloat(p, 20, static_cast<float>(data.x));
  PutFloat(p, 24, static_cast<float>(data.y));
  PutFloat(p, 28, static_cast<float>(data.z));
  for (std::size_t i = 0; i < 3; ++i) PutFloat(p, 32 + 4 * i, static_cast<float>(data.value[i]));
  PutWord(p, 44, intensityBits);
  return p;
}

}  // namespace kav::links
