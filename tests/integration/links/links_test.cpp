// The external links against the simulated tracker with real threads: TCP clients of the network
// data server, and latched samples written as text through a pseudo-terminal.

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "integration/links/tracking_fixture.h"
#include "links/packet.h"
#include "platform/socket.h"

namespace {

using kav::links::Packet;

float FloatAt(const Packet& p, std::size_t offset) {
  const std::uint32_t word = std::uint32_t{p[offset]} | std::uint32_t{p[offset + 1]} << 8 |
                             std::uint32_t{p[offset + 2]} << 16 | std::uint32_t{p[offset + 3]} << 24;
  float value;
  std::memcpy(&value, &word, sizeof value);
  return value;
}

// Real time a client waits for what should come; generous for a loaded machine under sanitizers.
constexpr auto kPatience = std::chrono::seconds(20);

class Client {
 public:
  explicit Client(int port) : m_socket(plat::OpenTcpSocket()) {
    m_connected = plat::ConnectIpv4(m_socket, plat::kLoopbackAddress, static_cast<std::uint16_t>(port));
  }
  ~Client() { plat::CloseSocket(m_socket); }
  Client(const Client&) = delete;
  Client& operator=(const Client&) = delete;

  bool connected() const { return m_connected; }

  bool Send(const std::vector<std::uint8_t>& bytes) {
    return plat::SendNow(m_socket, bytes.data(), bytes.size()) == static_cast<long>(bytes.size());
  }
  static std::vector<std::uint8_t> Request(std::uint8_t command) {
    return {0x80, 0x80, 0x80, 0x80, command, 0, 0, 0, 0x80, 0x80, 0x80, 0x80};
  }

  // The next whole packet; false when the server closes first or nothing comes in time.
  bool NextPacket(Packet* packet) {
    std::size_t got = 0;
    const auto deadline = std::chrono::steady_clock::now() + kPatience;
    while (got < packet->size()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      if (plat::WaitReadable(m_socket, 50) != plat::Readiness::kReady) continue;
      const long n = plat::Receive(m_socket, packet->data() + got, packet->size() - got);
      if (n <= 0) return false;
      got += static_cast<std::size_t>(n);
    }
    return true;
  }

  // Reads until the server closes the connection; false when it stays open.
  bool ClosedByServer(long* bytesBefore = nullptr) {
    long total = 0;
    std::uint8_t chunk[256];
    const auto deadline = std::chrono::steady_clock::now() + kPatience;
    while (std::chrono::steady_clock::now() < deadline) {
      if (plat::WaitReadable(m_socket, 50) != plat::Readiness::kReady) continue;
      const long n = plat::Receive(m_socket, chunk, sizeof chunk);
      if (n <= 0) {
        if (bytesBefore) *bytesBefore = total;
        return true;
      }
      total += n;
    }
    return false;
  }

 private:
  plat::SocketHandle m_socket;
  bool m_connected = false;
};

class LinksTest : public linksit::TrackingFixture {
 protected:
  // Starts the server on a port that was free a moment ago, trying again should another program
  // take it in between. 0 when no port could be had.
  int StartServer() {
    for (int attempt = 0; attempt < 20; ++attempt) {
      const plat::SocketHandle probe = plat::OpenTcpSocket();
      const bool bound = plat::BindIpv4(probe, plat::kLoopbackAddress, 0);
      const int port = bound ? plat::LocalPort(probe) : 0;
      plat::CloseSocket(probe);
      int err = 0;
      if (port != 0 && tracker->InitializeSocket(port, nullptr, &err)) return port;
    }
    return 0;
  }

