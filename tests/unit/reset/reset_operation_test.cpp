// The reset operations: one step machine for angular and Cartesian records, driven call by call.

#include <cmath>

#include "unit/reset/reset_fixture.h"

namespace {

using kavtest::ResetTest;

// 180 / pi, turning the atan2 tolerance into degrees.
constexpr double kRadToDeg = 57.29577951308;

// One reset record per row, with the target the gimbal must reach and the wait the last step
// needs.
struct Form {
  const char* name;
  bool cartesian;
  float a, b, c;  // distance, azimuth, elevation; or x, y, z
  bool reference;
  // Index of the m_busy byte that carries this form's step: 1 for angular, 2 for Cartesian.
  int stepByte;
  double el, az, distance;  // target relative to home, nominal distance
  // Wait in the last step: 10 ms runs out within the test's 11 ms advance, while 300 ms needs a
  // further advance.
  std::uint64_t holdMs;
};

// The Cartesian row (1000, 0, 0) is expected at elevation 0 and azimuth -90 relative to home, 1000
// away.
const Form kForms[] = {
    {"angular", false, 2000.0f, 30.0f, 5.0f, true, 1, 5.0, 30.0, 2000.0, 10},
    {"cartesian (1000, 0, 0)", true, 1000.0f, 0.0f, 0.0f, false, 2, 0.0, -90.0, 1000.0, 300},
};

class ResetForms : public ResetTest {
 protected:
  ResetTest::Op OpOf(const Form& f) {
    return f.cartesian ? Cartesian(f.a, f.b, f.c, f.reference) : Angular(f.a, f.b, f.c, f.reference);
  }
  int Step(const Form& f) const { return t.m_busy[f.stepByte]; }
  // Calls until the step byte reads `step`, standing on the target; the run must go well.
  void RunTo(const Form& f, const Op& op, int step) {
    // Ten calls bound the walk; standing on the target at step 2 and advancing 11 ms at step 3
    // satisfy the position check and the 10 ms beam hold, so any error or completion fails the
    // test.
    for (int i = 0; i < 10 && Step(f) != step; ++i) {
      ASSERT_TRUE(Call(op)) << "error " << err;
      ASSERT_FALSE(done);
      if (Step(f) == 2) StandAt(f.el, f.az);
      if (Step(f) == 3) Advance(11);
    }
    ASSERT_EQ(Step(f), step);
  }
};

TEST_F(ResetForms, HappyPathCommandsResetsAndLocks) {
  for (const Form& f : kForms) {
    SCOPED_TRACE(f.name);
    fake->Log().Clear();
    done = false;
    StandAt(0.0, 0.0);
    t.m_rtLive.status = 1;
    // Starting resetDone opposite to its expected end shows the run writes it: reference records
    // set it to 1, others clear it.
    t.m_rtLive.resetDone = f.reference ? 0 : 1;
    const Op op = OpOf(f);

    // The first call clears the error and claims the distance operation before the move is
    // commanded.
    ASSERT_TRUE(Call(op));
    EXPECT_EQ(err, 0);
    EXPECT_EQ(t.m_distanceOpActive, 1);
    ASSERT_TRUE(Call(op));  // step 1: move
    EXPECT_EQ(Count("TckServo"), 1);
    const std::vector<double> to = MovedTo();
    ASSERT_EQ(to.size(), 4u);
    EXPECT_NEAR(to[0], kHomeEl + f.el, 1e-4);
    EXPECT_NEAR(to[1], kHomeAz + f.az, 1e-4);
    EXPECT_EQ(to[2], 1.0);
    EXPECT_EQ(to[3], 2.0);
    // The tolerance is the angle 0.8 subtends at the distance: atan2(0.8, 2000) = 0.0004 rad =
    // 0.0229183 degrees for the angular row.
    EXPECT_NEAR(t.m_resetTolerance, std::atan2(0.8, f.distance) * kRadToDeg, 1e-12);
    if (!f.cartesian) {
      EXPECT_NEAR(t.m_resetTolerance, 0.0229183, 1e-7);
    }

    ASSERT_TRUE(Call(op));  // not on target yet
    EXPECT_EQ(Step(f), 2);
    StandAt(f.el, f.az);
    ASSERT_TRUE(Call(op));
    ASSERT_EQ(Step(f), 3);
    ASSERT_TRUE(Call(op));  // the beam must stay 10 ms
    EXPECT_EQ(Count("TckResetLaser"), 0);
    Advance(11);
    ASSERT_TRUE(Call(op));
    ASSERT_EQ(Step(f), 4);
    // The distance base is the nominal distance less cos(elevation) times the 5 from the
    // calibration parameters: 2000 - cos(5°) * 5 ≈ 1995.019 angular, 1000 - 5 = 995 Cartesian.
    const float base = static_cast<float>(f.distance - std::cos(f.el * 0.01745329251994) * 5.0);
    EXPECT_FLOAT_EQ(t.m_distanceBase, base);
    ASSERT_EQ(fake->Log().LastArgs("SetTckInitTrackDistance").size(), 1u);
    EXPECT_FLOAT_EQ(static_cast<float>(fake->Log().LastArgs("SetTckInitTrackDistance")[0]), base);
    EXPECT_EQ(Count("TckResetLaser"), 1);
    EXPECT_EQ(Count("TckTrack"), 1);

    Tracking(true);
    t.m_beamBreakLatch = 1;
    ASSERT_TRUE(Call(op));
    EXPECT_EQ(t.m_beamBreakLatch, 0);
    EXPECT_EQ(Step(f), 4) << "tracking must hold 500 ms";
    Advance(501);
    ASSERT_TRUE(Call(op));
    ASSERT_EQ(Step(f), 5);
    EXPECT_EQ(Count("TckResetLaser"), 2);
    // The servo target keeps the angles relative to home, without home added.
    EXPECT_DOUBLE_EQ(t.m_servoTarget[0], f.el);
    EXPECT_DOUBLE_EQ(t.m_servoTarget[1], f.az);

    Advance(11);
    ASSERT_TRUE(Call(op));
    // With 11 ms passed only the 10 ms hold of the angular row has run out.
    EXPECT_EQ(done, f.holdMs == 10);
    if (!done) {
      Advance(f.holdMs);
      ASSERT_TRUE(Call(op));
    }
    EXPECT_TRUE(done);
    EXPECT_EQ(err, 0);
    EXPECT_EQ(Step(f), 0);
    EXPECT_EQ(t.m_distanceOpActive, 0);
    EXPECT_EQ(t.m_rtLive.resetDone, f.reference ? 1 : 0);
  }
}

// The point (1000, 0, 0) becomes azimuth 0, polar angle pi/2 and distance 1000 in the work values,
// while the move goes to home azimuth -90.
TEST_F(ResetForms, CartesianRecordIsConvertedToAzimuthPolarAngleAndDistance) {
  const Form& f = kForms[1];
  const Op op = OpOf(f);
  RunTo(f, op, 2);
  EXPECT_NEAR(t.m_resetWork[0], 0.0, 1e-7);
  EXPECT_NEAR(t.m_resetWork[1], 1.570796326795, 1e-6);
  EXPECT_NEAR(t.m_resetWork[2], 1000.0, 1e-3);
  // A point behind and left of the tracker wraps to the near side instead of beyond -180.
  done = false;
  // Clearing the step byte starts a fresh run on the Cartesian form's byte.
  t.m_busy[2] = 0;
  const Op behind = Cartesian(-1000.0f, -1.0f, 0.0f, false);
  ASSERT_TRUE(Call(behind));
  ASSERT_TRUE(Call(behind));
  // 0.0573 is atan(1/1000) in degrees: the 1 mm to the left puts the azimuth just past 90 on the
  // near side.
  EXPECT_NEAR(MovedTo()[1], kHomeAz + 90.0573, 1e-3);
}

// In each case the run must end the same way: false, completion set, step byte 0 and the distance
// operation released; only the refused move has already sent one move command.
TEST_F(ResetForms, ErrorsEndTheRun) {
  struct Case {
    const char* name;
    std::function<void()> arrange;
    int error;
    int moves;  // servo moves commanded
  };
  const Case cases[] = {
      {"completion flag left true", [this] { done = true; }, 27, 0},
      {"not ready", [this] { t.m_systemState = 0; }, 5, 0},
      {"no parameter record",
       [this] {
         delete[] t.m_pParams;
         t.m_pParams = nullptr;
       },
       6, 0},
      {"servo refused", [this] { fake->Log().SetResult("TckServo", 0); }, 10, 0},
      {"move refused", [this] { fake->Log().SetResult("TckServoMoveTo", 0); }, 30, 1},
  };
  for (const Form& f : kForms) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(f.name) + ": " + c.name);
      done = false;
      t.m_systemState = 1;
      fake->Log().SetResult("TckServo", 1);
      fake->Log().SetResult("TckServoMoveTo", 1);
      // The no-record case deletes the parameters, so later cases get a fresh zeroed record of 125
      // floats.
      if (!t.m_pParams) t.m_pParams = new float[125]();
      c.arrange();
      const Op op = OpOf(f);
      bool ok = true;
      // Up to three calls, since some refusals surface only in the move step after the start has
      // passed.
      for (int i = 0; i < 3 && ok; ++i) ok = Call(op);
      EXPECT_FALSE(ok);
      EXPECT_EQ(err, c.error);
      EXPECT_TRUE(done);
      EXPECT_EQ(Step(f), 0);
      EXPECT_EQ(t.m_distanceOpActive, 0);
      EXPECT_EQ(Count("TckServoMoveTo"), c.moves);
      fake->Log().Clear();
    }
  }
}

