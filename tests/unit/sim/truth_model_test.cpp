// The simulator's truth inverts the library's measurement model: raw readings made from a true
// position go back to that position through the library's own arithmetic.
#include <gtest/gtest.h>

#include <cmath>

#include "sim/truth_model.h"
#include "unit/sim/sim_fixture.h"

namespace {

using kav::sim::RawPose;
using kav::sim::TruthModel;
using kav::sim::Vec3;

constexpr double kDegToRad = 0.017453292519943295;

double Distance(const Vec3& a, const Vec3& b) {
  return std::sqrt(std::pow(a.x - b.x, 2) + std::pow(a.y - b.y, 2) + std::pow(a.z - b.z, 2));
}

struct Pose {
  double az, el, distance;
  bool face2;
};

class TruthModelTest : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(model.Load(simtest::FixtureScene(GetParam(), true), &error)) << error;
  }
  TruthModel model;
};

TEST_P(TruthModelTest, IdealPoseGoesBackToThePointOnBothFaces) {
  const Pose poses[] = {{0, 0, 1000, false},    {30, 10, 3000, false}, {-170, -40, 800, false}, {120, 75, 25000, false},
                        {-250, 5, 5000, false}, {15, 20, 2000, true},  {-60, -30, 12000, true}, {170, 60, 400, true}};
  for (const Pose& pose : poses) {
    const Vec3 p = simtest::Polar(pose.az, pose.el, pose.distance);
    const RawPose raw = model.Ideal(p, pose.face2, pose.az + (pose.face2 ? 180.0 : 0.0));
    EXPECT_EQ(model.CorrectedEl(raw.el) > 90.0, pose.face2);
    EXPECT_LT(Distance(model.Point(raw, 0.0, 0.0), p), 1e-8) << pose.az << " " << pose.el;
  }
}

TEST_P(TruthModelTest, ViewFromAnOffsetBeamGivesOffsetsThatRecoverThePoint) {
  const Vec3 p = simtest::Polar(25.0, 12.0, 4000.0);
  const RawPose ideal = model.Ideal(p, false, 25.0);
  // The beam a little beside the reflector: the photosensor offsets and the raw distance together
  // must give the reflector back through the library's beam-offset correction.
  for (const double miss : {0.0, 1e-5, -3e-4}) {
    const kav::sim::BeamView view = model.View(p, ideal.el + miss, ideal.az - 2.0 * miss);
    RawPose raw{ideal.el + miss, ideal.az - 2.0 * miss, view.rawDistance};
    EXPECT_LT(Distance(model.Point(raw, view.offsetX, view.offsetY), p), 1e-8) << miss;
    const double cosEl = std::cos(12.0 * kDegToRad);
    const double expected = 4000.0 * std::abs(miss) * kDegToRad * std::sqrt(4.0 * cosEl * cosEl + 1.0);
    EXPECT_NEAR(view.lateralMm, expected, 1e-3 * expected + 1e-9);
  }
}

TEST_P(TruthModelTest, EncoderInverseMatchesTheCorrection) {
  for (const double angle : {-250.0, -36.25, 0.0, 0.123, 89.9, 179.0}) {
    EXPECT_NEAR(model.CorrectedAz(model.RawAz(angle)), angle, 1e-9);
    EXPECT_NEAR(model.CorrectedEl(model.RawEl(angle)), angle, 1e-9);
  }
}

INSTANTIATE_TEST_SUITE_P(Fixtures, TruthModelTest, ::testing::Values("adm_tracker.prm", "level_tracker.prm"));

TEST(TruthModelLevel, LevelRawGoesThroughTheLibrarySplineToTheReading) {
  TruthModel model;
  std::string error;
  ASSERT_TRUE(model.Load(simtest::LevelScene(), &error)) << error;
  simtest::LibraryModel library(simtest::Fixture("level_tracker.prm"));
  ASSERT_TRUE(library.ok);
  for (int table = 0; table < 2; ++table) {
    for (const double reading : {-4000.0, -120.5, 0.0, 3.25, 2500.0}) {
      const double raw = model.LevelRaw(table, reading);
      EXPECT_NEAR(library.Level(table, static_cast<float>(raw)), reading, 2e-3) << table << " " << reading;
    }
  }
}

TEST(TruthModelLoad, RefusesATruncatedTruthFile) {
  kav::sim::Scene scene = simtest::FixtureScene("short_file.prm", true);
  TruthModel model;
  std::string error;
  EXPECT_FALSE(model.Load(scene, &error));
  EXPECT_NE(error.find("short_file.prm"), std::string::npos) << error;
}

TEST(TruthModelDeviation, AGeometryDeviationMovesWhatTheLibraryComputes) {
  // With a T-axis offset the truth does not have in its file, the library (holding the file)
  // places a point beside where it is: by about the offset.
  kav::sim::Scene scene = simtest::AdmScene();
  scene.deviations.push_back(kav::sim::Deviation{kav::sim::Deviation::Target::kGeometry, 4, 0.05});
  TruthModel model;
  std::string error;
  ASSERT_TRUE(model.Load(scene, &error)) << error;
  TruthModel nominal;
  ASSERT_TRUE(nominal.Load(simtest::AdmScene(), &error)) << error;
  const Vec3 p = simtest::Polar(10.0, 5.0, 3000.0);
  const RawPose raw = model.Ideal(p, false, 10.0);
  EXPECT_NEAR(Distance(nominal.Point(raw, 0.0, 0.0), p), 0.05, 0.005);
}

}  // namespace
