// The 56-byte packets of the network data server, byte for byte, and the requests of its clients.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <vector>

#include "links/packet.h"
#include "links/pending_requests.h"
#include "links/request.h"
#include "links/send_schedule.h"
#include "platform/socket.h"

namespace {

using kav::links::Packet;
using kav::links::Request;

// Assembles the four bytes as a little-endian word whatever the host's order, then copies the bits
// into a float. For example, bytes 00 00 80 3F give 0x3F800000, which is 1.0f.
float FloatAt(const Packet& p, std::size_t offset) {
  const std::uint32_t word = std::uint32_t{p[offset]} | std::uint32_t{p[offset + 1]} << 8 |
                             std::uint32_t{p[offset + 2]} << 16 | std::uint32_t{p[offset + 3]} << 24;
  float value;
  std::memcpy(&value, &word, sizeof value);
  return value;
}

// Every packet is framed by four 0x80 bytes at each end, and bytes 48 to 51 stay zero.
void ExpectFramed(const Packet& p) {
  for (std::size_t i : {0u, 1u, 2u, 3u, 52u, 53u, 54u, 55u}) EXPECT_EQ(p[i], 0x80) << "byte " << i;
  for (std::size_t i = 48; i < 52; ++i) EXPECT_EQ(p[i], 0) << "reserved byte " << i << " carries nothing";
}

// Each field gets a distinct value, so a field landing in the wrong slot shows up. keptShort comes
// out at offset 44 as a float.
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

// The identity rotation with a zero origin leaves the live position exactly as it is.
constexpr double kIdentity[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
constexpr double kOrigin[3] = {0, 0, 0};

// Layout: offsets 4, 8 and 12 carry not-in-position, distance error and beam lost as 0 or 1
// floats; 16 carries intensity; 20 to 28 carry x, y, z; 32 to 40 carry the three capture channels;
// 44 carries keptShort.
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
  // Rows act on the column vector, so after subtracting the origin the point (x, y, z) becomes
  // (-y, x, z).
  const double translation[3] = {100, -200, 50};
  const Packet p = kav::links::StreamPacket(Live(), rotation, translation);
  // (1000.5, -250.25, 300) - origin = (900.5, -50.25, 250); rotated: (50.25, 900.5, 250).
  EXPECT_FLOAT_EQ(FloatAt(p, 20), 50.25f);
  EXPECT_FLOAT_EQ(FloatAt(p, 24), 900.5f);
  EXPECT_FLOAT_EQ(FloatAt(p, 28), 250.0f);
}

// The host's flag bits each become a 0 or 1 float. The other ETHER_DATA fields are copied as
// floats at the same offsets a stream packet uses.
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
  // Unlike a stream packet, offset 44 repeats the intensity here instead of carrying keptShort.
  EXPECT_EQ(FloatAt(p, 44), 0.5f) << "the intensity field again";
  EXPECT_EQ(FloatAt(p, 20), 1.0f);
  EXPECT_EQ(FloatAt(p, 24), -2.5f);
  EXPECT_EQ(FloatAt(p, 28), 1e5f);
  EXPECT_EQ(FloatAt(p, 32), 4.0f);
  EXPECT_EQ(FloatAt(p, 36), 5.0f);
  EXPECT_EQ(FloatAt(p, 40), -6.0f);
}

// A request is 12 bytes: four 0x80 bytes, the command at byte 4, three zero bytes, and four 0x80
// bytes.
std::vector<std::uint8_t> RequestBytes(std::uint8_t command) {
  return {0x80, 0x80, 0x80, 0x80, command, 0, 0, 0, 0x80, 0x80, 0x80, 0x80};
}

// Only exactly 12 bytes with all eight framing bytes intact count, and bytes 5 to 7 are not
// checked. Command 144 is start, 2 is stop and any other command is ignored. A null buffer is
// ignored even when its length claims 12.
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
  // One byte short of a request.
  Case shortRequest{"short", RequestBytes(144), Request::kIgnored};
  shortRequest.bytes.pop_back();
  cases.push_back(shortRequest);
  Case high{"start with bytes 5 to 7 set", RequestBytes(144), Request::kStart};
  high.bytes[5] = 1;
  high.bytes[6] = 0xFF;
  high.bytes[7] = 0x80;
  cases.push_back(high);
  // Thirteen bytes: a request followed by one extra byte is ignored, not cut down to its first 12.
  Case oversized{"start with more behind it", RequestBytes(144), Request::kIgnored};
  oversized.bytes.push_back(0x80);
  cases.push_back(oversized);
  // Each of the eight framing bytes is changed on its own, so every one of them is shown to be
  // checked.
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