// A stop at step 3, while the beam hold is pending, returns true with error 0 and releases the
// distance operation.
TEST_F(ResetForms, StopRequestEndsTheRunWithoutError) {
  for (const Form& f : kForms) {
    SCOPED_TRACE(f.name);
    done = false;
    const Op op = OpOf(f);
    RunTo(f, op, 3);
    EXPECT_TRUE(Call(op, true));
    EXPECT_EQ(err, 0);
    EXPECT_TRUE(done);
    EXPECT_EQ(Step(f), 0);
    EXPECT_EQ(t.m_distanceOpActive, 0);
  }
}

// 0.2 equals the fixture's threshold and counts as no beam; 0.21 is above it but must hold 10 ms
// again before step 4.
TEST_F(ResetForms, BeamAtTheThresholdCountsAsNoBeam) {
  const Form& f = kForms[0];
  const Op op = OpOf(f);
  RunTo(f, op, 3);
  t.m_photoIntensity[1] = 0.2f;
  Advance(100);
  ASSERT_TRUE(Call(op));
  EXPECT_EQ(Step(f), 3);
  t.m_photoIntensity[1] = 0.21f;
  ASSERT_TRUE(Call(op));
  EXPECT_EQ(Step(f), 3) << "the beam must be back for 10 ms";
  Advance(11);
  ASSERT_TRUE(Call(op));
  EXPECT_EQ(Step(f), 4);
}

