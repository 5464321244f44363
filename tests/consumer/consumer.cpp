// A host that knows the library only as installed: it registers the installed workshop scene with
// the simulated tracker, connects, homes, takes an averaged reading of the reflector in the home
// nest and compares it with where the scene puts that reflector. Exits non-zero on any failure.

#include <cmath>
#include <cstdio>
#include <string>

#include "kavtracker/tracker2.h"
#include "platform/clock.h"
#include "platform/event.h"
#include "sim/scene_format.h"
#include "velcore/registry.h"

namespace {

constexpr double kTimeScale = 5.0;           // simulated time runs this much faster than real time
constexpr std::uint32_t kUpdateWaitMs = 2000;  // clock time; a sample arrives every millisecond
constexpr int kMaxSteps = 200000;            // bounds every step-wise run
constexpr double kNestToleranceMm = 0.05;    // the scene's sensor noise averages well below this

// Calls one step of a step-wise operation per sample until its completion flag turns true.
template <typename Step>
bool RunSteps(plat::EventHandle update, Step step) {
  bool done = false;
  for (int calls = 0; calls < kMaxSteps; ++calls) {
    plat::ResetEvent(update);
    if (!step(&done)) return false;
    if (done) return true;
    plat::Wait(update, kUpdateWaitMs);
  }
  std::printf("no completion after %d steps\n", kMaxSteps);
  return false;
}

int Fail(CTracker2& tracker, const char* what, int err) {
  std::printf("%s failed: %s\n", what, tracker.errorMsg(err));
  int closeErr = 0;
  tracker.TrackerClosingOperation(&closeErr);
  return 1;
}

}  // namespace

int main() {
  const std::string data = KAV_DATA_DIR;
  plat::Clock::Instance().SetScaled(kTimeScale);

  const kav::sim::SceneParseResult parsed = kav::sim::LoadSceneFile(data + "/scenes/adm_tracker.scene");
  if (!parsed.ok) {
    std::printf("scene line %d: %s\n", parsed.line, parsed.message.c_str());
    return 1;
  }
  std::string error;
  const velcore::SimulatorHandle sim = velcore::RegisterSimulator(parsed.scene, &error);
  if (!sim) {
    std::printf("scene not registered: %s\n", error.c_str());
    return 1;
  }

  CTracker2 tracker;
  int err = 0;
  std::string prm = data + "/parameters/adm_tracker";
  char second[] = "";
  if (!tracker.TrackerInitialization(parsed.scene.port.c_str(), parsed.scene.rate, &prm[0], second, &err)) {
    return Fail(tracker, "initialisation", err);
  }
  plat::EventHandle update = plat::OpenEvent("UpdateEvent");
  if (!update) return Fail(tracker, "opening UpdateEvent", 0);

  if (!RunSteps(update, [&](bool* done) { return tracker.TrackerHomingOperation(done, false, &err); })) {
    plat::CloseEvent(update);
    return Fail(tracker, "homing", err);
  }

  float progress = 0.0f;
  RESET_CARTESIAN mean{};
  float meanDev = 0.0f;
  float maxDev = 0.0f;
  float rmsDev = 0.0f;
  const bool read = RunSteps(update, [&](bool* done) {
    return tracker.TrackerNestReading(done, false, 100, &progress, &mean, &meanDev, &maxDev, &rmsDev, &err);
  });
  plat::CloseEvent(update);
  if (!read) return Fail(tracker, "nest reading", err);

  const kav::sim::TruthSnapshot truth = sim->Truth();
  const kav::sim::Vec3& p = truth.targetPosition;
  const double off = std::sqrt((mean.x - p.x) * (mean.x - p.x) + (mean.y - p.y) * (mean.y - p.y) +
                               (mean.z - p.z) * (mean.z - p.z));
  std::printf("nest %s: measured %.4f %.4f %.4f mm, true %.4f %.4f %.4f mm, off by %.4f mm (rms %.4f mm)\n",
              truth.targetName.c_str(), mean.x, mean.y, mean.z, p.x, p.y, p.z, off, rmsDev);
  if (!tracker.TrackerClosingOperation(&err)) return Fail(tracker, "closing", err);
  velcore::UnregisterSimulator(parsed.scene.port);
  const bool ok = truth.targetName == "nest" && off < kNestToleranceMm;
  std::printf(ok ? "consumer passed\n" : "consumer FAILED: the reading is not the nest's position\n");
  return ok ? 0 : 1;
}
