// trackerctl: a command-line host of the tracker library, running against the simulated tracker.
//
//   trackerctl session [options]   connect, home, measure, capture, change face, jog, read the
//                                  environment, close
//   trackerctl errors              the error texts
//
// Options:
//   --prm BASE      parameter file base (without ".prm"); the serial number is tried after it
//   --scene FILE    register a simulated tracker from a scene file (on the port the scene names)
//   --scale F       run the clock F times faster than real time (default 10)
//   --json          machine-readable output: one JSON object per line

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "kavtracker/tracker2.h"
#include "platform/clock.h"
#include "platform/event.h"
#include "sim/scene_format.h"
#include "velcore/registry.h"

namespace {

struct Options {
  std::string prm;
  std::string scene;
  double scale = 10.0;
  bool json = false;
};

bool g_json = false;

// One line of output: a human sentence, or a JSON object with the event and its values.
void Report(const char* event, const std::string& text,
            const std::vector<std::pair<std::string, double>>& values = {}) {
  if (!g_json) {
    std::printf("%-14s %s", event, text.c_str());
    for (const auto& v : values) std::printf("  %s=%.6g", v.first.c_str(), v.second);
    std::printf("\n");
  } else {
    std::string escaped;
    for (char c : text) {
      if (c == '"' || c == '\\') escaped += '\\';
      if (static_cast<unsigned char>(c) >= 0x20) escaped += c;
    }
    std::printf("{\"event\":\"%s\",\"text\":\"%s\"", event, escaped.c_str());
    for (const auto& v : values) std::printf(",\"%s\":%.9g", v.first.c_str(), v.second);
    std::printf("}\n");
  }
  std::fflush(stdout);
}

int Fail(CTracker2& tracker, const char* what, int err) {
  Report("error", std::string(what) + ": " + tracker.errorMsg(err), {{"error", err}});
  int ignored = 0;
  tracker.TrackerClosingOperation(&ignored);
  return 1;
}

// Calls a step-wise operation until its completion flag is true, one step per clock millisecond.
template <typename Step>
bool RunToCompletion(Step step, bool* done, double limitMs) {
  *done = false;
  bool ok = true;
  const std::uint64_t start = plat::Clock::Instance().NowMs();
  while (!*done && ok) {
    ok = step();
    if (plat::Clock::Instance().NowMs() - start > limitMs) return false;
    if (!*done) plat::Clock::Instance().SleepMs(1);
  }
  return ok;
}

void ReportIdentity(CTracker2& tracker) {
  char text[64];
  tracker.getTrackerKavObject(text);
  std::string product = text;
  tracker.getTrackerKavRevision(text);
  product += std::string(" ") + text;
  tracker.getTrackerKavRelease(text);
  Report("library", product + " (" + text + ")");
  tracker.getControlVersion(text);
  std::string controller = text;
  tracker.getSerialNumber(text);
  controller += std::string(", serial ") + text;
  tracker.getDevNumber(text);
  Report("controller", controller + ", device " + text);
}

void ReportLive(CTracker2& tracker, const char* event) {
  const REALTIME_INFO* info = tracker.TrackerMonitoringData(8);
  Report(event, "live record",
         {{"time", info->timeStamp},
          {"status", info->status},
          {"azimuth", info->azimuth},
          {"elevation", info->elevation},
          {"distance", info->distance},
          {"x", info->x},
          {"y", info->y},
          {"z", info->z},
          {"beamLost", info->beamLost},
          {"temperature", info->temperature},
          {"pressure", info->pressure}});
}

double DistanceTo(const kav::sim::Vec3& p, double x, double y, double z) {
  return std::sqrt((x - p.x) * (x - p.x) + (y - p.y) * (y - p.y) + (z - p.z) * (z - p.z));
}

// Waits for the next sample the library has processed.
void WaitForUpdate() {
  plat::EventHandle update = plat::OpenEvent("UpdateEvent");
  if (!update) return;
  plat::ResetEvent(update);
  plat::Wait(update, 2000);
  plat::CloseEvent(update);
}

int Session(const Options& options) {
  plat::Clock::Instance().SetScaled(options.scale);
  velcore::SimulatorHandle registered;
  if (!options.scene.empty()) {
    const kav::sim::SceneParseResult parsed = kav::sim::LoadSceneFile(options.scene);
    if (!parsed.ok) {
      Report("error", "scene " + options.scene + " line " + std::to_string(parsed.line) + ": " + parsed.message);
      return 2;
    }
    std::string error;
    registered = velcore::RegisterSimulator(parsed.scene, &error);
    if (!registered) {
      Report("error", "scene " + options.scene + ": " + error);
      return 2;
    }
    Report("scene", parsed.scene.name + " on " + parsed.scene.port);
  }
  const velcore::SimulatorHandle sim = registered ? registered : velcore::DefaultSimulator();

  CTracker2 tracker;
  ReportIdentity(tracker);

  // Connect: every port at both rates, one step per call, with progress.
  std::vector<char> prm(options.prm.begin(), options.prm.end());
  prm.push_back('\0');
  char second[] = "";
  bool done = false;
  int err = 0;
  const bool connected = RunToCompletion(
      [&] {
        const bool ok = tracker.TrackerInitialization(&done, false, prm.data(), second, &err);
        return ok;
      },
      &done, 120000);
  if (!connected) return Fail(tracker, "initialisation", err);
  char port[8];
  unsigned long rate = 0;
  tracker.LastGoodConfig(port, &rate);
  Report("connected", std::string("on ") + port, {{"rate", static_cast<double>(rate)}});
  ReportIdentity(tracker);
  Report("adm", tracker.ADMTrackerAvailability() ? "present" : "absent");

  WaitForUpdate();
  ReportLive(tracker, "start");

  // Homing: to the nest, lock on its reflector, set the distance, reference the ADM.
  if (!RunToCompletion([&] { return tracker.TrackerHomingOperation(&done, false, &err); }, &done, 60000)) {
    return Fail(tracker, "homing", err);
  }
  for (int i = 0; i < 50; ++i) WaitForUpdate();
  {
    const kav::sim::TruthSnapshot truth = sim->Truth();
    const REALTIME_INFO* info = tracker.TrackerMonitoringData(8);
    Report("homed", "tracking the nest reflector",
           {{"distance", info->distance},
            {"trueDistance", truth.trueDistance},
            {"admDistance", info->admDistance},
            {"x", info->x},
            {"y", info->y},
            {"z", info->z}});
  }

  // An averaged reading of the reflector in the nest, against the simulator's truth.
  float progress = 0.0f;
  RESET_CARTESIAN mean{};
  float meanDev = 0.0f;
  float maxDev = 0.0f;
  float rmsDev = 0.0f;
  const bool read = RunToCompletion(
      [&] {
        WaitForUpdate();
        return tracker.TrackerNestReading(&done, false, 100, &progress, &mean, &meanDev, &maxDev, &rmsDev, &err);
      },
      &done, 60000);
  if (!read) return Fail(tracker, "nest reading", err);
  {
    const kav::sim::TruthSnapshot truth = sim->Truth();
    const kav::sim::Vec3& p = truth.targetPosition;
    Report("reading", "100 samples of the nest reflector",
           {{"x", mean.x},
            {"y", mean.y},
            {"z", mean.z},
            {"rms", rmsDev},
            {"trueX", p.x},
            {"trueY", p.y},
            {"trueZ", p.z},
            {"error", DistanceTo(p, mean.x, mean.y, mean.z)}});
  }

  // A controller capture of the still reflector, retrieved and compensated record by record.
  {
    constexpr unsigned long kRecords = 100;
    std::vector<FIFO_RECORD> records(kRecords);
    if (!tracker.TrackerCapturingOperation(0, records.data(), kRecords, 0ul, &err)) {
      return Fail(tracker, "capture", err);
    }
    if (!RunToCompletion([&] { return tracker.TrackerFifoRetrieval(&done, false, records.data(), &err); }, &done,
                         60000)) {
      return Fail(tracker, "retrieval", err);
    }
    const kav::sim::TruthSnapshot truth = sim->Truth();
    double worst = 0.0;
    for (const FIFO_RECORD& r : records) worst = std::max(worst, DistanceTo(truth.targetPosition, r.x, r.y, r.z));
    Report("captured", "controller capture of the nest reflector",
           {{"records", static_cast<double>(records.size())},
            {"firstTime", records.front().timeStamp},
            {"lastTime", records.back().timeStamp},
            {"worstError", worst}});
  }

  // Over to the back face and back again, then a two-face check with one second per face.
  for (const char* face : {"back", "front"}) {
    if (!RunToCompletion([&] { return tracker.TrackerBacksightOperation(&done, false, &err); }, &done, 120000)) {
      return Fail(tracker, "backsight", err);
    }
    for (int i = 0; i < 50; ++i) WaitForUpdate();
    const REALTIME_INFO* info = tracker.TrackerMonitoringData(8);
    const kav::sim::TruthSnapshot truth = sim->Truth();
    Report("backsight", std::string("tracking in the ") + face + " face",
           {{"rawElevation", truth.rawEl},
            {"x", info->x},
            {"y", info->y},
            {"z", info->z},
            {"error", DistanceTo(truth.targetPosition, info->x, info->y, info->z)}});
  }
  {
    float diff[2] = {0.0f, 0.0f};
    float angles[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    if (!RunToCompletion([&] { return tracker.TrackerCheckingOperation(&done, false, 1, diff, angles, &err); }, &done,
                         120000)) {
      return Fail(tracker, "two-face check", err);
    }
    Report("checked", "two-face differences of the nest reflector, degrees",
           {{"horizontal", diff[0]}, {"vertical", diff[1]}, {"frontAzimuth", angles[0]}, {"backAzimuth", angles[2]}});
  }

  // Jogs: absolute targets relative to home, with settling; one beyond the soft limit is refused.
  struct Target {
    float azimuth, elevation;
  };
  for (const Target& t : {Target{30.0f, 10.0f}, Target{-45.0f, 20.0f}, Target{0.0f, 0.0f}}) {
    TARGET_EXTENDED target{true, true, t.azimuth, t.elevation};
    const bool ok =
        RunToCompletion([&] { return tracker.TrackerJoggingMotion(&done, false, &target, &err); }, &done, 30000);
    if (!ok) return Fail(tracker, "jog", err);
    WaitForUpdate();
    const REALTIME_INFO* info = tracker.TrackerMonitoringData(8);
    const kav::sim::TruthSnapshot truth = sim->Truth();
    Report("jogged", "absolute target reached",
           {{"targetAzimuth", t.azimuth},
            {"targetElevation", t.elevation},
            {"azimuth", info->azimuth},
            {"elevation", info->elevation},
            {"trueAzimuthError", truth.correctedAz - t.azimuth},
            {"trueElevationError", truth.correctedEl - t.elevation}});
  }
  TARGET_EXTENDED beyond{true, true, 300.0f, 0.0f};
  if (!RunToCompletion([&] { return tracker.TrackerJoggingMotion(&done, false, &beyond, &err); }, &done, 30000)) {
    Report("refused", std::string("azimuth 300: ") + tracker.errorMsg(err), {{"error", err}});
  }

  // Environment.
  float pressure = 0.0f;
  float temperature = 0.0f;
  float humidity = 0.0f;
  if (tracker.TrackerGetEnvironment(&pressure, &temperature, &humidity, &err)) {
    Report("environment", "controller sensors", {{"temperature", temperature}, {"pressure", pressure}});
  } else {
    Report("environment", tracker.errorMsg(err), {{"error", err}});
  }
  Report("refraction", "index of air", {{"index", tracker.GetRefIndex()}});

  err = 0;
  const bool closed = tracker.TrackerClosingOperation(&err);
  Report("closed", closed ? "link closed" : tracker.errorMsg(err), {{"error", err}});
  return closed ? 0 : 1;
}

int Errors() {
  CTracker2 tracker;
  // Every number of the table: past its end the texts turn into the table's last row.
  const char* const beyond = tracker.errorMsg(-1);
  for (int n = 0; std::strcmp(tracker.errorMsg(n), beyond) != 0; ++n) {
    Report("error-text", tracker.errorMsg(n), {{"number", n}});
  }
  return 0;
}

void Usage() {
  std::fprintf(stderr,
               "usage: trackerctl session [--prm BASE] [--scene FILE] [--scale F] [--json]\n"
               "       trackerctl errors [--json]\n");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    Usage();
    return 2;
  }
  Options options;
  for (int i = 2; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--json") {
      options.json = true;
    } else if (arg == "--prm" && i + 1 < argc) {
      options.prm = argv[++i];
    } else if (arg == "--scene" && i + 1 < argc) {
      options.scene = argv[++i];
    } else if (arg == "--scale" && i + 1 < argc) {
      options.scale = std::atof(argv[++i]);
      if (!(options.scale > 0.0)) {
        Usage();
        return 2;
      }
    } else {
      Usage();
      return 2;
    }
  }
  g_json = options.json;
  const std::string command = argv[1];
  if (command == "session") return Session(options);
  if (command == "errors") return Errors();
  Usage();
  return 2;
}
