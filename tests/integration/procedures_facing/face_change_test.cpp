// The backsight and the two-face check against the simulated tracker: the face change must end on
// the same reflector in the other face with the distance kept, and the two-face differences must be
// those the instrument's true parameters give.

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>

#include "integration/tracker/tracker_fixture.h"
#include "sim/truth_model.h"

namespace tracker_it {
namespace {

constexpr double kRadToDeg = 57.29577951308;

// The way the tracker turns over to its other face: over the zenith (the ADM tracker) or, on a
// stand that leaves no room above, under the nadir (its elevation limits are -250 and +110).
enum class Over { kZenith, kNadir };

const char* FixtureOf(Over over) { return over == Over::kZenith ? "adm_tracker" : "nadir_tracker"; }

kav::sim::Scene SceneOf(Over over) {
  kav::sim::Scene scene = kav::sim::DefaultScene();
  if (over == Over::kNadir) {
    std::ifstream in(FixtureBase("nadir_tracker") + ".prm", std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    scene.truthText = text.str();
    scene.elLimitsDeg[0] = -255.0;
    scene.elLimitsDeg[1] = 115.0;
  }
  return scene;
}

// The elevation of the other face of a front-face elevation, degrees.
double BackElevation(Over over, double front) { return (over == Over::kZenith ? 180.0 : -180.0) - front; }

bool InBackFace(Over over, double correctedEl) { return over == Over::kZenith ? correctedEl > 90.0 : correctedEl < -90.0; }

class FaceChangeTest : public TrackerFixture {
 protected:
  void Start(const kav::sim::Scene& scene, Over over = Over::kZenith) {
    sim = Register(scene);
    int err = 0;
    ASSERT_TRUE(Initialise(FixtureBase(FixtureOf(over)), &err)) << tracker->errorMsg(err);
    TrackAndReset(sim);
  }
  void TearDown() override {
    int err = 0;
    if (tracker) tracker->TrackerClosingOperation(&err);
    TrackerFixture::TearDown();
  }
  const REALTIME_INFO& Live() { return *tracker->TrackerMonitoringData(8); }

  // The reflector is taken out of the nest and carried to `p`, the tracker following it; returns
  // once it stands there and the library has seen it still.
  void CarryTo(const kav::sim::Vec3& p) {
    kav::sim::ReflectorSetup setup;
    setup.name = "nest";
    ASSERT_TRUE(sim->ReflectorPosition("nest", &setup.start));
    setup.accel = 500.0;
    kav::sim::PathStep move;
    move.kind = kav::sim::PathStep::Kind::kMove;
    move.point = p;
    move.speed = 250.0;
    setup.path.push_back(move);
    sim->SetReflectorPath(setup);
    ASSERT_TRUE(WaitFor(
        [&] {
          kav::sim::Vec3 now;
          sim->ReflectorPosition("nest", &now);
          return Distance(p, now.x, now.y, now.z) < 1e-6 && Live().stable;
        },
        60000.0));
    WaitSamples(200);
    ASSERT_EQ(Live().status, 2);
    ASSERT_EQ(Live().distanceError, 0);
  }
  // The library tracks the reflector with a valid distance and measures it within `toleranceMm` of
  // where it truly is.
  void ExpectOnTheReflector(const kav::sim::Vec3& p, double toleranceMm = 0.05) {
    ASSERT_TRUE(WaitFor([&] { return Live().stable == 1; }, 30000.0));
    WaitSamples(200);
    const kav::sim::TruthSnapshot truth = sim->Truth();
    EXPECT_EQ(truth.targetName, "nest");
    EXPECT_TRUE(truth.returnPresent);
    EXPECT_EQ(Live().status, 2);
    EXPECT_EQ(Live().beamLost, 0);
    EXPECT_EQ(Live().distanceError, 0) << "the distance was carried over";
    EXPECT_NEAR(Live().distance, truth.trueDistance, 0.05);
    EXPECT_LT(Distance(p, Live().x, Live().y, Live().z), toleranceMm);
  }

  velcore::SimulatorHandle sim;
};

class BacksightTest : public FaceChangeTest, public ::testing::WithParamInterface<Over> {};

TEST_P(BacksightTest, TracksTheSameReflectorInTheOtherFaceAndBack) {
  const Over over = GetParam();
  Start(SceneOf(over), over);
  const kav::sim::Vec3 stand{-600.0, 3000.0, 400.0};  // azimuth +11.3, elevation +7.5 degrees
  CarryTo(stand);
  ASSERT_LT(std::fabs(sim->Truth().correctedEl), 90.0);
  const float frontAz = Live().azimuth;
  const float frontEl = Live().elevation;

  int err = 0;
  ASSERT_TRUE(Run([&](bool* done, int* e) { return tracker->TrackerBacksightOperation(done, false, e); }, &err))
      << tracker->errorMsg(err);
  ExpectOnTheReflector(stand);
  kav::sim::TruthSnapshot truth = sim->Truth();
  EXPECT_TRUE(InBackFace(over, truth.correctedEl)) << truth.correctedEl;
  EXPECT_NEAR(truth.correctedAz, frontAz - 180.0, 0.01);
  EXPECT_NEAR(Live().elevation, BackElevation(over, frontEl), 0.001);
  EXPECT_NEAR(Live().azimuth, frontAz - 180.0, 0.001);

  // A second backsight from the back face returns to the front face.
  ASSERT_TRUE(Run([&](bool* done, int* e) { return tracker->TrackerBacksightOperation(done, false, e); }, &err))
      << tracker->errorMsg(err);
  ExpectOnTheReflector(stand);
  truth = sim->Truth();
  EXPECT_LT(std::fabs(truth.correctedEl), 90.0);
  EXPECT_NEAR(Live().elevation, frontEl, 0.001);
  EXPECT_NEAR(Live().azimuth, frontAz, 0.001);
}

INSTANTIATE_TEST_SUITE_P(Faces, BacksightTest, ::testing::Values(Over::kZenith, Over::kNadir),
                         [](const ::testing::TestParamInfo<Over>& p) {
                           return std::string(p.param == Over::kZenith ? "over_the_zenith" : "under_the_nadir");
                         });

struct CheckCase {
  const char* name;
  double beamDeviation;    // added to the true horizontal beam deviation (geometric entry 6), rad
  double elevationOffset;  // added to the true vertical beam deviation (geometric entry 23), rad
  Over over;
};

class TwoFaceCheckTest : public FaceChangeTest, public ::testing::WithParamInterface<CheckCase> {};

TEST_P(TwoFaceCheckTest, DifferencesAreThoseOfTheTrueParametersAndTheCheckEndsInTheFrontFace) {
  const CheckCase& c = GetParam();
  kav::sim::Scene scene = SceneOf(c.over);
  scene.deviations.push_back({kav::sim::Deviation::Target::kGeometry, 6, c.beamDeviation});
  scene.deviations.push_back({kav::sim::Deviation::Target::kGeometry, 23, c.elevationOffset});
  Start(scene, c.over);
  const kav::sim::Vec3 stand{300.0, 3400.0, 600.0};  // azimuth -5.0, elevation +9.9 degrees
  CarryTo(stand);
  const double v = kav::sim::ElevationOf(stand);

  float diff[2] = {99.0f, 99.0f};
  float angles[4] = {};
  int err = 0;
  ASSERT_TRUE(
      Run([&](bool* done, int* e) { return tracker->TrackerCheckingOperation(done, false, 2, diff, angles, e); }, &err))
      << tracker->errorMsg(err);

  // A beam deviation turns the horizontal angle one way in the front face and the other way in the
  // back face, by the deviation over cos v; an elevation offset does the same to the vertical angle.
  EXPECT_NEAR(diff[0], 2.0 * c.beamDeviation / std::cos(v) * kRadToDeg, 3e-5);
  EXPECT_NEAR(diff[1], 2.0 * c.elevationOffset * kRadToDeg, 3e-5);

  const double trueAz = kav::sim::AzimuthOf(stand) * kRadToDeg;
  const double trueEl = v * kRadToDeg;
  EXPECT_NEAR(angles[0], trueAz, 0.005);
  EXPECT_NEAR(angles[1], trueEl, 0.005);
  EXPECT_NEAR(angles[2], angles[0] + 180.0, 0.005) << "a negative azimuth turns the positive way";
  // The back-face elevation is reported turned back by the sign of the face it lies in.
  EXPECT_NEAR(angles[3], c.over == Over::kZenith ? 180.0 - angles[1] : 180.0 + angles[1], 0.005);

  // The deviations the library does not know of move its point sideways by them times the range.
  const double sideways = kav::sim::Length(stand) * std::hypot(c.beamDeviation / std::cos(v), c.elevationOffset);
  ExpectOnTheReflector(stand, 0.05 + sideways);
  EXPECT_LT(std::fabs(sim->Truth().correctedEl), 90.0) << "back in the front face";
}

INSTANTIATE_TEST_SUITE_P(Scenes, TwoFaceCheckTest,
                         ::testing::Values(CheckCase{"as_calibrated", 0.0, 0.0, Over::kZenith},
                                           CheckCase{"deviating", 2e-5, -1.5e-5, Over::kZenith},
                                           CheckCase{"deviating_under_the_nadir", 2e-5, -1.5e-5, Over::kNadir}),
                         [](const ::testing::TestParamInfo<CheckCase>& param) { return param.param.name; });

}  // namespace
}  // namespace tracker_it
