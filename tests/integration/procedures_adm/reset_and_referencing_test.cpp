// Distance reset and ADM referencing against the simulated tracker: the library's distance must
// agree with the simulator's truth afterwards.

#include <cmath>

#include "../tracker/tracker_fixture.h"

namespace tracker_it {
namespace {

class ResetAndReferencingTest : public TrackerFixture {
 protected:
  void SetUp() override {
    TrackerFixture::SetUp();
    sim = Register(kav::sim::DefaultScene());
    int err = 0;
    ASSERT_TRUE(Initialise(FixtureBase("adm_tracker"), &err)) << tracker->errorMsg(err);
  }
  void TearDown() override {
    int err = 0;
    if (tracker) tracker->TrackerClosingOperation(&err);
    TrackerFixture::TearDown();
  }
  // Calls a step-wise operation until its completion flag turns true; false when a call fails.
  static bool Run(const std::function<bool(bool* done, int* err)>& op, int* err, double clockMs) {
    bool done = false;
    bool ok = true;
    const bool ended = WaitFor(
        [&] {
          ok = op(&done, err);
          return done || !ok;
        },
        clockMs);
    return ended && ok && done;
  }
  // Where the nest reflector truly is, seen by pointing the beam at it.
  kav::sim::Vec3 NestPosition() {
    TARGET_EXTENDED nest{true, true, 0.0f, static_cast<float>(tracker->m_elHomeOffset)};
    int err = 0;
    EXPECT_TRUE(Run([&](bool* d, int* e) { return tracker->TrackerJoggingMotion(d, false, &nest, e); }, &err, 30000.0))
        << tracker->errorMsg(err);
    EXPECT_TRUE(WaitFor([&] { return sim->Truth().targetName == "nest"; }, 30000.0));
    return sim->Truth().targetPosition;
  }
  velcore::SimulatorHandle sim;
};

TEST_F(ResetAndReferencingTest, CartesianResetAtTheNestGivesTheTrueDistance) {
  const kav::sim::Vec3 nest = NestPosition();
  TARGET_EXTENDED aside{true, true, 3.0f, 5.0f};  // the reset has to move back to the nest
  int err = 0;
  ASSERT_TRUE(Run([&](bool* d, int* e) { return tracker->TrackerJoggingMotion(d, false, &aside, e); }, &err, 30000.0));

  RESET_CARTESIAN record{static_cast<float>(nest.x), static_cast<float>(nest.y), static_cast<float>(nest.z), true};
  ASSERT_TRUE(Run([&](bool* d, int* e) { return tracker->TrackerResetOperation(d, false, &record, e); }, &err, 60000.0))
      << tracker->errorMsg(err);
  WaitSamples(30);
  const kav::sim::TruthSnapshot truth = sim->Truth();
  EXPECT_EQ(truth.targetName, "nest");
  const REALTIME_INFO* live = tracker->TrackerMonitoringData(8);
  EXPECT_EQ(live->status, 2);
  EXPECT_EQ(live->resetDone, 1);
  EXPECT_EQ(live->distanceError, 0);
  EXPECT_NEAR(live->distance, truth.trueDistance, 0.02);
}

TEST_F(ResetAndReferencingTest, AdmReferencingAtTheNestSucceeds) {
  const kav::sim::Vec3 nest = NestPosition();
  RESET_CARTESIAN record{static_cast<float>(nest.x), static_cast<float>(nest.y), static_cast<float>(nest.z), false};
  int err = 0;
  ASSERT_TRUE(Run([&](bool* d, int* e) { return tracker->TrackerResetOperation(d, false, &record, e); }, &err, 60000.0))
      << tracker->errorMsg(err);
  WaitSamples(30);

  float offset = -100.0f;
  err = 0;
  ASSERT_TRUE(Run([&](bool* d, int* e) { return tracker->AdmBBCalibration(d, false, &offset, e); }, &err, 20000.0))
      << "error " << err;
  // A calibrated ADM on a calibrated interferometer: the offset is the noise of the trimmed mean.
  EXPECT_NEAR(offset, 0.0f, 0.05f);
  EXPECT_EQ(tracker->TrackerMonitoringData(8)->admRecalNeeded, 0);
}

}  // namespace
}  // namespace tracker_it
