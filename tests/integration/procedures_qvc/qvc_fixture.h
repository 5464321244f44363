#pragma once
// The two-face verification against the simulated tracker: an operator carries the reflector from
// the home nest to four stands A-D and asks for each measurement once the reflector stands still;
// the QVC values are compared with the instrument's truth.

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>

#include "integration/tracker/tracker_fixture.h"
#include "sim/scene_format.h"
#include "sim/truth_model.h"

namespace tracker_it {

constexpr double kQvcRadToDeg = 57.29577951308;

// A point at a vertical angle (degrees) in the direction of (x, y), at horizontal range r.
inline kav::sim::Vec3 AtElevation(double x, double y, double elevationDeg) {
  const double range = std::hypot(x, y);
  return {x, y, range * std::tan(elevationDeg / kQvcRadToDeg)};
}

// The instrument's geometric model entry differs from its parameter file by `value`.
inline void Deviate(kav::sim::Scene* scene, int entry, double value) {
  scene->deviations.push_back({kav::sim::Deviation::Target::kGeometry, entry, value});
}

inline std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

class QvcTest : public TrackerFixture {
 protected:
  struct Outcome {
    bool finished = false;  // the run ended (done) within the limits
    bool ok = true;         // result of the last call
    int err = 0;
    unsigned char point = 0;
    float results[6] = {};
    double lowestEl = 0.0;  // range of the gimbal's elevation during the run, degrees
    double highestEl = 0.0;
  };

  void SetUp() override {
    TrackerFixture::SetUp();
    static std::atomic<int> counter{0};
    folder = std::filesystem::temp_directory_path() /
             ("kav_qvc_it_" + std::to_string(::getpid()) + "_" + std::to_string(counter++));
    std::filesystem::create_directories(folder);
  }
  void TearDown() override {
    int err = 0;
    if (tracker) tracker->TrackerClosingOperation(&err);
    TrackerFixture::TearDown();
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
  }

  // A scene whose truth is the named fixture, noise-free, with only the nest's reflector (which the
  // operator carries).
  static kav::sim::Scene QuietScene(const char* fixture) {
    kav::sim::Scene scene = kav::sim::DefaultScene();
    if (std::string(fixture) == "level_tracker") {
      const kav::sim::SceneParseResult level =
          kav::sim::LoadSceneFile(std::string(KAV_FIXTURES) + "/../../sim/scenes/level_tracker.scene");
      EXPECT_TRUE(level.ok) << level.message;
      scene = level.scene;
    } else {
      scene.truthText = ReadFile(FixtureBase(fixture) + ".prm");
    }
    scene.noise = kav::sim::NoiseLevels{};
    scene.reflectors.clear();
    return scene;
  }

  // Registers the scene, initialises the tracker on a copy of the fixture (the library writes its
  // log and its rewrites beside the parameter file) and homes it.
  void Start(const kav::sim::Scene& scene, const char* fixture) {
    prmName = std::string(fixture) + ".prm";
    std::filesystem::copy_file(FixtureBase(fixture) + ".prm", folder / prmName);
    sim = Register(scene);
    int err = 0;
    ASSERT_TRUE(Initialise((folder / fixture).string(), &err)) << tracker->errorMsg(err);
    ASSERT_TRUE(Run([&](bool* d, int* e) { return tracker->TrackerHomingOperation(d, false, e); }, &err, 120000.0))
        << tracker->errorMsg(err);
  }

  std::filesystem::path Prm() const { return folder / prmName; }
  std::filesystem::path Log() const { return folder / (prmName.substr(0, prmName.size() - 4) + ".log"); }

  // As WaitFor, with a real-time limit that suits a run of minutes under the sanitizers.
  static bool Poll(const std::function<bool()>& finished, double clockMs, std::chrono::seconds realLimit) {
    const double deadline = plat::NowMsPrecise() + clockMs;
    const auto realDeadline = std::chrono::steady_clock::now() + realLimit;
    while (!finished()) {
      if (plat::NowMsPrecise() > deadline || std::chrono::steady_clock::now() > realDeadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
  }

  kav::sim::Vec3 Reflector() {
    kav::sim::Vec3 p;
    sim->With([&](kav::sim::Instrument& i) { return i.ReflectorPosition("nest", &p); });
    return p;
  }
  // The operator carries the reflector from where it is to `to`.
  void Carry(const kav::sim::Vec3& to) {
    kav::sim::ReflectorSetup setup;
    setup.name = "nest";
    setup.start = Reflector();
    setup.accel = 500.0;
    kav::sim::PathStep move;
    move.kind = kav::sim::PathStep::Kind::kMove;
    move.point = to;
    move.speed = 250.0;
    setup.path.push_back(move);
    sim->With([&](kav::sim::Instrument& i) { i.SetReflectorPath(setup); });
  }

  // Runs a verification in `mode`, carrying the reflector to the stand of each point the tracker
  // asks for and asking for the measurement once it has stood still for a second.
  Outcome RunQvc(const kav::sim::Vec3 stands[4], int mode) {
    Outcome out;
    bool done = false;
    bool ready = false;
    bool measure = false;
    unsigned char carried = 0;
    double standSince = -1.0;
    // Per point about 20 s of simulated time (two averages of 5 s, two half turns, settling), plus
    // carrying the reflector between the points.
    out.finished = Poll(
        [&] {
          out.ok = tracker->TrackerVerifyingOperation(mode, &done, false, &ready, &measure, &out.point, out.results,
                                                      &out.err);
          if (!out.ok || done) return true;
          const double el = sim->Truth().correctedEl;
          out.lowestEl = std::fmin(out.lowestEl, el);
          out.highestEl = std::fmax(out.highestEl, el);
          if (out.point >= 1 && out.point <= 4 && out.point != carried) {
            carried = out.point;
            standSince = -1.0;
            Carry(stands[out.point - 1]);
          }
          if (carried == 0) return false;
          const kav::sim::Vec3& stand = stands[carried - 1];
          const kav::sim::Vec3 now = Reflector();
          if (Distance(stand, now.x, now.y, now.z) > 1e-6) return false;
          if (standSince < 0.0) standSince = plat::NowMsPrecise();
          if (ready && plat::NowMsPrecise() - standSince > 1000.0) measure = true;
          return false;
        },
        mode == 2 ? 600000.0 : 1800000.0, std::chrono::minutes(mode == 2 ? 8 : 20));
    out.finished = out.finished && (done || !out.ok);
    return out;
  }

  // The instrument's true geometric model.
  void Truth(float truth[24]) {
    sim->With([&](kav::sim::Instrument& i) {
      const float* k = i.truth().Geometry();
      for (int n = 0; n < 24; ++n) truth[n] = k[n];
    });
  }
  // The six QVC values are the instrument's true parameters.
  void ExpectTrueGeometry(const float* results) {
    float truth[24];
    Truth(truth);
    EXPECT_NEAR(results[1], truth[4], 0.002) << "T-axis offset";
    EXPECT_NEAR(results[2], truth[5], 0.002) << "Z-axis offset";
    EXPECT_NEAR(results[3], truth[6] * kQvcRadToDeg, 5e-5) << "T-axis beam deviation";
    EXPECT_NEAR(results[4], truth[23] * kQvcRadToDeg, 5e-5) << "Z-axis beam deviation";
    EXPECT_NEAR(results[0], truth[3] * kQvcRadToDeg, 5e-5) << "squareness";
    EXPECT_NEAR(results[5], truth[2], 0.005) << "T-V distance";
  }

  std::filesystem::path folder;
  std::string prmName;
  velcore::SimulatorHandle sim;
};

}  // namespace tracker_it
