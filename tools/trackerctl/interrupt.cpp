#include "interrupt.h"

#include <signal.h>
#include <unistd.h>

#include <atomic>

namespace trackerctl {

namespace {

std::atomic<int> g_requests{0};

extern "C" void OnSignal(int number) {
#if defined(_WIN32)
  ::signal(number, OnSignal);  // the C runtime resets the handler before each call
#else
  static_cast<void>(number);
#endif
  if (g_requests.fetch_add(1) >= 1) _exit(kExitInterrupted);
}

}  // namespace

void InstallInterruptHandlers() {
#if defined(_WIN32)
  // Windows has no sigaction; its C runtime delivers Ctrl+C as SIGINT.
  ::signal(SIGINT, OnSignal);
  ::signal(SIGTERM, OnSignal);
#else
  struct sigaction action {};
  action.sa_handler = OnSignal;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
#endif
}

bool Interrupted() { return g_requests.load() > 0; }

void ClearInterrupt() { g_requests.store(0); }

}  // namespace trackerctl
