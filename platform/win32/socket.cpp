#include "platform/socket.h"

#include <winsock2.h>
#include <ws2tcpip.h>

#include <algorithm>
#include <climits>
#include <vector>

namespace plat {

namespace {

// Winsock's SOCKET values are never 0, so the handle is the SOCKET itself.
SOCKET Native(SocketHandle socket) { return static_cast<SOCKET>(socket); }
SocketHandle Handle(SOCKET socket) { return socket == INVALID_SOCKET ? kNoSocket : static_cast<SocketHandle>(socket); }
bool Valid(SocketHandle socket) { return socket != kNoSocket && Native(socket) != INVALID_SOCKET; }

sockaddr_in Ipv4(std::uint32_t address, std::uint16_t port) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(address);
  a.sin_port = htons(port);
  return a;
}

void SetOption(SOCKET socket, int level, int option) {
  const BOOL on = TRUE;
  ::setsockopt(socket, level, option, reinterpret_cast<const char*>(&on), sizeof on);
}

void SetBlocking(SOCKET socket, bool blocking) {
  u_long nonBlocking = blocking ? 0 : 1;
  ::ioctlsocket(socket, FIONBIO, &nonBlocking);
}

INT PollTimeout(std::uint32_t timeoutMs) {
  return timeoutMs > static_cast<std::uint32_t>(INT_MAX) ? INT_MAX : static_cast<INT>(timeoutMs);
}

// The layer's own hold on Winsock, taken with the first socket and kept for the process: code that
// opens sockets without StartSockets (which POSIX does not need) works the same on Windows.
void EnsureStarted() {
  static const bool started = [] {
    WSADATA data{};
    return ::WSAStartup(MAKEWORD(2, 2), &data) == 0;
  }();
  static_cast<void>(started);
}

}  // namespace

int StartSockets() {
  WSADATA data{};
  return ::WSAStartup(MAKEWORD(2, 2), &data);
}

void StopSockets() { ::WSACleanup(); }

SocketHandle OpenTcpSocket() {
  EnsureStarted();
  // Not inherited by child processes, as the POSIX sockets are closed on exec.
  const SOCKET s = ::WSASocketW(AF_INET, SOCK_STREAM, IPPROTO_TCP, nullptr, 0, WSA_FLAG_NO_HANDLE_INHERIT);
  return Handle(s);
}

bool BindIpv4(SocketHandle socket, std::uint32_t address, std::uint16_t port) {
  if (!Valid(socket)) return false;
  // Windows binds past connections that linger in TIME_WAIT by itself. SO_REUSEADDR is not set: on
  // Windows it would let a second listener take the same port. SO_EXCLUSIVEADDRUSE keeps others off.
  SetOption(Native(socket), SOL_SOCKET, SO_EXCLUSIVEADDRUSE);
  const sockaddr_in a = Ipv4(address, port);
  return ::bind(Native(socket), reinterpret_cast<const sockaddr*>(&a), sizeof a) == 0;
}

bool Listen(SocketHandle socket, int backlog) { return Valid(socket) && ::listen(Native(socket), backlog) == 0; }

bool ConnectIpv4(SocketHandle socket, std::uint32_t address, std::uint16_t port) {
  if (!Valid(socket)) return false;
  const sockaddr_in a = Ipv4(address, port);
  return ::connect(Native(socket), reinterpret_cast<const sockaddr*>(&a), sizeof a) == 0;
}

std::uint16_t LocalPort(SocketHandle socket) {
  if (!Valid(socket)) return 0;
  sockaddr_in a{};
  int size = sizeof a;
  if (::getsockname(Native(socket), reinterpret_cast<sockaddr*>(&a), &size) != 0 || a.sin_family != AF_INET) {
    return 0;
  }
  return ntohs(a.sin_port);
}

Readiness WaitReadable(SocketHandle socket, std::uint32_t timeoutMs) {
  if (!Valid(socket)) return Readiness::kFailed;
  WSAPOLLFD p{Native(socket), POLLRDNORM, 0};
  const int result = ::WSAPoll(&p, 1, PollTimeout(timeoutMs));
  if (result < 0) return Readiness::kFailed;
  if (result == 0) return Readiness::kTimeout;
  if (p.revents & POLLNVAL) return Readiness::kFailed;
  return Readiness::kReady;  // readable, or hung up / in error: the next call reports which
}

