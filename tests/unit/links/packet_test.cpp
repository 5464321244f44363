// The 56-byte packets of the network data server, byte for byte, and the requests of its clients.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "links/packet.h"
#include "links/request.h"
#include "platform/socket.h"

namespace {

using kav::links::Packet;
using kav::links::Request;

float FloatAt(const Packet& p, std::size_t offset) {
  const std::uint32_t word = std::uint32_t{p[offset]} | std::uint32_t{p[offset + 1]} << 8 |
                             std::uint32_t{p[offset + 2]} << 16 | std::uint32_t{p[offset + 3]} << 24;
  float value;
  std::memcpy(&value, &word, sizeof value);
  return value;
}

void ExpectFramed(const Packet& p) {
  for (std::size_t i : {0u, 1u, 2u, 3u, 52u, 53u, 54u, 55u}) EXPECT_EQ(p[i], 0x80) << "byte " << i;
  for (std::size_t i = 48; i < 52; ++i) EXPECT_EQ(p[i], 0) << "reserved byte " << i << " carries nothing";
}

REALTIME_INFO Live() {
  REALTIME_INFO live{};
  live.notInPosition = 1;
  live.beamLost = 0;
  live.distanceError = 1;
  live.photoIntensity = 0.75f;
  live.x = 1000.5f;
  live.y = -250.25f;
  live.z = 300.0f;
  live.keptShort = -1234;
  live.captureChannel[0] = 1.5;
  live.captureChannel[1] = -2.25;
  live.captureChannel[2] = 1e6;
  return live;
}

constexpr double kIdentity[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
constexpr double kOrigin[3] = {0, 0, 0};

TEST(StreamPacket, CarriesTheLiveRecordInItsPlaces) {
  const Packet p = kav::links::StreamPacket(Live(), kIdentity, kOrigin);
  ExpectFramed(p);
  EXPECT_EQ(FloatAt(p, 4), 1.0f) << "not in position";
  EXPECT_EQ(FloatAt(p, 8), 1.0f) << "distance error";
  EXPECT_EQ(FloatAt(p, 12), 0.0f) << "beam lost";
  EXPECT_EQ(FloatAt(p, 16), 0.75f);
  EXPECT_EQ(FloatAt(p, 20), 1000.5f) << "identity frame: the live x";
  EXPECT_EQ(FloatAt(p, 24), -250.25f);
  EXPECT_EQ(FloatAt(p, 28), 300.0f);
  EXPECT_EQ(FloatAt(p, 32), 1.5f);
  EXPECT_EQ(FloatAt(p, 36), -2.25f);
  EXPECT_EQ(FloatAt(p, 40), 1e6f);
  EXPECT_EQ(FloatAt(p, 44), -1234.0f);
  // Little-endian IEEE single: 1.0f is 00 00 80 3F.
  EXPECT_EQ((std::vector<std::uint8_t>(p.begin() + 4, p.begin() + 8)), (std::vector<std::uint8_t>{0, 0, 0x80, 0x3F}));
}

TEST(StreamPacket, MovesThePositionIntoTheUserFrame) {
  // Rotation by 90 degrees about z after moving the origin to (100, -200, 50).
  const double rotation[3][3] = {{0, -1, 0}, {1, 0, 0}, {0, 0, 1}};
  const double translation[3] = {100, -200, 50};
  const Packet p = kav::links::StreamPacket(Live(), rotation, translation);
  // (1000.5, -250.25, 300) - origin = (900.5, -50.25, 250); rotated: (50.25, 900.5, 250).
  EXPECT_FLOAT_EQ(FloatAt(p, 20), 50.25f);
  EXPECT_FLOAT_EQ(FloatAt(p, 24), 900.5f);
  EXPECT_FLOAT_EQ(FloatAt(p, 28), 250.0f);
}

TEST(EtherPacket, CarriesTheHostsRecordAsItStands) {
  ETHER_DATA d{};
  d.x = 1.0;
  d.y = -2.5;
  d.z = 1e5;
  d.value[0] = 4.0;
  d.value[1] = 5.0;
  d.value[2] = -6.0;
  d.photoIntensity = 0.5f;
  struct Case {
    std::uint8_t flags;
    float at4, at8, at12;
  };
  // Offset 4 is bit 1, offset 8 bit 2, offset 12 bit 0; bits 3 to 7 mean nothing.
  for (const Case& c : {Case{0x00, 0, 0, 0}, Case{0x01, 0, 0, 1}, Case{0x02, 1, 0, 0}, Case{0x04, 0, 1, 0},
                        Case{0xF8, 0, 0, 0}, Case{0x07, 1, 1, 1}}) {
    d.flags = c.flags;
    const Packet p = kav::links::EtherPacket(d);
    ExpectFramed(p);
    EXPECT_EQ(FloatAt(p, 4), c.at4) << int(c.flags);
    EXPECT_EQ(FloatAt(p, 8), c.at8) << int(c.flags);
    EXPECT_EQ(FloatAt(p, 12), c.at12) << int(c.flags);
  }
  const Packet p = kav::links::EtherPacket(d);
  EXPECT_EQ(FloatAt(p, 16), 0.5f);
  EXPECT_EQ(FloatAt(p, 44), 0.5f) << "the intensity field again";
  EXPECT_EQ(FloatAt(p, 20), 1.0f);
  EXPECT_EQ(FloatAt(p, 24), -2.5f);
  EXPECT_EQ(FloatAt(p, 28), 1e5f);
  EXPECT_EQ(FloatAt(p, 32), 4.0f);
  EXPECT_EQ(FloatAt(p, 36), 5.0f);
  EXPECT_EQ(FloatAt(p, 40), -6.0f);
}

std::vector<std::uint8_t> RequestBytes(std::uint8_t command) {
  return {0x80, 0x80, 0x80, 0x80, command, 0, 0, 0, 0x80, 0x80, 0x80, 0x80};
}

TEST(ParseRequest, OnlyAWholeFramedRequestCounts) {
  struct Case {
    const char* what;
    std::vector<std::uint8_t> bytes;
    Request expected;
  };
  std::vector<Case> cases = {
      {"start", RequestBytes(144), Request::kStart},
      {"stop", RequestBytes(2), Request::kStop},
      {"other command", RequestBytes(3), Request::kIgnored},
      {"command 0", RequestBytes(0), Request::kIgnored},
      {"empty", {}, Request::kIgnored},
  };
  Case shortRequest{"short", RequestBytes(144), Request::kIgnored};
  shortRequest.bytes.pop_back();
  cases.push_back(shortRequest);
  Case high{"start with bytes 5 to 7 set", RequestBytes(144), Request::kStart};
  high.bytes[5] = 1;
  high.bytes[6] = 0xFF;
  high.bytes[7] = 0x80;
  cases.push_back(high);
  Case oversized{"start with more behind it", RequestBytes(144), Request::kIgnored};
  oversized.bytes.push_back(0x80);
  cases.push_back(oversized);
  for (std::size_t i : {0u, 1u, 2u, 3u, 8u, 9u, 10u, 11u}) {
    Case framing{"framing byte changed", RequestBytes(144), Request::kIgnored};
    framing.bytes[i] = 0x81;
    cases.push_back(framing);
  }
  for (const Case& c : cases) {
    EXPECT_EQ(kav::links::ParseRequest(c.bytes.data(), c.bytes.size()), c.expected) << c.what;
  }
  EXPECT_EQ(kav::links::ParseRequest(nullptr, 12), Request::kIgnored);
}

// The reader over a connected pair: the peer's bytes are there before it reads, so nothing waits.
class ReceiveRequestTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(plat::SocketPair(pair)); }
  void TearDown() override {
    plat::CloseSocket(pair[0]);
    plat::CloseSocket(pair[1]);
  }
  void PeerSends(const std::vector<std::uint8_t>& bytes) {
    ASSERT_EQ(plat::SendNow(pair[1], bytes.data(), bytes.size()), static_cast<long>(bytes.size()));
  }
  plat::SocketHandle pair[2] = {};
  std::uint8_t request[kav::links::kRequestSize] = {};
};

