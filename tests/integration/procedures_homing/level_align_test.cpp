// The level alignment against the simulated tracker standing with a known tilt: the four-position
// run must return the tilt of the standing axis and cancel the level sensor's own zero error.

#include <cmath>
#include <string>

#include "integration/tracker/tracker_fixture.h"
#include "sim/scene_format.h"

namespace tracker_it {
namespace {

class LevelAlignTest : public TrackerFixture {
 protected:
  void TearDown() override {
    int err = 0;
    if (tracker) tracker->TrackerClosingOperation(&err);
    TrackerFixture::TearDown();
  }
  const REALTIME_INFO& Live() { return *tracker->TrackerMonitoringData(8); }
};

TEST_F(LevelAlignTest, ReturnsTheTiltOfTheStandingAxis) {
  const kav::sim::SceneParseResult scene =
      kav::sim::LoadSceneFile(std::string(KAV_FIXTURES) + "/../../sim/scenes/level_tracker.scene");
  ASSERT_TRUE(scene.ok) << scene.message;
  // The scene's sensor zero (4 arc-seconds) would show in a single reading; the tilt must not be
  // so small that a run which ignored it could pass.
  ASSERT_GT(std::fabs(scene.scene.levelZeroArcsec[0]), 1.0);
  ASSERT_GT(std::fabs(scene.scene.tiltArcsec[0]), 5.0);
  ASSERT_GT(std::fabs(scene.scene.tiltArcsec[1]), 5.0);
  velcore::SimulatorHandle sim = Register(scene.scene);
  int err = 0;
  ASSERT_TRUE(Initialise(FixtureBase("level_tracker"), &err)) << tracker->errorMsg(err);
  ASSERT_TRUE(tracker->IsLevelAvailable());

  bool running = true;
  bool ok = true;
  float result[2] = {0.0f, 0.0f};
  // Four settlings of 10 s and the bird-bath sequence, in simulated time.
  ASSERT_TRUE(WaitFor(
      [&] {
        ok = tracker->TrackerLevelAlign(running, false, result, &err);
        return !running || !ok;
      },
      180000.0))
      << "the run did not end";
  ASSERT_TRUE(ok) << tracker->errorMsg(err);
  EXPECT_EQ(err, 0);

  // After its spline the level channel reads arc-seconds; the sensor that turns with the azimuth
  // reads zero - X sin(az) + Y cos(az) plus 0.2 arc-seconds of noise, averaged over 1000 readings
  // per position.
  EXPECT_NEAR(result[0], scene.scene.tiltArcsec[0], 0.1);
  EXPECT_NEAR(result[1], scene.scene.tiltArcsec[1], 0.1);
  // The run ends in servo mode at azimuth 180 from home; nothing turns the gimbal back.
  WaitSamples(20);
  EXPECT_NEAR(std::fabs(Live().azimuth), 180.0, 0.05);
}

}  // namespace
}  // namespace tracker_it
