// The network data server: starting and stopping it, and the records and packets of the host.

#include <cstdio>
#include <cstring>

#include "core/errors.h"
#include "core/platform_handles.h"
#include "core/tracker_lock.h"
#include "kavtracker/tracker2.h"
#include "links/packet.h"
#include "platform/clock.h"
#include "platform/socket.h"
#include "platform/thread.h"
#include "links/links.h"

using kav::links::Links;

namespace {

constexpr int kBacklog = 5;
constexpr int kMaxPort = 65535;

// Startup codes of the socket library and the errors they become; other codes fail without one.
int StartupError(int code) {
  switch (code) {
    case 10014:
      return kav::kErrSocketDataPointer;
    case 10036:
      return kav::kErrSocketBlocking;
    case 10067:
      return kav::kErrSocketTaskLimit;
    case 10091:
      return kav::kErrSocketNotReady;
    case 10092:
      return kav::kErrSocketVersion;
    default:
      return kav::kOk;
  }
}

// An IPv4 socket address as the field keeps it: family 2 (16 bits, little-endian), the port and the
// address in network byte order, eight bytes of zeros. The address (any, unless the host asked for
// the loopback interface only) is kept from the field.
constexpr std::size_t kAddressOffset = 4;

std::uint32_t ServerAddress(const std::uint8_t (&field)[16]) {
  std::uint32_t address = 0;
  for (std::size_t i = 0; i < 4; ++i) address = address << 8 | field[kAddressOffset + i];
  return address;
}

void StoreServerAddress(std::uint8_t (&field)[16], std::uint32_t address, std::uint16_t port) {
  std::memset(field, 0, sizeof field);
  field[0] = 2;
  field[2] = static_cast<std::uint8_t>(port >> 8);
  field[3] = static_cast<std::uint8_t>(port & 0xFFu);
  for (std::size_t i = 0; i < 4; ++i) field[kAddressOffset + i] = static_cast<std::uint8_t>(address >> (24 - 8 * i));
}

}  // namespace

bool CTracker2::InitializeSocket(int port, char* /*text*/, int* err) {
  // A server started before (on this or another port) is stopped first, so that no thread or socket
  // of it is left behind.
  Links(*this).StopNetworkServer();
  m_lastSendResult = -1;

  const int startup = plat::StartSockets();
  if (startup != 0) {
    if (const int error = StartupError(startup)) kav::SetError(err, error);
    return false;
  }
  std::remove("server_socket");  // the outcome does not matter

  const plat::SocketHandle listener = plat::OpenTcpSocket();
  if (listener == plat::kNoSocket) {
    plat::StopSockets();
    return false;
  }
  // A port beyond 16 bits would otherwise be bound as another port.
  const bool portValid = port >= 0 && port <= kMaxPort;
  const std::uint32_t address = ServerAddress(m_serverAddr);
  if (portValid) StoreServerAddress(m_serverAddr, address, static_cast<std::uint16_t>(port));
  if (!portValid || !plat::BindIpv4(listener, address, static_cast<std::uint16_t>(port)) ||
      !plat::Listen(listener, kBacklog)) {
    plat::CloseSocket(listener);
    plat::StopSockets();
    kav::SetError(err, kav::kErrSocketInit);
    return false;
  }
  m_listenSocket = listener;
  m_hListenerThread = plat::CreateThread(&CTracker2::RequestListener, this, false, nullptr);
  if (!m_hListenerThread) {
    Links(*this).StopNetworkServer();
    kav::SetError(err, kav::kErrSocketInit);
    return false;
  }
  return true;
}

// Off by default: the server has always served every interface. Kept in the address field the
// server binds, so the object's layout stays as it is; it takes effect at the next start.
void CTracker2::SetServerLoopbackOnly(bool loopbackOnly) {
  StoreServerAddress(m_serverAddr, loopbackOnly ? plat::kLoopbackAddress : plat::kAnyAddress,
                     static_cast<std::uint16_t>(m_serverAddr[2] << 8 | m_serverAddr[3]));
}

// Ends the listener (it looks for the request between short waits), then the sender, which closes
// the client connection on its way out; then the sockets. Nothing of the server outlives this.
void Links::StopNetworkServer() {
  kav::platform::StopThread(t.m_hListenerThread, nullptr, 0);
  t.m_hListenerThread = nullptr;
  {
    kav::TrackerLock lock(t.m_cs);
    t.m_streaming = 0;
  }
  kav::platform::StopThread(t.m_hSenderThread, nullptr, 0);
  t.m_hSenderThread = nullptr;

  kav::TrackerLock lock(t.m_cs);
  plat::CloseSocket(t.m_clientSocket);
  t.m_clientSocket = plat::kNoSocket;
  if (t.m_listenSocket != plat::kNoSocket) {
    plat::CloseSocket(t.m_listenSocket);
    t.m_listenSocket = plat::kNoSocket;
    plat::StopSockets();
  }
}

void Links::SendPacketLocked(const std::uint8_t* packet) {
  // The send never blocks, so a client that stops reading cannot hold the lock (and with it the
  // real-time cycle); the connection is only ever closed under the lock, so it cannot be closed
  // (and its number reused) during a send.
  const long sent = plat::SendNow(t.m_clientSocket, packet, kav::links::kPacketSize);
  t.m_lastSendResult = static_cast<std::int32_t>(sent);
  // A packet cut short would leave the client unable to find the next one.
  if (sent > 0 && static_cast<std::size_t>(sent) < kav::links::kPacketSize) plat::ShutdownSocket(t.m_clientSocket);
}

bool CTracker2::TrackerSendEtherData(ETHER_DATA* data) {
  if (!data) return false;
  {
    kav::TrackerLock lock(m_cs);
    if (!m_streaming) return false;
    const kav::links::Packet packet = kav::links::EtherPacket(*data);
    Links(*this).SendPacketLocked(packet.data());
  }
  plat::SleepMs(kav::links::kPacketPeriodMs);
  return true;
}

void CTracker2::TrackerGetEtherData(ETHER_DATA* data) {
  if (!data) return;
  kav::TrackerLock lock(m_cs);
  ETHER_DATA d{};
  d.x = m_rtLive.x;
  d.y = m_rtLive.y;
  d.z = m_rtLive.z;
  d.flags = static_cast<std::uint8_t>((m_beamBreakLatch ? 0x01u : 0u) | (m_rtLive.notInPosition ? 0x02u : 0u) |
                                      (m_rtLive.beamLost ? 0x04u : 0u));
  d.photoIntensity = m_rtLive.photoIntensity;
  *data = d;
}
