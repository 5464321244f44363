// A host program built only against the public headers: it connects to the tracker (the simulated
// one, on this machine), jogs the gimbal to two targets, reads the live record and closes.
//
//   example_connect_and_jog PARAMETER_FILE_BASE

#include <chrono>
#include <cstdio>
#include <thread>

#include "kavtracker/tracker2.h"

namespace {

// Calls a step-wise operation until its completion flag turns true, a step every millisecond (as a
// host's timer would), for at most two minutes.
template <typename Step>
bool RunSteps(Step step) {
  bool done = false;
  bool ok = true;
  for (int calls = 0; ok && !done && calls < 120000; ++calls) {
    ok = step(&done);
    if (!done) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return ok && done;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s PARAMETER_FILE_BASE\n", argv[0]);
    return 2;
  }
  CTracker2 tracker;
  int err = 0;
  char second[] = "";
  if (!RunSteps([&](bool* done) { return tracker.TrackerInitialization(done, false, argv[1], second, &err); })) {
    std::printf("initialisation failed: %s\n", tracker.errorMsg(err));
    return 1;
  }
  char text[64];
  tracker.getControlVersion(text);
  std::printf("connected: %s\n", text);

  const TARGET_EXTENDED targets[] = {{true, true, 20.0f, 5.0f}, {false, true, -10.0f, 2.5f}};
  for (TARGET_EXTENDED target : targets) {
    if (!RunSteps([&](bool* done) { return tracker.TrackerJoggingMotion(done, false, &target, &err); })) {
      std::printf("jog failed: %s\n", tracker.errorMsg(err));
      tracker.TrackerClosingOperation(&err);
      return 1;
    }
    const REALTIME_INFO* info = tracker.TrackerMonitoringData(8);
    std::printf("at azimuth %.4f, elevation %.4f\n", info->azimuth, info->elevation);
  }
  const REALTIME_INFO* info = tracker.TrackerMonitoringData(8);
  const bool there = info->azimuth > 9.99f && info->azimuth < 10.01f && info->elevation > 7.49f && info->elevation < 7.51f;
  if (!tracker.TrackerClosingOperation(&err)) {
    std::printf("closing failed: %s\n", tracker.errorMsg(err));
    return 1;
  }
  std::printf(there ? "done\n" : "the gimbal is not where it was sent\n");
  return there ? 0 : 1;
}
