/*
 * Wraps POSIX IPv4 TCP sockets and local socket pairs behind integer handles, each the descriptor
 * plus one. Every call first checks the handle with Valid and reports failure without touching any
 * descriptor when it is refused. Blocking system calls are retried while a signal interrupts them.
 * The poll-based waits instead report an interruption as a time-out, so the caller simply loops.
 * StartSockets and StopSockets have nothing to set up on this platform.
 */
#include "platform/socket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <vector>

namespace plat {
namespace {

// Handles are descriptors plus one, so that descriptor 0 is still a valid socket.
int Descriptor(SocketHandle socket) { return static_cast<int>(socket - 1); }
// A negative descriptor from a failed ::socket or accept4 becomes kNoSocket directly; for example,
// descriptor 0 becomes handle 1.
SocketHandle Handle(int descriptor) { return descriptor >= 0 ? static_cast<SocketHandle>(descriptor) + 1 : kNoSocket; }
// Handles whose descriptor would exceed INT_MAX are refused, so the cast in Descriptor always fits
// an int.
bool Valid(SocketHandle socket) { return socket > kNoSocket && socket - 1 <= INT_MAX; }

// Takes host-order numbers; htonl and htons store them in network byte order.
sockaddr_in Ipv4(std::uint32_t address, std::uint16_t port) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(address);
  a.sin_port = htons(port);
  return a;
}

// The result of setsockopt is ignored; a missing option does not make the caller fail.
void SetOption(int descriptor, int level, int option) {
  const int on = 1;
  ::setsockopt(descriptor, level, option, &on, sizeof on);
}

}  // namespace

int StartSockets() { return 0; }

void StopSockets() {}

SocketHandle OpenTcpSocket() { return Handle(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP)); }

bool BindIpv4(SocketHandle socket, std::uint32_t address, std::uint16_t port) {
  if (!Valid(socket)) return false;
  // On POSIX this only lets a new listener bind past connections in TIME_WAIT; it does not let two
  // listeners share a port (a Windows backend must not use the option of that name, which does).
  SetOption(Descriptor(socket), SOL_SOCKET, SO_REUSEADDR);
  const sockaddr_in a = Ipv4(address, port);
  return ::bind(Descriptor(socket), reinterpret_cast<const sockaddr*>(&a), sizeof a) == 0;
}

bool Listen(SocketHandle socket, int backlog) { return Valid(socket) && ::listen(Descriptor(socket), backlog) == 0; }

bool ConnectIpv4(SocketHandle socket, std::uint32_t address, std::uint16_t port) {
  if (!Valid(socket)) return false;
  const sockaddr_in a = Ipv4(address, port);
  int result;
  do {
    result = ::connect(Descriptor(socket), reinterpret_cast<const sockaddr*>(&a), sizeof a);
  } while (result != 0 && errno == EINTR);
  return result == 0;
}

// Returns 0 for an invalid handle, a failed query or a non-IPv4 address, so a port of 0 means
// "unknown". After binding port 0 it gives the port the kernel picked.
std::uint16_t LocalPort(SocketHandle socket) {
  if (!Valid(socket)) return 0;
  sockaddr_in a{};
  socklen_t size = sizeof a;
  if (::getsockname(Descriptor(socket), reinterpret_cast<sockaddr*>(&a), &size) != 0 || a.sin_family != AF_INET) {
    return 0;
  }
  return ntohs(a.sin_port);
}

Readiness WaitReadable(SocketHandle socket, std::uint32_t timeoutMs) {
  if (!Valid(socket)) return Readiness::kFailed;
  pollfd p{Descriptor(socket), POLLIN, 0};
  // poll takes an int, so larger time-outs, including kInfinite, are clamped to INT_MAX ms.
  const int timeout = timeoutMs > static_cast<std::uint32_t>(INT_MAX) ? INT_MAX : static_cast<int>(timeoutMs);
  const int result = ::poll(&p, 1, timeout);
  if (result < 0) return errno == EINTR ? Readiness::kTimeout : Readiness::kFailed;
  if (result == 0) return Readiness::kTimeout;
  // POLLNVAL means the descriptor is not open.
  if (p.revents & POLLNVAL) return Readiness::kFailed;
  return Readiness::kReady;  // readable, or hung up / in error: the next call reports which
}