TEST_F(ReceiveRequestTest, TakesExactlyTwelveBytesAndLeavesTheRestUnread) {
  std::vector<std::uint8_t> bytes = RequestBytes(144);
  bytes.insert(bytes.end(), 500, 0x55);  // a peer that sends far more than a request
  PeerSends(bytes);
  ASSERT_TRUE(kav::links::ReceiveRequest(pair[0], request, 1000));
  EXPECT_EQ(kav::links::ParseRequest(request, sizeof request), Request::kStart);
  std::uint8_t next = 0;
  ASSERT_EQ(plat::Receive(pair[0], &next, 1), 1);
  EXPECT_EQ(next, 0x55) << "the bytes after the request are still where they were";
}

TEST_F(ReceiveRequestTest, ARequestInPiecesIsAssembled) {
  const std::vector<std::uint8_t> bytes = RequestBytes(2);
  PeerSends({bytes.begin(), bytes.begin() + 5});
  PeerSends({bytes.begin() + 5, bytes.end()});
  ASSERT_TRUE(kav::links::ReceiveRequest(pair[0], request, 1000));
  EXPECT_EQ(kav::links::ParseRequest(request, sizeof request), Request::kStop);
}

TEST_F(ReceiveRequestTest, APeerThatClosesEarlyGivesNoRequest) {
  const std::vector<std::uint8_t> bytes = RequestBytes(144);
  PeerSends({bytes.begin(), bytes.begin() + 11});
  plat::ShutdownSocket(pair[1]);
  EXPECT_FALSE(kav::links::ReceiveRequest(pair[0], request, 1000));
}

}  // namespace
