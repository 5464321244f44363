// The two-face verification against the simulated tracker: the reflector is carried from the home
// nest to four points A-D, each measured in both faces, and the QVC values must be the instrument's
// true geometry, which here differs from its parameter file by a known T-axis offset.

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

namespace tracker_it {
namespace {

constexpr double kTOffsetDeviationMm = 1.0;
constexpr double kRadToDeg = 57.29577951308;

class TwoFaceVerificationTest : public TrackerFixture {
 protected:
  void SetUp() override {
    TrackerFixture::SetUp();
    static std::atomic<int> counter{0};
    folder = std::filesystem::temp_directory_path() /
             ("kav_qvc_it_" + std::to_string(::getpid()) + "_" + std::to_string(counter++));
    std::filesystem::create_directories(folder);
    // The library writes its log beside the parameter file: work on a copy of the fixture.
    std::filesystem::copy_file(FixtureBase("adm_tracker") + ".prm", folder / "adm_tracker.prm");
  }
  void TearDown() override {
    int err = 0;
    if (tracker) tracker->TrackerClosingOperation(&err);
    TrackerFixture::TearDown();
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
  }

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

  std::filesystem::path folder;
  velcore::SimulatorHandle sim;
};

// A point at a vertical angle (degrees) in the direction of (x, y), at horizontal range r.
kav::sim::Vec3 AtElevation(double x, double y, double elevationDeg) {
  const double range = std::hypot(x, y);
  return {x, y, range * std::tan(elevationDeg / kRadToDeg)};
}

TEST_F(TwoFaceVerificationTest, SinglePassFindsTheTrueGeometryAndLogsIt) {
  kav::sim::Scene scene = kav::sim::DefaultScene();
  scene.reflectors.clear();  // only the nest's reflector, which the operator carries
  kav::sim::Deviation deviation;
  deviation.target = kav::sim::Deviation::Target::kGeometry;
  deviation.index = 4;  // T-axis offset
  deviation.value = kTOffsetDeviationMm;
  scene.deviations.push_back(deviation);
  sim = Register(scene);
  int err = 0;
  ASSERT_TRUE(Initialise((folder / "adm_tracker").string(), &err)) << tracker->errorMsg(err);
  ASSERT_TRUE(Run([&](bool* d, int* e) { return tracker->TrackerHomingOperation(d, false, e); }, &err, 120000.0))
      << tracker->errorMsg(err);

  // A and B level, near and far; C and D 55 degrees up and down.
  const kav::sim::Vec3 stands[4] = {{-300.0, 1200.0, 0.0},
                                    {800.0, 6000.0, 0.0},
                                    AtElevation(-400.0, 1400.0, 55.0),
                                    AtElevation(600.0, 1300.0, -55.0)};

  bool done = false;
  bool ready = false;
  bool measure = false;
  unsigned char point = 0;
  unsigned char carried = 0;
  float results[6] = {};
  bool ok = true;
  double standSince = -1.0;
  // Per point about 20 s of simulated time (two averages of 5 s, two half turns, settling), plus
  // carrying the reflector between the points.
  const bool finished = Poll(
      [&] {
        ok = tracker->TrackerVerifyingOperation(2, &done, false, &ready, &measure, &point, results, &err);
        if (!ok || done) return true;
        if (point >= 1 && point <= 4 && point != carried) {
          carried = point;
          standSince = -1.0;
          Carry(stands[point - 1]);
        }
        if (carried == 0) return false;
        // The operator asks for the measurement once the reflector has stood still for a second.
        const kav::sim::Vec3& stand = stands[carried - 1];
        const kav::sim::Vec3 now = Reflector();
        if (Distance(stand, now.x, now.y, now.z) > 1e-6) return false;
        if (standSince < 0.0) standSince = plat::NowMsPrecise();
        if (ready && plat::NowMsPrecise() - standSince > 1000.0) measure = true;
        return false;
      },
      600000.0, std::chrono::minutes(8));
  ASSERT_TRUE(finished) << "the verification did not end; point " << int(point);
  ASSERT_TRUE(ok) << tracker->errorMsg(err);
  EXPECT_EQ(err, 0);
  EXPECT_EQ(point, 4);

  // The instrument's truth: the parameter file's geometry plus the T-axis deviation.
  float truth[24];
  sim->With([&](kav::sim::Instrument& i) {
    const float* k = i.truth().Geometry();
    for (int n = 0; n < 24; ++n) truth[n] = k[n];
  });
  const double fileTOffset = truth[4] - kTOffsetDeviationMm;
  EXPECT_NEAR(results[1], truth[4], 0.002) << "T-axis offset; the file says " << fileTOffset;
  EXPECT_NEAR(results[1] - fileTOffset, kTOffsetDeviationMm, 0.002);
  EXPECT_NEAR(results[2], truth[5], 0.002) << "Z-axis offset";
  EXPECT_NEAR(results[3], truth[6] * kRadToDeg, 5e-5) << "T-axis beam deviation";
  EXPECT_NEAR(results[4], truth[23] * kRadToDeg, 5e-5) << "Z-axis beam deviation";
  EXPECT_NEAR(results[0], truth[3] * kRadToDeg, 5e-5) << "squareness";
  EXPECT_NEAR(results[5], truth[2], 0.005) << "T-V distance";

  // The tracker ends locked on the reflector at D, in its front face.
  WaitSamples(20);
  const REALTIME_INFO* live = tracker->TrackerMonitoringData(8);
  EXPECT_EQ(live->status, 2);
  EXPECT_EQ(live->distanceError, 0);
  EXPECT_NEAR(live->elevation, -55.0, 0.1);
  // The library still holds the file's T-axis offset, so it sees D shifted sideways by the deviation
  // until the QVC result is applied.
  EXPECT_NEAR(Distance(stands[3], live->x, live->y, live->z), kTOffsetDeviationMm, 0.05);

  // One log entry, the final one, beside the parameter file.
  std::ifstream in(folder / "adm_tracker.log");
  ASSERT_TRUE(in) << "no log written";
  std::ostringstream text;
  text << in.rdbuf();
  const std::string log = text.str();
  EXPECT_EQ(log.rfind("QVC -- ", 0), 0u) << log;
  EXPECT_EQ(log.find("Cycle "), std::string::npos) << "a single pass writes only the final entry";
  char row[128];
  std::snprintf(row, sizeof row, "T-Axis Offset(mm)         %20.7f%20.7f",
                static_cast<double>(static_cast<float>(fileTOffset)), static_cast<double>(results[1]));
  EXPECT_NE(log.find(row), std::string::npos) << "looking for\n" << row << "\nin\n" << log;
  EXPECT_NE(log.find("            Point D : 0.0000000           0.0000000           \n"), std::string::npos)
      << "a single pass has no repeatability";
}

}  // namespace
}  // namespace tracker_it