// ready must hold count entries. Each invalid handle is marked ready at once, and any such mark
// turns the poll into a non-blocking check of the others.
Readiness WaitReadableAny(const SocketHandle* sockets, std::size_t count, std::uint32_t timeoutMs, bool* ready) {
  if (!sockets || !ready || count == 0) return Readiness::kFailed;
  std::vector<pollfd> polls(count);
  for (std::size_t i = 0; i < count; ++i) {
    // An invalid handle polls as a negative descriptor, which poll skips: it is reported at once.
    polls[i] = pollfd{Valid(sockets[i]) ? Descriptor(sockets[i]) : -1, POLLIN, 0};
    ready[i] = !Valid(sockets[i]);
  }
  bool any = std::find(ready, ready + count, true) != ready + count;
  // Example: if sockets[1] is invalid, any is true, the time-out is 0, and the call returns kReady
  // without blocking.
  const int timeout = any ? 0 : (timeoutMs > static_cast<std::uint32_t>(INT_MAX) ? INT_MAX : static_cast<int>(timeoutMs));
  const int result = ::poll(polls.data(), static_cast<nfds_t>(count), timeout);
  // An EINTR result skips the scan below, so the outcome rests only on invalid handles, and is
  // otherwise kTimeout.
  if (result < 0 && errno != EINTR) return Readiness::kFailed;
  for (std::size_t i = 0; result > 0 && i < count; ++i) {
    if (polls[i].revents != 0) ready[i] = true;  // readable, hung up, in error or not open
  }
  any = any || std::find(ready, ready + count, true) != ready + count;
  return any ? Readiness::kReady : Readiness::kTimeout;
}

SocketHandle Accept(SocketHandle listener) {
  if (!Valid(listener)) return kNoSocket;
  int descriptor;
  do {
    descriptor = ::accept4(Descriptor(listener), nullptr, nullptr, SOCK_CLOEXEC);
  } while (descriptor < 0 && errno == EINTR);
  // Turns off Nagle's algorithm on each accepted connection, so small sends leave at once; a
  // failure here is ignored.
  if (descriptor >= 0) SetOption(descriptor, IPPROTO_TCP, TCP_NODELAY);
  return Handle(descriptor);
}

// Returns the number of bytes read, 0 when the peer has closed its end, or -1 on error.
long Receive(SocketHandle socket, void* buffer, std::size_t size) {
  if (!Valid(socket) || (!buffer && size > 0)) return -1;
  ssize_t result;
  do {
    result = ::recv(Descriptor(socket), buffer, size, 0);
  } while (result < 0 && errno == EINTR);
  return static_cast<long>(result);
}

// Never blocks: when the send buffer is full it may send fewer than size bytes, or return -1 with
// EAGAIN. MSG_NOSIGNAL turns a write to a closed peer into -1 instead of SIGPIPE.
long SendNow(SocketHandle socket, const void* data, std::size_t size) {
  if (!Valid(socket) || (!data && size > 0)) return -1;
  ssize_t result;
  do {
    result = ::send(Descriptor(socket), data, size, MSG_DONTWAIT | MSG_NOSIGNAL);
  } while (result < 0 && errno == EINTR);
  return static_cast<long>(result);
}

// Ends both directions but keeps the descriptor open; the handle stays valid until CloseSocket.
void ShutdownSocket(SocketHandle socket) {
  if (Valid(socket)) ::shutdown(Descriptor(socket), SHUT_RDWR);
}

void CloseSocket(SocketHandle socket) {
  if (Valid(socket)) ::close(Descriptor(socket));
}

// Both ends are connected to each other; pair is left unchanged on failure.
bool SocketPair(SocketHandle pair[2]) {
  int descriptors[2];
  if (!pair || ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, descriptors) != 0) return false;
  pair[0] = Handle(descriptors[0]);
  pair[1] = Handle(descriptors[1]);
  return true;
}

}  // namespace plat
