// Measuring with the library against the simulator: jogs to targets, readings of still reflectors,
// the ADM distance and the speed of a moving reflector, compared with the simulator's truth.

#include <cmath>

#include "tracker_fixture.h"

namespace tracker_it {
namespace {

// The default scene with small noise on the angles, the interferometer, the ADM distance and
// intensity, and the beam, using seed 3. The noise lets the nest-reading deviations come out above
// zero.
kav::sim::Scene NoisyScene() {
  kav::sim::Scene scene = kav::sim::DefaultScene();
  scene.noise.angleDeg = 0.00002;
  scene.noise.ifmMm = 0.0005;
  scene.noise.admMm = 0.005;
  scene.noise.admIntensityV = 0.002;
  scene.noise.beamV = 0.0005;
  scene.seed = 3;
  return scene;
}

// Start registers the scene and runs the step-wise initialisation with the adm_tracker parameter
// file. TearDown closes the tracker before the base TearDown destroys it, because closing needs
// the object to still exist.
class MeasurementTest : public TrackerFixture {
 protected:
  void Start(const kav::sim::Scene& scene) {
    sim = Register(scene);
    int err = 0;
    ASSERT_TRUE(Initialise(FixtureBase("adm_tracker"), &err)) << tracker->errorMsg(err);
  }
  void TearDown() override {
    int err = 0;
    if (tracker) tracker->TrackerClosingOperation(&err);
    TrackerFixture::TearDown();
  }
  velcore::SimulatorHandle sim;
};

// Runs a step-wise jog to completion; false with the error when it fails.
template <typename Target>
bool RunJog(Tracker& t, Target* target, int* err) {
  // If the 30000 ms wait runs out, done stays false, so a timeout also returns false; err keeps
  // whatever the last step left in it.
  bool done = false;
  bool ok = true;
  TrackerFixture::WaitFor(
      [&] {
        ok = t.TrackerJoggingMotion(&done, false, target, err);
        return done || !ok;
      },
      30000.0);
  return ok && done;
}

TEST_F(MeasurementTest, JogsEndOnTheTrueTargetAngles) {
  Start(kav::sim::DefaultScene());
  int err = 0;
  // Azimuth 0.003 and elevation 0.0025, the same in-position tolerances the full-start test uses.
  const double azTol = 0.003;
  const double elTol = 0.0025;

  // The first flag is true here and false in the relative jog below. The checks show 35 as the
  // azimuth and 12 as the elevation.
  TARGET_EXTENDED absolute{true, true, 35.0f, 12.0f};
  ASSERT_TRUE(RunJog(*tracker, &absolute, &err)) << tracker->errorMsg(err);
  kav::sim::TruthSnapshot truth = sim->Truth();
  EXPECT_NEAR(truth.correctedAz, 35.0, azTol);
  EXPECT_NEAR(truth.correctedEl, 12.0, elTol);

  TARGET_EXTENDED relative{false, true, -5.0f, 3.0f};
  ASSERT_TRUE(RunJog(*tracker, &relative, &err)) << tracker->errorMsg(err);
  truth = sim->Truth();
  // 35 - 5 = 30 and 12 + 3 = 15. The tolerance is doubled because the errors of the two jogs may
  // add.
  EXPECT_NEAR(truth.correctedAz, 30.0, 2 * azTol);
  EXPECT_NEAR(truth.correctedEl, 15.0, 2 * elTol);

  // (-1000, 1000, 0) lies at azimuth 45, elevation 0.
  TARGET_Cartesian cartesian{true, -1000.0f, 1000.0f, 0.0f, 0.0f, 0.0f};
  ASSERT_TRUE(RunJog(*tracker, &cartesian, &err)) << tracker->errorMsg(err);
  truth = sim->Truth();
  EXPECT_NEAR(truth.correctedAz, 45.0, azTol);
  EXPECT_NEAR(truth.correctedEl, 0.0, elTol);

  // A polar target at azimuth -20 and elevation 25; the 3000 does not enter the angle checks.
  TARGET_Polar polar{true, -20.0f, 25.0f, 3000.0f, 0.0f, 0.0f};
  ASSERT_TRUE(RunJog(*tracker, &polar, &err)) << tracker->errorMsg(err);
  truth = sim->Truth();
  EXPECT_NEAR(truth.correctedAz, -20.0, azTol);
  EXPECT_NEAR(truth.correctedEl, 25.0, elTol);

  // Past the soft limit: refused before anything moves.
  const double rawAz = truth.rawAz;
  TARGET_EXTENDED beyond{true, true, 270.5f, 0.0f};
  EXPECT_FALSE(RunJog(*tracker, &beyond, &err));
  EXPECT_EQ(err, 39);
  // Fifty samples give any motion time to appear in the truth before it is compared.
  WaitSamples(50);
  EXPECT_NEAR(sim->Truth().rawAz, rawAz, 1e-6) << "the gimbal did not move";
}

TEST_F(MeasurementTest, NestReadingGivesTheTruePositionWithinTheNoise) {
  Start(NoisyScene());
  TrackAndReset(sim);
  bool done = false;
  float progress = 0.0f;
  RESET_CARTESIAN mean{};
  float meanDev = 0.0f;
  float maxDev = 0.0f;
  float rmsDev = 0.0f;
  int err = 0;
  bool ok = true;
  ASSERT_TRUE(WaitFor(
      [&] {
        // One fresh sample before each step, so the 200 readings are not all taken from the same
        // sample.
        WaitSamples(1);
        ok = tracker->TrackerNestReading(&done, false, 200, &progress, &mean, &meanDev, &maxDev, &rmsDev, &err);
        return done;
      },
      60000.0));
  ASSERT_TRUE(ok) << tracker->errorMsg(err);
  const kav::sim::TruthSnapshot truth = sim->Truth();
  EXPECT_LT(Distance(truth.targetPosition, mean.x, mean.y, mean.z), 0.02) << "mean of 200 samples";
  // Progress must reach exactly 100 once all 200 samples are in.
  EXPECT_FLOAT_EQ(progress, 100.0f);
  // The deviations describe the noise: small, positive, the maximum above the mean.
  EXPECT_GT(rmsDev, 0.0f);
  EXPECT_LT(rmsDev, 0.05f);
  EXPECT_GE(maxDev, meanDev);
}

TEST_F(MeasurementTest, StillReflectorsAreMeasuredWhereTheyAreAndTheAdmAgrees) {
  Start(NoisyScene());
  TrackAndReset(sim);
  // The reflector is taken out of the nest and carried to three stands, the tracker following it.
  kav::sim::Vec3 nest;
  ASSERT_TRUE(sim->With([&](kav::sim::Instrument& i) { return i.ReflectorPosition("nest", &nest); }));
  // Each stand is reached at 250 with an acceleration of 500, then held for 6 s, which leaves time
  // for stability and 300 samples.
  const kav::sim::Vec3 stands[] = {{-600.0, 1800.0, 150.0}, {900.0, 2600.0, -250.0}, {300.0, 3400.0, 600.0}};
  kav::sim::ReflectorSetup setup;
  setup.name = "nest";
  setup.start = nest;
  setup.accel = 500.0;
  for (const kav::sim::Vec3& p : stands) {
    kav::sim::PathStep move;
    move.kind = kav::sim::PathStep::Kind::kMove;
    move.point = p;
    move.speed = 250.0;
    setup.path.push_back(move);
    kav::sim::PathStep pause;
    pause.kind = kav::sim::PathStep::Kind::kPause;
    pause.seconds = 6.0;
    setup.path.push_back(pause);
  }
  sim->With([&](kav::sim::Instrument& i) { i.SetReflectorPath(setup); });

  for (const kav::sim::Vec3& p : stands) {
    // Wait until the reflector stands there and the library has seen it still.
    ASSERT_TRUE(WaitFor(
        [&] {
          kav::sim::Vec3 now;
          sim->With([&](kav::sim::Instrument& i) { return i.ReflectorPosition("nest", &now); });
          // The reflector must sit on the stand to within 1e-6 and the library must report it
          // stable before any reading is taken.
          return Distance(p, now.x, now.y, now.z) < 1e-6 && tracker->TrackerMonitoringData(8)->stable;
        },
        30000.0));
    WaitSamples(300);
    const REALTIME_INFO* info = tracker->TrackerMonitoringData(8);
    ASSERT_EQ(info->status, 2) << "still tracking";
    // Distances are checked only after a zero distance error and status 2.
    ASSERT_EQ(info->distanceError, 0);
    const kav::sim::TruthSnapshot truth = sim->Truth();
    EXPECT_LT(Distance(truth.targetPosition, info->x, info->y, info->z), 0.05)
        << "at " << p.x << ", " << p.y << ", " << p.z;
    EXPECT_NEAR(info->distance, truth.trueDistance, 0.05);
    // The ADM gets a looser bound than the interferometer distance: 0.1 against 0.05.
    EXPECT_NEAR(info->admDistance, truth.trueDistance, 0.1) << "the ADM after its model";
    EXPECT_LT(info->speed, 5.0f);
  }
}

TEST_F(MeasurementTest, MovingReflectorShowsItsTrueSpeed) {
  Start(kav::sim::DefaultScene());
  TrackAndReset(sim);
  kav::sim::Vec3 nest;
  ASSERT_TRUE(sim->With([&](kav::sim::Instrument& i) { return i.ReflectorPosition("nest", &nest); }));
  for (double speed : {40.0, 200.0}) {
    kav::sim::ReflectorSetup setup;
    setup.name = "nest";
    // Each pass starts where the reflector currently is, so the 200 pass begins where the 40 pass
    // ended.
    sim->With([&](kav::sim::Instrument& i) { return i.ReflectorPosition("nest", &setup.start); });
    setup.accel = 2000.0;
    kav::sim::PathStep move;
    move.kind = kav::sim::PathStep::Kind::kMove;
    // The move covers speed * 6 along y, 240 for 40 and 1200 for 200, which takes about 6 s. With
    // accel 2000 the ramp to 200 lasts 0.1 s over 10 mm, so at 3 s the speed is steady.
    move.point = {setup.start.x, setup.start.y + speed * 6.0, setup.start.z};
    move.speed = speed;
    setup.path.push_back(move);
    sim->With([&](kav::sim::Instrument& i) { i.SetReflectorPath(setup); });
    // Halfway along, at steady speed.
    const double until = plat::NowMsPrecise() + 3000.0;
    ASSERT_TRUE(WaitFor([&] { return plat::NowMsPrecise() > until; }, 10000.0));
    const REALTIME_INFO* info = tracker->TrackerMonitoringData(8);
    ASSERT_EQ(info->status, 2);
    // Ten percent: 200 allows 180 to 220.
    EXPECT_NEAR(info->speed, speed, 0.1 * speed) << "true speed " << speed << " mm/s";
    EXPECT_EQ(info->stable, 0);
    // Once the path ends, the library must drop the moving state and report stable again before
    // the next pass.
    ASSERT_TRUE(WaitFor([&] { return tracker->TrackerMonitoringData(8)->stable == 1; }, 10000.0));
  }
}

}  // namespace
}  // namespace tracker_it
