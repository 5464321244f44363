#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/export.h"

namespace plat {

// TCP/IPv4 sockets for the network data server and its clients.
//
// A socket is an opaque handle; 0 means "no socket", so a cleared field holds none. Every call
// refuses kNoSocket. Addresses and ports are in host byte order. No call raises a signal: a send to a
// peer that has gone fails with -1 instead of ending the process.
using SocketHandle = std::intptr_t;
constexpr SocketHandle kNoSocket = 0;

constexpr std::uint32_t kAnyAddress = 0x00000000u;
constexpr std::uint32_t kLoopbackAddress = 0x7F000001u;

// Starts the socket library. 0 on success, else the library's startup error code (10014, 10036,
// 10067, 10091 or 10092 where such a library exists; on POSIX there is nothing to start).
PLAT_API int StartSockets();
// Balances one successful StartSockets.
PLAT_API void StopSockets();

PLAT_API SocketHandle OpenTcpSocket();
// Binds to the address and port (0: an ephemeral port, see LocalPort). A restarted server may bind
// again at once although connections of its previous run still linger on the port.
PLAT_API bool BindIpv4(SocketHandle socket, std::uint32_t address, std::uint16_t port);
PLAT_API bool Listen(SocketHandle socket, int backlog);
PLAT_API bool ConnectIpv4(SocketHandle socket, std::uint32_t address, std::uint16_t port);
// The port the socket is bound to; 0 when it is not bound or unknown.
PLAT_API std::uint16_t LocalPort(SocketHandle socket);

enum class Readiness { kReady, kTimeout, kFailed };
// Waits up to timeoutMs of real time until the socket has a connection to accept, data to read, or
// its peer has closed.
PLAT_API Readiness WaitReadable(SocketHandle socket, std::uint32_t timeoutMs);
// Waits up to timeoutMs of real time until at least one of `count` sockets is readable in that sense
// (or is no socket at all). ready[i] tells which; kReady when any is.
PLAT_API Readiness WaitReadableAny(const SocketHandle* sockets, std::size_t count, std::uint32_t timeoutMs,
                                   bool* ready);

// The next pending connection (with small writes sent at once); kNoSocket on failure.
PLAT_API SocketHandle Accept(SocketHandle listener);

// Bytes received (at most size), 0 when the peer has closed, -1 on failure.
PLAT_API long Receive(SocketHandle socket, void* buffer, std::size_t size);
// Hands the bytes to the connection without ever blocking: the count taken (possibly fewer than
// size when the peer does not read), or -1 on failure.
PLAT_API long SendNow(SocketHandle socket, const void* data, std::size_t size);

// Ends both directions; the handle stays valid until CloseSocket.
PLAT_API void ShutdownSocket(SocketHandle socket);
PLAT_API void CloseSocket(SocketHandle socket);

// Two connected stream sockets, for tests of code that talks over a connection.
PLAT_API bool SocketPair(SocketHandle pair[2]);

}  // namespace plat
