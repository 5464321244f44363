// Threads of the network data server: the listener that takes connections and their requests, and
// the sender that streams the live position.

#include "core/platform_handles.h"
#include "core/tracker_lock.h"
#include "kavtracker/tracker2.h"
#include "links/packet.h"
#include "links/request.h"
#include "platform/clock.h"
#include "platform/socket.h"
#include "platform/thread.h"

namespace {

// Real time a client has to send its whole request: one that connects and stays silent must not
// keep every later client out.
constexpr std::uint32_t kRequestPatienceMs = 5000;

}  // namespace

// The connection accepted last receives the packets. The one it replaces gets no more, so it is
// closed rather than left open for ever.
void CTracker2::AdoptClient(std::intptr_t client) {
  kav::TrackerLock lock(m_cs);
  plat::CloseSocket(m_clientSocket);
  m_clientSocket = client;
}

void CTracker2::StartStreaming() {
  kav::TrackerLock lock(m_cs);
  if (m_streaming) return;  // one sender at a time
  // The previous sender has ended (a stop waits for it); only its handle is left.
  kav::platform::CloseThreadHandle(m_hSenderThread);
  m_streaming = 1;
  m_hSenderThread = plat::CreateThread(&CTracker2::DataSender, this, false, nullptr);
  if (!m_hSenderThread) m_streaming = 0;
}

// The sender ends within one period; waiting for it keeps a quick stop and start from running two
// senders at once.
void CTracker2::StopStreaming() {
  {
    kav::TrackerLock lock(m_cs);
    m_streaming = 0;
  }
  if (!m_hSenderThread) return;
  // Interrupted only when the listener itself is being stopped, which then ends the sender.
  if (plat::WaitThread(static_cast<plat::ThreadHandle>(m_hSenderThread), plat::kInfinite) !=
      plat::WaitResult::kSignaled) {
    return;
  }
  kav::platform::CloseThreadHandle(m_hSenderThread);
  m_hSenderThread = nullptr;
}

std::uint32_t CTracker2::RequestListener(void* tracker) {
  auto* self = static_cast<CTracker2*>(tracker);
  const plat::SocketHandle listener = self->m_listenSocket;
  for (;;) {
    if (kav::links::AwaitReadable(listener, kav::links::kNoDeadline) != kav::links::Arrival::kReady) return 0;
    const plat::SocketHandle client = plat::Accept(listener);
    if (client == plat::kNoSocket) return 0;
    self->AdoptClient(client);

    std::uint8_t request[kav::links::kRequestSize];
    if (!kav::links::ReceiveRequest(client, request, kRequestPatienceMs)) {
      if (plat::TerminationRequested()) return 0;
      continue;
    }
    switch (kav::links::ParseRequest(request, sizeof request)) {
      case kav::links::Request::kStart:
        self->StartStreaming();
        break;
      case kav::links::Request::kStop:
        self->StopStreaming();
        break;
      case kav::links::Request::kIgnored:
        break;
    }
  }
}

std::uint32_t CTracker2::DataSender(void* tracker) {
  auto* self = static_cast<CTracker2*>(tracker);
  for (;;) {
    {
      kav::TrackerLock lock(self->m_cs);
      if (!self->m_streaming || plat::TerminationRequested()) {
        plat::CloseSocket(self->m_clientSocket);
        self->m_clientSocket = plat::kNoSocket;
        return 0;
      }
      const kav::links::Packet packet = kav::links::StreamPacket(self->m_rtLive, self->m_rotation, self->m_translation);
      self->SendPacketLocked(packet.data());
    }
    plat::SleepMs(kav::links::kPacketPeriodMs);
  }
}