// Connections waiting for their requests, over connected pairs: the peers' bytes are there before
// the reads, so nothing waits.
class PendingRequestsTest : public ::testing::Test {
 protected:
  // Both ends of every pair are closed, including ends the tests only used as peers.
  void TearDown() override {
    for (plat::SocketHandle s : sockets) plat::CloseSocket(s);
  }
  // A connection; returns our end, the peer's end in *peer.
  plat::SocketHandle Connection(plat::SocketHandle* peer) {
    plat::SocketHandle pair[2] = {};
    EXPECT_TRUE(plat::SocketPair(pair));
    sockets.push_back(pair[0]);
    sockets.push_back(pair[1]);
    *peer = pair[1];
    return pair[0];
  }
  // The assertion requires the whole vector to go out in one send, so the reads under test see
  // every byte.
  static void Send(plat::SocketHandle peer, const std::vector<std::uint8_t>& bytes) {
    ASSERT_EQ(plat::SendNow(peer, bytes.data(), bytes.size()), static_cast<long>(bytes.size()));
  }
  using Progress = kav::links::PendingRequests::Progress;
  // Both instants are fixed when the fixture is built. later is 5 s ahead, so no connection added
  // with it can expire during a test.
  const kav::links::Deadline now = std::chrono::steady_clock::now();
  const kav::links::Deadline later = now + std::chrono::seconds(5);
  kav::links::PendingRequests pending;
  std::vector<plat::SocketHandle> sockets;
};

TEST_F(PendingRequestsTest, EachConnectionAssemblesItsOwnRequestAndReadsNoFurther) {
  plat::SocketHandle silentPeer, piecesPeer, chattyPeer;
  const plat::SocketHandle silent = Connection(&silentPeer);
  const plat::SocketHandle pieces = Connection(&piecesPeer);
  const plat::SocketHandle chatty = Connection(&chattyPeer);
  // Add returns kNoSocket while there is room, meaning no connection had to make way.
  for (plat::SocketHandle s : {silent, pieces, chatty}) EXPECT_EQ(pending.Add(s, later), plat::kNoSocket);

  const std::vector<std::uint8_t> stop = RequestBytes(2);
  // The first 5 of the stop request's 12 bytes.
  Send(piecesPeer, {stop.begin(), stop.begin() + 5});
  std::vector<std::uint8_t> start = RequestBytes(144);
  // Checks that the reader takes exactly the 12 request bytes and leaves the rest unread.
  start.insert(start.end(), 500, 0x55);  // far more than a request
  Send(chattyPeer, start);

  // Half a request waits without holding up the whole one behind it.
  EXPECT_EQ(pending.Receive(pieces), Progress::kWaiting);
  EXPECT_EQ(pending.Receive(chatty), Progress::kComplete);
  EXPECT_EQ(pending.Parsed(chatty), Request::kStart);
  std::uint8_t next = 0;
  ASSERT_EQ(plat::Receive(chatty, &next, 1), 1);
  EXPECT_EQ(next, 0x55) << "the bytes after the request are still where they were";

  // The remaining 7 bytes complete the stop request.
  Send(piecesPeer, {stop.begin() + 5, stop.end()});
  EXPECT_EQ(pending.Receive(pieces), Progress::kComplete);
  EXPECT_EQ(pending.Parsed(pieces), Request::kStop);
  EXPECT_TRUE(pending.Holds(silent));
  // A connection still waiting parses as ignored, so a caller cannot mistake silence for a
  // command.
  EXPECT_EQ(pending.Parsed(silent), Request::kIgnored) << "nothing arrived";
}