  // Clock time between packets, averaged over `count` packets.
  static double MeanPeriodMs(Client& client, int count) {
    Packet p{};
    EXPECT_TRUE(client.NextPacket(&p));
    const double first = plat::NowMsPrecise();
    for (int i = 0; i < count; ++i) {
      if (!client.NextPacket(&p)) return 0.0;
    }
    return (plat::NowMsPrecise() - first) / count;
  }

};

TEST_F(LinksTest, StreamsTheStillReflectorInTheUserFrameUntilAStopArrives) {
  StartTracking();
  // The user frame: origin at (100, -200, 50), turned by 90 degrees about z.
  const double rotation[9] = {0, -1, 0, 1, 0, 0, 0, 0, 1};
  tracker->UpdateRotationMatrix(D_VECTOR3{100.0, -200.0, 50.0}, rotation);
  const int port = StartServer();
  ASSERT_NE(port, 0);

  Client streamer(port);
  ASSERT_TRUE(streamer.connected());
  ASSERT_TRUE(streamer.Send(Client::Request(144)));
  const kav::sim::Vec3 truth = sim->Truth().targetPosition;
  const double expected[3] = {-(truth.y + 200.0), truth.x - 100.0, truth.z - 50.0};
  for (int i = 0; i < 5; ++i) {
    Packet p{};
    ASSERT_TRUE(streamer.NextPacket(&p)) << "packet " << i;
    for (std::size_t b : {0u, 1u, 2u, 3u, 52u, 53u, 54u, 55u}) ASSERT_EQ(p[b], 0x80);
    EXPECT_EQ(FloatAt(p, 12), 0.0f) << "the beam is not lost";
    EXPECT_GT(FloatAt(p, 16), 0.0f) << "the photosensor sees the beam";
    for (std::size_t axis = 0; axis < 3; ++axis) {
      EXPECT_NEAR(FloatAt(p, 20 + 4 * axis), expected[axis], 0.05) << "axis " << axis << ", packet " << i;
    }
  }
  const double period = MeanPeriodMs(streamer, 5);
  EXPECT_GE(period, 180.0) << "five packets a second, not more";
  EXPECT_LE(period, 2000.0);

  // A stop arrives on a new connection: the streamed one is given up at once, the new one when the
  // sender ends; nothing is sent after that.
  Client stopper(port);
  ASSERT_TRUE(stopper.connected());
  ASSERT_TRUE(stopper.Send(Client::Request(2)));
  EXPECT_TRUE(streamer.ClosedByServer());
  long bytes = -1;
  EXPECT_TRUE(stopper.ClosedByServer(&bytes));
  EXPECT_EQ(bytes % 56, 0) << "whole packets only";

  // Streaming starts again for the next client.
  Client again(port);
  ASSERT_TRUE(again.Send(Client::Request(144)));
  Packet p{};
  EXPECT_TRUE(again.NextPacket(&p));
}

TEST_F(LinksTest, ShortOversizedAndRepeatedRequestsAreHandledSafely) {
  const int port = StartServer();
  ASSERT_NE(port, 0);
  {
    Client shortRequest(port);  // five bytes, then gone
    ASSERT_TRUE(shortRequest.Send({0x80, 0x80, 0x80, 0x80, 144}));
  }
  std::vector<std::uint8_t> bad = Client::Request(144);
  bad[9] = 0x7F;
  Client badFraming(port);
  ASSERT_TRUE(badFraming.Send(bad));
  // A start with far more behind it: the request is the first twelve bytes.
  std::vector<std::uint8_t> oversized = Client::Request(144);
  oversized.insert(oversized.end(), 4000, 0x80);
  Client first(port);
  ASSERT_TRUE(first.Send(oversized));
  Packet p{};
  ASSERT_TRUE(first.NextPacket(&p));
  long bytes = -1;
  EXPECT_TRUE(badFraming.ClosedByServer(&bytes)) << "given up when the next client came";
  EXPECT_EQ(bytes, 0) << "its request started nothing";

  // A second start while streaming moves the stream but starts no second sender.
  Client second(port);
  ASSERT_TRUE(second.Send(Client::Request(144)));
  EXPECT_GE(MeanPeriodMs(second, 6), 180.0);
}

TEST_F(LinksTest, SilentAndHalfSentConnectionsNeverDelayAClientThatSpeaks) {
  const int port = StartServer();
  ASSERT_NE(port, 0);
  Client silent(port);
  ASSERT_TRUE(silent.connected());
  Client halfSent(port);
  ASSERT_TRUE(halfSent.Send({0x80, 0x80, 0x80, 0x80, 144}));

  // Far less than the patience the waiting connections have (5 s each).
  const auto before = std::chrono::steady_clock::now();
  Client speaker(port);
  ASSERT_TRUE(speaker.Send(Client::Request(144)));
  Packet p{};
  ASSERT_TRUE(speaker.NextPacket(&p));
  EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::milliseconds(2500)) << "served at once";
  EXPECT_EQ(p[0], 0x80);

  // The waiting connections are given up when their patience runs out; the stream goes on.
  long bytes = -1;
  EXPECT_TRUE(silent.ClosedByServer(&bytes));
  EXPECT_EQ(bytes, 0);
  EXPECT_TRUE(halfSent.ClosedByServer(&bytes));
  EXPECT_EQ(bytes, 0);
  EXPECT_TRUE(speaker.NextPacket(&p));
}

TEST_F(LinksTest, DestroyingTheObjectEndsTheServerWithClientsConnected) {
  int port = StartServer();
  ASSERT_NE(port, 0);
  Client streamer(port);
  ASSERT_TRUE(streamer.Send(Client::Request(144)));
  Packet p{};
  ASSERT_TRUE(streamer.NextPacket(&p));
  tracker.reset();
  EXPECT_TRUE(streamer.ClosedByServer());
  Client late(port);
  EXPECT_FALSE(late.connected()) << "nothing listens any more";

  // A client that connects and says nothing does not hold the teardown.
  tracker = std::make_unique<tracker_it::Tracker>();
  port = StartServer();
  ASSERT_NE(port, 0);
  Client streamer2(port);
  ASSERT_TRUE(streamer2.Send(Client::Request(144)));
  ASSERT_TRUE(streamer2.NextPacket(&p));
  Client silent(port);
  ASSERT_TRUE(silent.connected());
  // The stream leaves the previous client when the silent one is accepted: the listener is now
  // waiting for the silent client's request.
  ASSERT_TRUE(streamer2.ClosedByServer());
  const auto before = std::chrono::steady_clock::now();
  tracker.reset();
  EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(4));
  EXPECT_TRUE(silent.ClosedByServer());
}

}  // namespace