Readiness WaitReadableAny(const SocketHandle* sockets, std::size_t count, std::uint32_t timeoutMs, bool* ready) {
  if (!sockets || !ready || count == 0) return Readiness::kFailed;
  std::vector<WSAPOLLFD> polls;
  std::vector<std::size_t> which;
  bool any = false;
  for (std::size_t i = 0; i < count; ++i) {
    // An invalid handle is reported at once.
    ready[i] = !Valid(sockets[i]);
    any = any || ready[i];
    if (!ready[i]) {
      polls.push_back(WSAPOLLFD{Native(sockets[i]), POLLRDNORM, 0});
      which.push_back(i);
    }
  }
  if (polls.empty()) return Readiness::kReady;
  const int result = ::WSAPoll(polls.data(), static_cast<ULONG>(polls.size()), any ? 0 : PollTimeout(timeoutMs));
  if (result < 0) return Readiness::kFailed;
  for (std::size_t k = 0; result > 0 && k < polls.size(); ++k) {
    if (polls[k].revents != 0) ready[which[k]] = true;  // readable, hung up, in error or not open
  }
  any = any || std::find(ready, ready + count, true) != ready + count;
  return any ? Readiness::kReady : Readiness::kTimeout;
}

SocketHandle Accept(SocketHandle listener) {
  if (!Valid(listener)) return kNoSocket;
  const SOCKET s = ::accept(Native(listener), nullptr, nullptr);
  if (s != INVALID_SOCKET) {
    // An accepted socket inherits the listener's state; it is made blocking and handed over at once.
    SetBlocking(s, true);
    SetOption(s, IPPROTO_TCP, TCP_NODELAY);
    ::SetHandleInformation(reinterpret_cast<HANDLE>(s), HANDLE_FLAG_INHERIT, 0);
  }
  return Handle(s);
}

long Receive(SocketHandle socket, void* buffer, std::size_t size) {
  if (!Valid(socket) || (!buffer && size > 0)) return -1;
  const int part = size > static_cast<std::size_t>(INT_MAX) ? INT_MAX : static_cast<int>(size);
  for (;;) {
    const int result = ::recv(Native(socket), static_cast<char*>(buffer), part, 0);
    // A SendNow on another thread may have the socket non-blocking for a moment: wait and read again.
    if (result < 0 && ::WSAGetLastError() == WSAEWOULDBLOCK) {
      WSAPOLLFD p{Native(socket), POLLRDNORM, 0};
      if (::WSAPoll(&p, 1, INT_MAX) < 0) return -1;
      continue;
    }
    return result < 0 ? -1 : result;
  }
}

long SendNow(SocketHandle socket, const void* data, std::size_t size) {
  if (!Valid(socket) || (!data && size > 0)) return -1;
  // Winsock has no per-call "do not wait": the socket is non-blocking for the call.
  const int part = size > static_cast<std::size_t>(INT_MAX) ? INT_MAX : static_cast<int>(size);
  SetBlocking(Native(socket), false);
  const int result = ::send(Native(socket), static_cast<const char*>(data), part, 0);
  const int error = ::WSAGetLastError();
  SetBlocking(Native(socket), true);
  if (result < 0) return error == WSAEWOULDBLOCK ? 0 : -1;
  return result;
}

void ShutdownSocket(SocketHandle socket) {
  if (Valid(socket)) ::shutdown(Native(socket), SD_BOTH);
}

void CloseSocket(SocketHandle socket) {
  if (Valid(socket)) ::closesocket(Native(socket));
}

bool SocketPair(SocketHandle pair[2]) {
  if (!pair) return false;
  // Windows has no socketpair: a listener on the loopback connects the two ends.
  const SocketHandle listener = OpenTcpSocket();
  SocketHandle client = OpenTcpSocket();
  SocketHandle server = kNoSocket;
  const bool ok = listener != kNoSocket && client != kNoSocket && BindIpv4(listener, kLoopbackAddress, 0) &&
                  Listen(listener, 1) && ConnectIpv4(client, kLoopbackAddress, LocalPort(listener)) &&
                  (server = Accept(listener)) != kNoSocket;
  CloseSocket(listener);
  if (!ok) {
    CloseSocket(client);
    return false;
  }
  SetOption(Native(client), IPPROTO_TCP, TCP_NODELAY);
  pair[0] = client;
  pair[1] = server;
  return true;
}

}  // namespace plat
