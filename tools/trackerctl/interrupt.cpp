#include "interrupt.h"

#include <signal.h>
#include <unistd.h>

#include <atomic>

namespace trackerctl {

namespace {

std::atomic<int> g_requests{0};

extern "C" void OnSignal(int) {
  if (g_requests.fetch_add(1) >= 1) _exit(kExitInterrupted);
}

}  // namespace

void InstallInterruptHandlers() {
  struct sigaction action {};
  action.sa_handler = OnSignal;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
}

bool Interrupted() { return g_requests.load() > 0; }

void ClearInterrupt() { g_requests.store(0); }

}  // namespace trackerctl
