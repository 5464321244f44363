// The host's side of the network data server: its ETHER_DATA record and the packets it pushes.

#include <gtest/gtest.h>

#include <cstring>

#include "links/packet.h"
#include "links_probe.h"
#include "platform/clock.h"
#include "platform/socket.h"
#include "support/fake_controller.h"

namespace {

using linkstest::LinksProbe;

class EtherTest : public ::testing::Test {
 protected:
  void SetUp() override { plat::Clock::Instance().SetManual(1000); }
  void TearDown() override { plat::Clock::Instance().SetReal(); }
  // Streams to one end of a connected pair, as after a client's start request; the object owns
  // that end from now on.
  plat::SocketHandle Streaming() {
    plat::SocketHandle pair[2];
    if (!plat::SocketPair(pair)) return plat::kNoSocket;
    t.m_clientSocket = pair[0];
    t.m_streaming = 1;
    return pair[1];
  }
  kavtest::ScopedFakeFactory factory;
  LinksProbe t;
};

TEST_F(EtherTest, TheRecordHoldsTheLivePositionAndStatus) {
  t.m_rtLive.x = 1.5f;
  t.m_rtLive.y = -2.5f;
  t.m_rtLive.z = 3000.25f;
  t.m_rtLive.photoIntensity = 0.8f;
  struct Case {
    std::uint8_t latch, notInPosition, beamLost, flags;
  };
  for (const Case& c :
       {Case{0, 0, 0, 0x00}, Case{1, 0, 0, 0x01}, Case{0, 1, 0, 0x02}, Case{0, 0, 1, 0x04}, Case{1, 1, 1, 0x07}}) {
    t.m_beamBreakLatch = c.latch;
    t.m_rtLive.notInPosition = c.notInPosition;
    t.m_rtLive.beamLost = c.beamLost;
    ETHER_DATA d;
    std::memset(&d, 0xAB, sizeof d);
    t.TrackerGetEtherData(&d);
    EXPECT_EQ(d.flags, c.flags);
    EXPECT_EQ(d.x, 1.5);
    EXPECT_EQ(d.y, -2.5);
    EXPECT_EQ(d.z, 3000.25);
    EXPECT_EQ(d.value[0], 0.0);
    EXPECT_EQ(d.value[1], 0.0);
    EXPECT_EQ(d.value[2], 0.0);
    EXPECT_EQ(d.zero49, 0);
    EXPECT_EQ(d.photoIntensity, 0.8f);
  }
  t.TrackerGetEtherData(nullptr);  // nothing to fill, nothing happens
}

TEST_F(EtherTest, PortsThatCannotBeListenedOnGiveError69) {
  // A port taken by another listener, and numbers that are no port at all.
  const plat::SocketHandle other = plat::OpenTcpSocket();
  ASSERT_TRUE(plat::BindIpv4(other, plat::kAnyAddress, 0));
  ASSERT_TRUE(plat::Listen(other, 1));
  for (int port : {int{plat::LocalPort(other)}, -1, 65536, 70000}) {
    int err = 0;
    EXPECT_FALSE(t.InitializeSocket(port, nullptr, &err)) << port;
    EXPECT_EQ(err, 69) << port;
    EXPECT_EQ(t.m_lastSendResult, -1);
  }
  plat::CloseSocket(other);
}

TEST_F(EtherTest, NothingIsSentBeforeAStartRequest) {
  ETHER_DATA d{};
  EXPECT_FALSE(t.TrackerSendEtherData(&d));
  EXPECT_EQ(t.m_lastSendResult, -1);
}

TEST_F(EtherTest, WhileStreamingTheHostsPacketGoesToTheClientAfterWhichItPauses) {
  const plat::SocketHandle client = Streaming();
  ASSERT_NE(client, plat::kNoSocket);
  ETHER_DATA d{};
  d.x = 10.0;
  d.flags = 0x02;
  d.photoIntensity = 0.25f;
  const std::uint64_t before = plat::NowMs();
  ASSERT_TRUE(t.TrackerSendEtherData(&d));
  EXPECT_EQ(plat::NowMs() - before, 200u);
  EXPECT_EQ(t.m_lastSendResult, 56);

  kav::links::Packet received{};
  ASSERT_EQ(plat::Receive(client, received.data(), received.size()), 56);
  EXPECT_EQ(received, kav::links::EtherPacket(d));
  EXPECT_FALSE(t.TrackerSendEtherData(nullptr));
  plat::CloseSocket(client);
}

TEST_F(EtherTest, AClientThatStopsReadingNeverHoldsTheSenderAndGetsNoCutPacket) {
  const plat::SocketHandle client = Streaming();
  ASSERT_NE(client, plat::kNoSocket);
  ETHER_DATA d{};
  int sends = 0;
  // The connection's buffers fill; a send must then fail at once instead of waiting.
  do {
    ASSERT_TRUE(t.TrackerSendEtherData(&d));
    ASSERT_LT(++sends, 1000000) << "the sends never stopped succeeding";
  } while (t.m_lastSendResult == 56);
  // The full connection took part of the packet, none of it (Windows' sockets take all or nothing:
  // the packet is dropped and the stream stays whole), or failed.
  EXPECT_TRUE(t.m_lastSendResult >= -1 && t.m_lastSendResult < 56) << t.m_lastSendResult;
  // Everything the client can read is whole packets, and a packet that went out cut short ended
  // the connection (sends to it now fail without ending the process).
  long total = 0;
  kav::links::Packet chunk{};
  long n;
  while (plat::WaitReadable(client, 0) == plat::Readiness::kReady &&
         (n = plat::Receive(client, chunk.data(), chunk.size())) > 0) {
    total += n;
  }
  if (t.m_lastSendResult > 0) {
    EXPECT_EQ(total % 56, t.m_lastSendResult);
    ASSERT_TRUE(t.TrackerSendEtherData(&d));
    EXPECT_EQ(t.m_lastSendResult, -1);
  } else {
    EXPECT_EQ(total % 56, 0);
  }
  plat::CloseSocket(client);
}

}  // namespace
