// Homing, the target search and the ADM search against the simulated tracker: each must leave the
// tracker locked on the reflector with the distance the simulator knows to be true.

#include <cmath>

#include "integration/tracker/tracker_fixture.h"
#include "sim/scene_format.h"

namespace tracker_it {
namespace {

class AcquisitionTest : public TrackerFixture {
 protected:
  void Start(const kav::sim::Scene& scene, const char* prm) {
    sim = Register(scene);
    int err = 0;
    ASSERT_TRUE(Initialise(FixtureBase(prm), &err)) << tracker->errorMsg(err);
  }
  void TearDown() override {
    int err = 0;
    if (tracker) tracker->TrackerClosingOperation(&err);
    TrackerFixture::TearDown();
  }
  const REALTIME_INFO& Live() { return *tracker->TrackerMonitoringData(8); }

  velcore::SimulatorHandle sim;
};

TEST_F(AcquisitionTest, HomingWithoutAdmTracksTheNestAtItsTrueDistance) {
  const kav::sim::SceneParseResult scene =
      kav::sim::LoadSceneFile(std::string(KAV_FIXTURES) + "/../../sim/scenes/level_tracker.scene");
  ASSERT_TRUE(scene.ok) << scene.message;
  Start(scene.scene, "level_tracker");
  int err = 0;
  ASSERT_TRUE(Run([&](bool* done, int* e) { return tracker->TrackerHomingOperation(done, false, e); }, &err))
      << tracker->errorMsg(err);
  const kav::sim::TruthSnapshot truth = sim->Truth();
  EXPECT_EQ(truth.targetName, "nest");
  EXPECT_EQ(Live().status, 2);
  EXPECT_EQ(Live().beamLost, 0);
  EXPECT_EQ(Live().resetDone, 1);
  EXPECT_NEAR(Live().distance, truth.trueDistance, 0.05);
}

TEST_F(AcquisitionTest, HomingWithAdmReferencesTheAdmAtTheNest) {
  // The ADM of this instrument reads 0.08 mm long; the referencing at the nest must take that out.
  kav::sim::Scene scene = kav::sim::DefaultScene();
  scene.admOffsetMm = 0.08;
  Start(scene, "adm_tracker");
  int err = 0;
  ASSERT_TRUE(Run([&](bool* done, int* e) { return tracker->TrackerHomingOperation(done, false, e); }, &err))
      << tracker->errorMsg(err);
  const kav::sim::TruthSnapshot truth = sim->Truth();
  EXPECT_EQ(truth.targetName, "nest");
  EXPECT_EQ(Live().status, 2);
  EXPECT_NEAR(Live().distance, truth.trueDistance, 0.05);
  EXPECT_NEAR(Live().admDistance, truth.trueDistance, 0.02) << "the ADM offset was referenced out";
  EXPECT_EQ(Live().admRecalNeeded, 0);
}

TEST_F(AcquisitionTest, TargetSearchFindsTheReflectorAfterTheBeamWasBroken) {
  Start(kav::sim::DefaultScene(), "adm_tracker");
  TrackAndReset(sim);
  ASSERT_TRUE(sim->SetBlocked("nest", true));
  ASSERT_TRUE(WaitFor([&] { return Live().status != 2; }, 30000.0));
  ASSERT_TRUE(sim->SetBlocked("nest", false));
  int err = 0;
  ASSERT_TRUE(Run([&](bool* done, int* e) { return tracker->TrackerTargetSearch(done, false, 0.0f, 0.0f, e); }, &err))
      << tracker->errorMsg(err);
  const kav::sim::TruthSnapshot truth = sim->Truth();
  EXPECT_EQ(truth.targetName, "nest");
  EXPECT_TRUE(truth.returnPresent);
  EXPECT_EQ(Live().status, 2);
  EXPECT_EQ(Live().beamLost, 0);
}

TEST_F(AcquisitionTest, AdmSearchSetsTheDistanceFromTheAdm) {
  Start(kav::sim::DefaultScene(), "adm_tracker");
  TrackAndReset(sim);
  // A wrong interferometer base, as after a beam break far from any known point.
  ASSERT_TRUE(tracker->ResetDistance(static_cast<float>(sim->Truth().trueDistance + 40.0)));
  // The next samples measure with the new base; the jump is not read as motion.
  ASSERT_TRUE(WaitFor([&] { return std::fabs(Live().distance - sim->Truth().trueDistance) > 30.0; }, 30000.0));
  EXPECT_LT(Live().speed, 1.0f);
  int err = 0;
  float result[2] = {0.0f, 0.0f};
  ASSERT_TRUE(Run([&](bool* done, int* e) { return tracker->TrackerADMSearch(done, false, result, e); }, &err))
      << tracker->errorMsg(err);
  const kav::sim::TruthSnapshot truth = sim->Truth();
  EXPECT_EQ(Live().status, 2);
  EXPECT_NEAR(Live().distance, truth.trueDistance, 0.1);
  EXPECT_GT(result[1], 0.15f);
  EXPECT_NEAR(result[0], truth.trueDistance, 1.0);
}

}  // namespace
}  // namespace tracker_it