TEST_F(PendingRequestsTest, APeerThatClosesEarlyGivesNoRequest) {
  plat::SocketHandle peer;
  const plat::SocketHandle s = Connection(&peer);
  pending.Add(s, later);
  const std::vector<std::uint8_t> bytes = RequestBytes(144);
  // Eleven bytes, one short. The first Receive takes them and keeps waiting; the next sees the
  // closed stream and fails.
  Send(peer, {bytes.begin(), bytes.begin() + 11});
  plat::ShutdownSocket(peer);
  EXPECT_EQ(pending.Receive(s), Progress::kWaiting);
  EXPECT_EQ(pending.Receive(s), Progress::kFailed);
  EXPECT_EQ(pending.Receive(plat::kNoSocket), Progress::kFailed) << "not waiting";
}

// WaitMs returns the smaller of the slice and the time to the earliest deadline. From now, that is
// 50 with a 50 ms slice, and 120, the early deadline, with a 1000 ms slice.
TEST_F(PendingRequestsTest, PatienceAndRoomAreEachConnectionsOwn) {
  plat::SocketHandle peer;
  const plat::SocketHandle early = Connection(&peer);
  const plat::SocketHandle late = Connection(&peer);
  pending.Add(late, now + std::chrono::milliseconds(300));
  pending.Add(early, now + std::chrono::milliseconds(120));
  EXPECT_EQ(pending.WaitMs(now, 50), 50u) << "never longer than a slice";
  EXPECT_EQ(pending.WaitMs(now, 1000), 120u) << "until the first patience runs out";

  std::vector<plat::SocketHandle> released;
  const auto release = [&](plat::SocketHandle s) { released.push_back(s); };
  // A deadline equal to the given time counts as expired, so early goes at exactly 120 ms while
  // late, due at 300, stays.
  pending.RemoveExpired(now + std::chrono::milliseconds(120), release);
  EXPECT_EQ(released, std::vector<plat::SocketHandle>{early});
  EXPECT_TRUE(pending.Holds(late));
  EXPECT_EQ(pending.WaitMs(now + std::chrono::milliseconds(400), 50), 0u) << "overdue";

  // When every place is taken, the oldest connection makes room.
  for (std::size_t i = 1; i < kav::links::PendingRequests::kCapacity; ++i) {
    EXPECT_EQ(pending.Add(Connection(&peer), later), plat::kNoSocket) << i;
  }
  const plat::SocketHandle newest = Connection(&peer);
  // The connection that was pushed out is handed back to the caller, here late, the oldest one
  // held.
  EXPECT_EQ(pending.Add(newest, later), late);
  EXPECT_FALSE(pending.Holds(late));
  EXPECT_EQ(pending.Count(), kav::links::PendingRequests::kCapacity);
  released.clear();
  // RemoveAll passes every held connection to the callback and leaves none.
  pending.RemoveAll(release);
  EXPECT_EQ(released.size(), kav::links::PendingRequests::kCapacity);
  EXPECT_EQ(pending.Count(), 0u);
}

// The sender's deadlines: a fixed grid from the start, late wake-ups sent at once, and never two
// packets closer than half a period.
TEST(SendSchedule, KeepsAFixedGridAndNeverBursts) {
  struct Case {
    const char* what;
    double sentAt;    // when the packet due now went out
    double expected;  // the next deadline
  };
  // The grid starts at 1000 with a 200 ms period. Each next deadline is the first grid point after
  // the send that lies at least 100 ms later. Thus 1490 takes 1600 (110 ms later), 1750 skips 1800
  // (50 ms) for 2000, and 3300 takes 3400 at exactly 100 ms.
  kav::links::SendSchedule schedule(1000.0, 200.0);
  for (const Case& c : {Case{"on time", 1000.0, 1200.0}, Case{"a little late: no drift", 1203.0, 1400.0},
                        Case{"late by 90 ms: the next still on the grid", 1490.0, 1600.0},
                        Case{"late by 150 ms: the next slot is skipped, no burst", 1750.0, 2000.0},
                        Case{"a second behind: back on the grid", 3050.0, 3200.0},
                        Case{"exactly half a period before the next", 3300.0, 3400.0}}) {
    EXPECT_DOUBLE_EQ(schedule.Next(c.sentAt), c.expected) << c.what;
  }
}

}  // namespace