// Step 4 waits 500 ms for tracking: at 400 ms it still waits, at 501 it goes back to step 1 and
// the next call moves a second time.
TEST_F(ResetForms, NoTrackingWithinTheWaitMovesAgain) {
  const Form& f = kForms[0];
  const Op op = OpOf(f);
  RunTo(f, op, 4);
  Advance(400);
  ASSERT_TRUE(Call(op));
  EXPECT_EQ(Step(f), 4);
  Advance(101);
  ASSERT_TRUE(Call(op));
  EXPECT_EQ(Step(f), 1);
  ASSERT_TRUE(Call(op));
  EXPECT_EQ(Count("TckServoMoveTo"), 2);
  EXPECT_FALSE(done);
}

// For the angular row the tolerance is 0.0229 degrees: 0.02 off on both axes keeps step 5 waiting
// for the beam, while 0.03 off in azimuth sends it back to step 1 without ending the run.
TEST_F(ResetForms, ReflectorLeavingTheBeamWaitsInsideTheToleranceAndRestartsOutside) {
  const Form& f = kForms[0];
  const Op op = OpOf(f);
  RunTo(f, op, 4);
  Tracking(true);
  Advance(501);
  ASSERT_TRUE(Call(op));
  ASSERT_EQ(Step(f), 5);
  t.m_rtLive.beamLost = 1;
  Advance(50);
  StandAt(f.el + 0.02, f.az - 0.02);  // inside 0.0229
  ASSERT_TRUE(Call(op));
  EXPECT_EQ(Step(f), 5);
  EXPECT_FALSE(done);
  StandAt(f.el, f.az + 0.03);
  ASSERT_TRUE(Call(op));
  EXPECT_EQ(Step(f), 1);
  EXPECT_FALSE(done);
}

