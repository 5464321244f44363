// Which interfaces the data server listens on, checked from another interface of this machine (the
// interface list is read with getifaddrs, a POSIX service).

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

#include <cstdint>

#include "links_probe.h"
#include "platform/clock.h"
#include "platform/socket.h"
#include "support/fake_controller.h"

namespace {

class ServerInterfacesTest : public ::testing::Test {
 protected:
  void SetUp() override { plat::Clock::Instance().SetManual(1000); }
  void TearDown() override { plat::Clock::Instance().SetReal(); }
  kavtest::ScopedFakeFactory factory;
  linkstest::LinksProbe t;
};

// This machine's first IPv4 address outside the loopback interface (0 when it has none).
std::uint32_t OutsideAddress() {
  ifaddrs* list = nullptr;
  if (::getifaddrs(&list) != 0) return 0;
  std::uint32_t found = 0;
  for (const ifaddrs* a = list; a && !found; a = a->ifa_next) {
    if (!a->ifa_addr || a->ifa_addr->sa_family != AF_INET || (a->ifa_flags & IFF_LOOPBACK)) continue;
    found = ntohl(reinterpret_cast<const sockaddr_in*>(a->ifa_addr)->sin_addr.s_addr);
  }
  ::freeifaddrs(list);
  return found;
}

bool Connects(std::uint32_t address, std::uint16_t port) {
  const plat::SocketHandle s = plat::OpenTcpSocket();
  const bool connected = plat::ConnectIpv4(s, address, port);
  plat::CloseSocket(s);
  return connected;
}

TEST_F(ServerInterfacesTest, TheServerListensOnEveryInterfaceUnlessAskedForTheLoopbackOnly) {
  const std::uint32_t outside = OutsideAddress();
  if (outside == 0) GTEST_SKIP() << "no interface besides the loopback";
  // First as the object comes (every interface), then as asked.
  for (const int asked : {-1, 1, 0}) {
    if (asked >= 0) t.SetServerLoopbackOnly(asked == 1);
    const bool loopbackOnly = asked == 1;
    int err = 0;
    ASSERT_TRUE(t.InitializeSocket(0, nullptr, &err)) << err;
    const std::uint16_t port = plat::LocalPort(t.m_listenSocket);
    ASSERT_NE(port, 0);
    EXPECT_TRUE(Connects(plat::kLoopbackAddress, port)) << loopbackOnly;
    EXPECT_EQ(Connects(outside, port), !loopbackOnly) << loopbackOnly;
  }
}

}  // namespace
