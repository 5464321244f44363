// What a host program does, back to back and with no pauses, against the simulated tracker: home
// and measure at once, reset and read at once, measure with the beam blocked or the controller
// silent, and hand every operation numbers it must refuse. Each result is checked against the
// simulator's truth or against the error the operation must report.

#include <cmath>
#include <functional>
#include <limits>
#include <vector>

#include "integration/tracker/tracker_fixture.h"
#include "sim/scene_format.h"

namespace tracker_it {
namespace {

// Fed to every refusal check as numbers that no distance, angle or coordinate may take.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

class HostSequenceTest : public TrackerFixture {
 protected:
  // Registers the scene into sim and initialises from the fixture file; a failed ASSERT here
  // returns from Connect only, and the calling test goes on.
  void Connect(const kav::sim::Scene& scene = kav::sim::DefaultScene()) {
    sim = Register(scene);
    int err = 0;
    ASSERT_TRUE(Initialise(FixtureBase("adm_tracker"), &err)) << tracker->errorMsg(err);
  }
  // Closes the tracker, ignoring the result, if the test left one, before the fixture's own
  // teardown.
  void TearDown() override {
    int err = 0;
    if (tracker) tracker->TrackerClosingOperation(&err);
    TrackerFixture::TearDown();
  }
  // The workshop of the main job: realistic noise, the nest and two more reflectors.
  static kav::sim::Scene Workshop() {
    // The scene path is built from KAV_FIXTURES; a failed load is only an EXPECT, so the scene
    // from the parse result is returned anyway.
    const kav::sim::SceneParseResult workshop =
        kav::sim::LoadSceneFile(std::string(KAV_FIXTURES) + "/../../sim/scenes/adm_tracker.scene");
    EXPECT_TRUE(workshop.ok) << workshop.message;
    return workshop.scene;
  }
  // Copies the record for 8, so each call is a separate snapshot.
  REALTIME_INFO Live() { return *tracker->TrackerMonitoringData(8); }

  void Home() {
    int err = 0;
    // Drives the step-wise homing through Run; an ASSERT failure returns from Home only.
    ASSERT_TRUE(Run([&](bool* done, int* e) { return tracker->TrackerHomingOperation(done, false, e); }, &err))
        << tracker->errorMsg(err);
  }

  // A nest reading of `count` samples, called as fast as the host can.
  bool Measure(unsigned count, RESET_CARTESIAN* mean, float* rms, int* err) {
    // Progress and the two deviations are required outputs but are not checked by callers.
    float progress = 0.0f, meanDev = 0.0f, maxDev = 0.0f;
    return Run(
        [&](bool* done, int* e) {
          return tracker->TrackerNestReading(done, false, count, &progress, mean, &meanDev, &maxDev, rms, e);
        },
        err);
  }

  // Gimbal angles of the simulator, to show that a refused operation moved nothing.
  std::pair<double, double> Gimbal() {
    const kav::sim::TruthSnapshot t = sim->Truth();
    // first is elevation, second azimuth; refusal checks compare both within 0.01 before and
    // after.
    return {t.rawEl, t.rawAz};
  }

