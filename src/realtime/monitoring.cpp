// The monitoring thread.

#include "core/platform_handles.h"
#include "kavtracker/tracker2.h"
#include "platform/event.h"
#include "platform/thread.h"

std::uint32_t CTracker2::RealTime_Monitoring(void* arg) {
  auto* self = static_cast<CTracker2*>(arg);
  // Until the real-time cycle is built the thread only waits for its stop request.
  while (plat::SafePoint()) {
    const plat::WaitResult r = plat::Wait(static_cast<plat::EventHandle>(self->m_hRealtimeEvent), plat::kInfinite);
    if (r != plat::WaitResult::kTimeout) break;
  }
  return self->m_rtExitCode;
}
