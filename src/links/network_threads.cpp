// Threads of the network data server: the listener that takes connections and their requests, and
// the sender that streams the live position.

#include <array>
#include <chrono>

#include "core/platform_handles.h"
#include "core/tracker_lock.h"
#include "kavtracker/tracker2.h"
#include "links/packet.h"
#include "links/pending_requests.h"
#include "links/request.h"
#include "links/send_schedule.h"
#include "platform/clock.h"
#include "platform/socket.h"
#include "platform/thread.h"
#include "links/links.h"

using kav::links::Links;

namespace {

using kav::links::PendingRequests;
using kav::links::Request;

// Real time a connection has to send its whole request. Connections wait side by side, so this
// only bounds how long a silent one holds its descriptor.
constexpr auto kRequestPatience = std::chrono::milliseconds(5000);

}  // namespace

// The connection accepted last receives the packets; the one it replaces is handed back.
std::intptr_t Links::AdoptClient(std::intptr_t client) {
  kav::TrackerLock lock(t.m_cs);
  const std::intptr_t replaced = t.m_clientSocket;
  t.m_clientSocket = client;
  return replaced;
}

void Links::StartStreaming() {
  kav::TrackerLock lock(t.m_cs);
  if (t.m_streaming) return;  // one sender at a time
  // The previous sender has ended (a stop waits for it); only its handle is left.
  kav::platform::CloseThreadHandle(t.m_hSenderThread);
  t.m_streaming = 1;
  t.m_hSenderThread = plat::CreateThread(&CTracker2::DataSender, &t, false, nullptr);
  if (!t.m_hSenderThread) t.m_streaming = 0;
}

// The sender ends within one period; waiting for it keeps a quick stop and start from running two
// senders at once.
void Links::StopStreaming() {
  {
    kav::TrackerLock lock(t.m_cs);
    t.m_streaming = 0;
  }
  if (!t.m_hSenderThread) return;
  // Interrupted only when the listener itself is being stopped, which then ends the sender.
  if (plat::WaitThread(static_cast<plat::ThreadHandle>(t.m_hSenderThread), plat::kInfinite) !=
      plat::WaitResult::kSignaled) {
    return;
  }
  kav::platform::CloseThreadHandle(t.m_hSenderThread);
  t.m_hSenderThread = nullptr;
}

// Accepts connections and reads one request from each. Every connection still sending its request
// is waited on together with the listening socket, each with its own patience: a silent or
// half-sent request never holds up another client. A connection is read no further once its
// request is in; it stays open while it is the one the packets go to and is closed otherwise.
std::uint32_t CTracker2::RequestListener(void* tracker) {
  auto* self = static_cast<CTracker2*>(tracker);
  const plat::SocketHandle listener = self->m_listenSocket;
  const auto streamedTo = [self] {
    kav::TrackerLock lock(self->m_cs);
    return static_cast<plat::SocketHandle>(self->m_clientSocket);
  };
  const auto release = [&](plat::SocketHandle socket) {
    if (socket != streamedTo()) plat::CloseSocket(socket);
  };
  // Acts on a request; returns the connection that a stop made the sender close (kNoSocket: none).
  const auto act = [&](Request request) {
    if (request == Request::kStart) Links(*self).StartStreaming();
    if (request != Request::kStop) return plat::kNoSocket;
    const plat::SocketHandle streamed = streamedTo();
    Links(*self).StopStreaming();
    return streamedTo() != streamed ? streamed : plat::kNoSocket;
  };

  PendingRequests pending;
  std::array<plat::SocketHandle, 1 + PendingRequests::kCapacity> sockets{};
  std::array<bool, 1 + PendingRequests::kCapacity> ready{};
  while (!plat::TerminationRequested()) {
    sockets[0] = listener;
    const std::size_t count = 1 + pending.Sockets(sockets.data() + 1);
    const std::uint32_t waitMs = pending.WaitMs(std::chrono::steady_clock::now(), kav::links::kPollSliceMs);
    if (plat::WaitReadableAny(sockets.data(), count, waitMs, ready.data()) == plat::Readiness::kFailed) break;

    // Requests first, oldest connection first, then the next connection.
    for (std::size_t i = 1; i < count; ++i) {
      const plat::SocketHandle socket = sockets[i];
      if (!ready[i] || !pending.Holds(socket)) continue;
      const PendingRequests::Progress progress = pending.Receive(socket);
      if (progress == PendingRequests::Progress::kWaiting) continue;
      const Request request =
          progress == PendingRequests::Progress::kComplete ? pending.Parsed(socket) : Request::kIgnored;
      pending.Remove(socket);
      const plat::SocketHandle closed = act(request);
      pending.Remove(closed);
      if (closed != socket) release(socket);
    }
    pending.RemoveExpired(std::chrono::steady_clock::now(), release);
    if (!ready[0]) continue;
    const plat::SocketHandle accepted = plat::Accept(listener);
    if (accepted == plat::kNoSocket) break;
    // The replaced connection gets no more packets; one still sending its request is closed once
    // that is done.
    const plat::SocketHandle replaced = Links(*self).AdoptClient(accepted);
    if (!pending.Holds(replaced)) plat::CloseSocket(replaced);
    release(pending.Add(accepted, std::chrono::steady_clock::now() + kRequestPatience));
  }
  pending.RemoveAll(release);
  return 0;
}

std::uint32_t CTracker2::DataSender(void* tracker) {
  auto* self = static_cast<CTracker2*>(tracker);
  plat::Clock& clock = plat::Clock::Instance();
  kav::links::SendSchedule schedule(clock.NowMsPrecise(), kav::links::kPacketPeriodMs);
  for (;;) {
    {
      kav::TrackerLock lock(self->m_cs);
      if (!self->m_streaming || plat::TerminationRequested()) {
        plat::CloseSocket(self->m_clientSocket);
        self->m_clientSocket = plat::kNoSocket;
        return 0;
      }
      const kav::links::Packet packet = kav::links::StreamPacket(self->m_rtLive, self->m_rotation, self->m_translation);
      Links(*self).SendPacketLocked(packet.data());
    }
    clock.SleepUntilMs(schedule.Next(clock.NowMsPrecise()));
  }
}