  velcore::SimulatorHandle sim;
};

TEST_F(HostSequenceTest, HomeThenMeasureAtOnceOnEveryRun) {
  // The workshop scene, with its sensor noise: a reading of one sample counted many times would
  // show no deviation at all.
  Connect(Workshop());
  // Three rounds on one connection, each homing again and measuring right after, without waiting.
  for (int run = 0; run < 3; ++run) {
    SCOPED_TRACE(run);
    Home();
    const REALTIME_INFO live = Live();
    EXPECT_EQ(live.distanceError, 0) << "homing reported success with the distance still invalid";
    EXPECT_LT(live.speed, 5.0f) << "the new distance was read as motion";
    RESET_CARTESIAN mean = {};
    float rms = -1.0f;
    int err = 0;
    ASSERT_TRUE(Measure(20, &mean, &rms, &err)) << tracker->errorMsg(err);
    const kav::sim::TruthSnapshot truth = sim->Truth();
    EXPECT_EQ(truth.targetName, "nest");
    // The mean must lie within 0.05 of the simulator's nest position.
    EXPECT_LT(Distance(truth.targetPosition, mean.x, mean.y, mean.z), 0.05);
    EXPECT_GT(rms, 0.0f) << "every sample of the reading was the same one";
  }
}

TEST_F(HostSequenceTest, AdmSearchRightAfterHomingSucceeds) {
  Connect(Workshop());
  Home();
  int err = 0;
  float result[2] = {0.0f, 0.0f};
  ASSERT_TRUE(Run([&](bool* done, int* e) { return tracker->TrackerADMSearch(done, false, result, e); }, &err))
      << tracker->errorMsg(err);
  const kav::sim::TruthSnapshot truth = sim->Truth();
  // The search result and the live distance must both match the simulator's true distance, within
  // 0.1 and 0.05.
  EXPECT_NEAR(result[0], truth.trueDistance, 0.1);
  EXPECT_EQ(Live().distanceError, 0);
  EXPECT_NEAR(Live().distance, truth.trueDistance, 0.05);
}

TEST_F(HostSequenceTest, ResetDistanceReadsValidAtOnceAndIsNotMotion) {
  Connect();
  Home();
  // Break the beam so that the distance is invalid, then set it again where the reflector is.
  ASSERT_TRUE(sim->SetBlocked("nest", true));
  ASSERT_TRUE(WaitFor([&] { return Live().distanceError == 1; }, 30000.0));
  ASSERT_TRUE(sim->SetBlocked("nest", false));
  // Tracking is started on the controller itself, through GetTck cast to SIXDTRACKER*, so that
  // status reaches 2 before the reset.
  static_cast<SIXDTRACKER*>(tracker->GetTck())->TckTrack();
  ASSERT_TRUE(WaitFor([&] { return Live().status == 2; }, 30000.0));
  const double truth = sim->Truth().trueDistance;
  ASSERT_TRUE(tracker->ResetDistance(static_cast<float>(truth)));
  EXPECT_EQ(Live().distanceError, 0) << "a reset that succeeded must read as valid";
  // Every record from here on: no latch from a sample taken before the reset, no speed from the jump.
  float fastest = 0.0f;
  int errors = 0;
  // The lambda always returns false, so WaitFor runs its whole 300.0 span, summing distance errors
  // and keeping the highest speed.
  WaitFor(
      [&] {
        const REALTIME_INFO live = Live();
        fastest = std::max(fastest, live.speed);
        errors += live.distanceError;
        return false;
      },
      300.0);
  EXPECT_EQ(errors, 0);
  EXPECT_LT(fastest, 5.0f);
  EXPECT_EQ(Live().stable, 1);
  EXPECT_NEAR(Live().distance, truth, 0.05);
}

TEST_F(HostSequenceTest, ReadingsRefuseWithoutAMeasuredDistance) {
  Connect();
  Home();
  ASSERT_TRUE(sim->SetBlocked("nest", true));
  // The beam is reported lost before any reading is asked for.
  ASSERT_TRUE(WaitFor([&] { return Live().beamLost == 1; }, 30000.0));
  RESET_CARTESIAN mean = {};
  float progress = 0.0f, meanDev = 0.0f, maxDev = 0.0f, rms = 0.0f;
  int err = 0;
  bool done = false;
  // All three readings must refuse with 35; the first must also set done.
  EXPECT_FALSE(tracker->TrackerNestReading(&done, false, 10, &progress, &mean, &meanDev, &maxDev, &rms, &err));
  EXPECT_EQ(err, 35);
  EXPECT_TRUE(done);
  done = false;
  EXPECT_FALSE(tracker->StaticPosReading(&done, false, 10, &progress, &mean, &meanDev, &maxDev, &rms, &err));
  EXPECT_EQ(err, 35);
  done = false;
  EXPECT_FALSE(tracker->TrackerToolingBall(&done, false, 0, 0, 0, 10, &progress, &mean, &meanDev, &maxDev, &rms,
                                           &err));
  EXPECT_EQ(err, 35);
}

TEST_F(HostSequenceTest, ReadingOfASilentControllerTimesOut) {
  Connect();
  Home();
  for (const bool silentController : {false, true}) {
    SCOPED_TRACE(silentController ? "silent controller" : "stream stopped");
    // Both faults are cleared after each pass, so the second pass meets only the silent
    // controller.
    if (silentController) {
      sim->SetSilent(true);
    } else {
      sim->SetStreamStopped(true);
    }
    RESET_CARTESIAN mean = {};
    float rms = 0.0f;
    int err = 0;
    // 50 samples cannot arrive without data, so the reading ends with 53.
    EXPECT_FALSE(Measure(50, &mean, &rms, &err));
    EXPECT_EQ(err, 53);
    sim->SetSilent(false);
    sim->SetStreamStopped(false);
  }
}

TEST_F(HostSequenceTest, ResetDistanceRefusesDistancesNoReflectorCanHave) {
  Connect();
  Home();
  const float before = Live().distance;
  // Zero, negative, NaN and both infinities; each refusal must leave the distance valid.
  for (const float bad : {0.0f, -1.0f, -4128.0f, kNaN, kInf, -kInf}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(tracker->ResetDistance(bad));
    EXPECT_EQ(Live().distanceError, 0);
  }
  WaitSamples(5);
  // Five samples later the distance still matches the value read before the refusals.
  EXPECT_NEAR(Live().distance, before, 0.05);
}

TEST_F(HostSequenceTest, ResetOperationsRefuseBadRecordsBeforeMoving) {
  Connect();
  Home();
  struct Case {
    const char* name;
    bool cartesian;
    float a, b, c;  // distance, azimuth, elevation; or x, y, z
    int error;
  };
  const Case cases[] = {
      {"NaN distance", false, kNaN, 10.0f, 0.0f, 36},
      {"infinite distance", false, kInf, 10.0f, 0.0f, 36},
      {"zero distance", false, 0.0f, 10.0f, 0.0f, 36},
      {"negative distance", false, -2000.0f, 10.0f, 0.0f, 36},
      {"NaN azimuth", false, 2000.0f, kNaN, 0.0f, 36},
      {"azimuth past the positive limit", false, 2000.0f, 400.0f, 0.0f, 39},
      {"azimuth past the negative limit", false, 2000.0f, -400.0f, 0.0f, 40},
      {"elevation past the positive limit", false, 2000.0f, 0.0f, 260.0f, 41},
      {"elevation past the negative limit", false, 2000.0f, 0.0f, -70.0f, 42},
      {"origin", true, 0.0f, 0.0f, 0.0f, 36},
      {"NaN coordinate", true, kNaN, 1000.0f, 0.0f, 36},
      {"infinite coordinate", true, 1000.0f, kInf, 0.0f, 36},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto gimbal = Gimbal();
    int err = 0;
    bool done = false;
    bool ok = true;
    if (c.cartesian) {
      // Fields follow the comment on a, b, c, with a fourth field set to true.
      RESET_CARTESIAN record = {c.a, c.b, c.c, true};
      ok = tracker->TrackerResetOperation(&done, false, &record, &err);
    } else {
      RESET_ANGULAR record = {c.a, c.b, c.c, true};
      ok = tracker->TrackerResetOperation(&done, false, &record, &err);
    }
    EXPECT_FALSE(ok);
    EXPECT_EQ(err, c.error);
    EXPECT_TRUE(done);
    // A refusal must not leave m_distanceOpActive raised.
    EXPECT_EQ(tracker->m_distanceOpActive, 0);
    // Twenty samples pass before the gimbal is compared, so a move started by the refusal would
    // show.
    WaitSamples(20);
    EXPECT_NEAR(Gimbal().first, gimbal.first, 0.01);
    EXPECT_NEAR(Gimbal().second, gimbal.second, 0.01);
  }
  // Still usable: a good reset to where the reflector is.
  RESET_ANGULAR here = {};
  // here is filled by TrackerResetPosition and then used as the target of a reset that must
  // succeed.
  tracker->TrackerResetPosition(&here);
  int err = 0;
  EXPECT_TRUE(Run([&](bool* done, int* e) { return tracker->TrackerResetOperation(done, false, &here, e); }, &err))
      << tracker->errorMsg(err);
}

TEST_F(HostSequenceTest, JogsRefusePointsWithoutADirection) {
  Connect();
  Home();
  struct Case {
    const char* name;
    bool polar;
    float a, b, c;
  };
  // Polar fields map a, b, c to azimuth, elevation and distance; every case must fail with 36.
  const Case cases[] = {
      {"Cartesian origin", false, 0.0f, 0.0f, 0.0f},    {"Cartesian NaN", false, kNaN, 1000.0f, 0.0f},
      {"polar distance zero", true, 10.0f, 0.0f, 0.0f}, {"polar negative distance", true, 10.0f, 0.0f, -1000.0f},
      {"polar NaN distance", true, 10.0f, 0.0f, kNaN},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto gimbal = Gimbal();
    int err = 0;
    bool ok = true;
    if (c.polar) {
      TARGET_Polar t = {};
      t.azimuth = c.a;
      t.elevation = c.b;
      t.distance = c.c;
      t.wait = true;
      ok = Run([&](bool* d, int* e) { return tracker->TrackerJoggingMotion(d, false, &t, e); }, &err);
    } else {
      TARGET_Cartesian t = {};
      t.x = c.a;
      t.y = c.b;
      t.z = c.c;
      t.wait = true;
      ok = Run([&](bool* d, int* e) { return tracker->TrackerJoggingMotion(d, false, &t, e); }, &err);
    }
    EXPECT_FALSE(ok);
    EXPECT_EQ(err, 36);
    WaitSamples(20);
    EXPECT_NEAR(Gimbal().first, gimbal.first, 0.01);
    EXPECT_NEAR(Gimbal().second, gimbal.second, 0.01);
  }
}

TEST_F(HostSequenceTest, AResetRefusedWhileHomingRunsLeavesHomingAlone) {
  Connect();
  bool homingDone = false;
  int err = 0;
  // Two calls bring homing to the point where m_distanceOpActive is 1.
  ASSERT_TRUE(tracker->TrackerHomingOperation(&homingDone, false, &err));
  ASSERT_TRUE(tracker->TrackerHomingOperation(&homingDone, false, &err));
  ASSERT_EQ(tracker->m_distanceOpActive, 1);
  // The host passes the flag of the run it thinks is finished.
  bool finished = true;
  RESET_ANGULAR record = {2000.0f, 0.0f, 0.0f, true};
  EXPECT_FALSE(tracker->TrackerResetOperation(&finished, false, &record, &err));
  EXPECT_EQ(err, 27);
  EXPECT_EQ(tracker->m_distanceOpActive, 1) << "the refused reset cleared homing's distance operation";
  // Every remaining homing call must succeed until homing reports done.
  ASSERT_TRUE(WaitFor(
      [&] {
        EXPECT_TRUE(tracker->TrackerHomingOperation(&homingDone, false, &err)) << tracker->errorMsg(err);
        return homingDone;
      },
      60000.0));
  EXPECT_EQ(Live().distanceError, 0);
}

TEST_F(HostSequenceTest, LevelAlignmentStoppedAtTheNestGivesTheDistanceBack) {
  Connect();
  Home();
  bool running = true;
  int err = 0;
  float result[2] = {0.0f, 0.0f};
  // Two calls start the alignment and raise m_distanceOpActive; the third call stops it.
  ASSERT_TRUE(tracker->TrackerLevelAlign(running, false, result, &err));
  ASSERT_TRUE(tracker->TrackerLevelAlign(running, false, result, &err));
  ASSERT_EQ(tracker->m_distanceOpActive, 1);
  // After the stop, running is false and the distance operation is cleared.
  tracker->TrackerLevelAlign(running, true, result, &err);
  EXPECT_FALSE(running);
  EXPECT_EQ(tracker->m_distanceOpActive, 0);
}

// Numbers no operation can act on: each is refused with its error, nothing moves, and the tracker
// measures as before.
TEST_F(HostSequenceTest, BadNumbersAreRefusedAndMoveNothing) {
  Connect();
  Home();
  using Call = std::function<bool(bool* done, int* err)>;
  struct Case {
    const char* name;
    Call call;
    int error;
  };
  // Builds a step-wise jog from an aggregate whose first two fields are true.
  auto jog = [this](float az, float el) -> Call {
    return [this, az, el](bool* done, int* err) {
      TARGET_EXTENDED t = {true, true, az, el};
      return tracker->TrackerJoggingMotion(done, false, &t, err);
    };
  };
  auto search = [this](float scan, float distance) -> Call {
    return [this, scan, distance](bool* done, int* err) {
      return tracker->TrackerTargetSearch(done, false, scan, 0.0f, distance, err);
    };
  };
  auto reading = [this](unsigned count) -> Call {
    return [this, count](bool* done, int* err) {
      float p = 0, a = 0, b = 0, c = 0;
      RESET_CARTESIAN m = {};
      return tracker->TrackerNestReading(done, false, count, &p, &m, &a, &b, &c, err);
    };
  };
  // Each case pairs a call with its error; NaN azimuth maps to 39 and NaN elevation in the direct
  // jog also to 39.
  const Case cases[] = {
      {"jog to NaN azimuth", jog(kNaN, 0.0f), 39},
      {"jog to infinite elevation", jog(0.0f, kInf), 41},
      {"jog to minus infinite elevation", jog(0.0f, -kInf), 42},
      {"jog past the azimuth limit", jog(271.0f, 0.0f), 39},
      {"search at NaN distance", search(0.002f, kNaN), 36},
      {"search at distance zero", search(0.002f, 0.0f), 36},
      {"search at a negative distance", search(0.002f, -3000.0f), 36},
      {"search with an infinite scan", search(kInf, 3000.0f), 36},
      {"reading of no samples", reading(0), 36},
      {"reading of too many samples", reading(1501), 36},
      {"direct jog to NaN", [this](bool*, int* err) {
         TARGET t = {true, kNaN, 0.0f};
         return tracker->TrackerJoggingMotion(&t, err);
       }, 39},
      {"reading into null outputs", [this](bool* done, int* err) {
         float p = 0;
         return tracker->TrackerNestReading(done, false, 10, &p, nullptr, nullptr, nullptr, nullptr, err);
       }, 36},
      {"homing with a null flag", [this](bool*, int* err) { return tracker->TrackerHomingOperation(nullptr, false, err); },
       36},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto gimbal = Gimbal();
    int err = 0;
    // Run hands the call a completion flag and the error pointer, including to the cases that
    // ignore the flag.
    EXPECT_FALSE(Run(c.call, &err));
    EXPECT_EQ(err, c.error);
    WaitSamples(10);
    EXPECT_NEAR(Gimbal().first, gimbal.first, 0.01);
    EXPECT_NEAR(Gimbal().second, gimbal.second, 0.01);
    EXPECT_EQ(Live().distanceError, 0);
  }
}

// Every operation that moves or measures refuses with 5 on a tracker that was never initialised or
// is closed, and nothing moves.
TEST_F(HostSequenceTest, NoTrackerAndClosedTrackerRefuseWithFive) {
  // One pass on a never-initialised object and one on an object that was connected, homed and
  // closed.
  for (const bool closed : {false, true}) {
    SCOPED_TRACE(closed ? "closed" : "never initialised");
    // Replaces the fixture's tracker, so each pass starts from a new object.
    tracker = std::make_unique<Tracker>();
    if (closed) {
      Connect();
      Home();
      int err = 0;
      ASSERT_TRUE(tracker->TrackerClosingOperation(&err)) << tracker->errorMsg(err);
    }
    int err = 0;
    EXPECT_FALSE(tracker->TrackerChangingMode(2, &err));
    EXPECT_EQ(err, 5);
    err = 0;
    TARGET direct = {true, 10.0f, 0.0f};
    EXPECT_FALSE(tracker->TrackerJoggingMotion(&direct, &err));
    EXPECT_EQ(err, 5);
    err = 0;
    bool done = false;
    EXPECT_FALSE(tracker->TrackerHomingOperation(&done, false, &err));
    EXPECT_EQ(err, 5);
    done = false;
    err = 0;
    RESET_ANGULAR record = {2000.0f, 0.0f, 0.0f, true};
    EXPECT_FALSE(tracker->TrackerResetOperation(&done, false, &record, &err));
    EXPECT_EQ(err, 5);
    done = false;
    err = 0;
    TARGET_EXTENDED jog = {};
    jog.absolute = true;
    jog.azimuth = 10.0f;
    EXPECT_FALSE(tracker->TrackerJoggingMotion(&done, false, &jog, &err));
    EXPECT_EQ(err, 5);
    // ResetDistance has no error output; only its false result is checked.
    EXPECT_FALSE(tracker->ResetDistance(2000.0f));
    if (closed) {
      // A second close still returns true.
      EXPECT_TRUE(tracker->TrackerClosingOperation(&err)) << "a second close changes nothing";
    }
  }
}

}  // namespace
}  // namespace tracker_it