// Capture copies the live distance, azimuth and elevation, or x, y and z, into the record and
// leaves its reference flag as it was; a null record is accepted.
TEST_F(ResetTest, PositionCaptureFillsTheRecordAndKeepsTheFlag) {
  t.m_rtLive.distance = 1234.5f;
  t.m_rtLive.azimuth = -12.25f;
  t.m_rtLive.elevation = 3.5f;
  t.m_rtLive.x = 1.0f;
  t.m_rtLive.y = 2.0f;
  t.m_rtLive.z = 3.0f;
  RESET_ANGULAR angular = {0.0f, 0.0f, 0.0f, true};
  t.TrackerResetPosition(&angular);
  EXPECT_EQ(angular.distance, 1234.5f);
  EXPECT_EQ(angular.azimuth, -12.25f);
  EXPECT_EQ(angular.elevation, 3.5f);
  EXPECT_TRUE(angular.reference);
  RESET_CARTESIAN cartesian = {0.0f, 0.0f, 0.0f, false};
  t.TrackerResetPosition(&cartesian);
  EXPECT_EQ(cartesian.x, 1.0f);
  EXPECT_EQ(cartesian.y, 2.0f);
  EXPECT_EQ(cartesian.z, 3.0f);
  EXPECT_FALSE(cartesian.reference);
  t.TrackerResetPosition(static_cast<RESET_ANGULAR*>(nullptr));
}

// The direct reset shares the correction: along the beam past the beam offset, then the T-V
// distance, on the other side beyond the zenith.
TEST_F(ResetTest, DirectResetCorrectsForBeamOffsetAndZenithSide) {
  t.m_beamOffsetRaw[0] = 6.0;
  t.m_beamOffsetRaw[1] = 8.0;  // (36 + 64) / 4 = 25 mm²
  // Worked: sqrt(1000^2 - 25) ≈ 999.9875; at elevation 0 the full 5 is taken off (994.9875), at
  // 120 degrees cos = -0.5 so 2.5 is taken off (997.4875).
  const struct {
    float elevation;
    double expected;
  } cases[] = {{0.0f, std::sqrt(1000.0 * 1000.0 - 25.0) - 5.0},
               {120.0f, std::sqrt(1000.0 * 1000.0 - 25.0) + std::cos(120.0 * 0.01745329251994) * 5.0}};
  for (const auto& c : cases) {
    t.m_rtLive.elevation = c.elevation;
    t.m_beamBreakLatch = 1;
    ASSERT_TRUE(t.ResetDistance(1000.0f));
    EXPECT_FLOAT_EQ(t.m_distanceBase, static_cast<float>(c.expected));
    EXPECT_EQ(t.m_beamBreakLatch, 0);
  }
  // A refused laser reset returns false and leaves the distance base untouched.
  fake->Log().SetResult("TckResetLaser", 0);
  t.m_distanceBase = 1.0f;
  EXPECT_FALSE(t.ResetDistance(500.0f));
  EXPECT_EQ(t.m_distanceBase, 1.0f);
  // Shorter than the beam offset, or not a number: refused before anything reaches the controller.
  fake->Log().Clear();
  for (float bad : {4.0f, std::nanf("")}) {
    EXPECT_FALSE(t.ResetDistance(bad));
    EXPECT_EQ(fake->Log().Count("SetTckInitTrackDistance"), 0);
    EXPECT_EQ(t.m_distanceBase, 1.0f);
  }
}

// In the right-angle case 1562.05 is sqrt(1200^2 + 1000^2), the side facing the right angle, so
// the second distance comes out 1000.
TEST(CalcLaserDis, DistanceOfTheSecondSighting) {
  kavtest::TrackerProbe t;
  const struct {
    const char* name;
    RESET_CARTESIAN p[2];
    float length;
    double expected;
  } cases[] = {
      // Sight lines 90 degrees apart, points at 1200 and 1000 mm: 1000.
      {"right angle", {{0.0f, 90.0f, 1200.0f, false}, {90.0f, 90.0f, 1000.0f, false}}, 1562.0499f, 1000.0},
      // Both along the vertical axis: K is exactly 0, so only the difference counts.
      {"same direction, first farther", {{10.0f, 0.0f, 1300.0f, false}, {70.0f, 0.0f, 1000.0f, false}}, 500.0f, 0.0},
      {"same direction, second farther", {{10.0f, 0.0f, 1000.0f, false}, {70.0f, 0.0f, 1300.0f, false}}, 500.0f, 300.0},
  };
  for (auto c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_NEAR(t.CalcLaserDis(c.p, c.length), c.expected, 1e-2);
  }
  // A null sighting array returns 0.
  EXPECT_EQ(t.CalcLaserDis(nullptr, 1.0f), 0.0);
}

}  // namespace
