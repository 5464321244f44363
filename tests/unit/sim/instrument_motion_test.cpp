// Gimbal motion of the simulated tracker: servo moves under the axis limits, tracking and losing a
// reflector, the index search, the spiral target search and the ADM search.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "unit/sim/sim_fixture.h"

namespace {

using kav::sim::ReflectorSetup;
using kav::sim::Vec3;
using simtest::InstrumentFixture;

class MotionTest : public InstrumentFixture {};

struct Move {
  int axis;  // 0 elevation, 1 azimuth
  double by;
};

TEST_F(MotionTest, ServoMoveTakesTheTimeItsLimitsImplyAndEndsInPosition) {
  kav::sim::Scene scene = simtest::AdmScene();
  scene.axisSpeedDegS = 180.0;
  scene.axisAccelDegS2 = 360.0;
  // These moves cover long trapezoid moves, short triangle moves, both axes, a negative direction
  // and a tiny 0.5 degree step.
  const Move moves[] = {{1, 90.0}, {1, -150.0}, {0, 10.0}, {0, 60.0}, {1, 0.5}};
  for (const Move& m : moves) {
    Load(scene);
    const double v = scene.axisSpeedDegS;
    const double a = scene.axisAccelDegS2;
    const double d = std::fabs(m.by);
    // Trapezoid when the move is long enough to reach full speed, else a triangle.
    const double expected = d >= v * v / a ? d / v + v / a : 2.0 * std::sqrt(d / a);
    double offset[4] = {0.0, 0.0, 0.0, 0.0};
    // The offset array is indexed like Move::axis: element 0 is elevation and element 1 is
    // azimuth.
    offset[m.axis] = m.by;
    const double start = instrument.Truth().seconds;
    const double goal = (m.axis == 0 ? instrument.Truth().rawEl : instrument.Truth().rawAz) + m.by;
    ASSERT_EQ(instrument.MoveBy(offset), 1);
    instrument.Step();
    double fastest = 0.0;
    ASSERT_TRUE(RunUntil(
        [&] {
          // keptValues[2 + axis] is tracked here as the axis speed, and its peak must stay within
          // the speed limit v.
          fastest = std::max(fastest, static_cast<double>(std::fabs(instrument.Sample().keptValues[2 + m.axis])));
          return (Status() & kStatusInPosition) != 0;
        },
        expected + 2.0));
    // Five sample periods are subtracted before comparing. The move may then end up to 10 ms early
    // or 60 ms late against the ideal profile.
    const double took = instrument.Truth().seconds - start - instrument.SamplePeriod() * 5;
    EXPECT_GE(took, expected - 0.01) << m.by;
    EXPECT_LE(took, expected + 0.06) << m.by;
    EXPECT_LE(fastest, v + 1e-9);
    const double at = m.axis == 0 ? instrument.Truth().rawEl : instrument.Truth().rawAz;
    EXPECT_NEAR(at, goal, scene.inPositionDeg) << m.by;
    EXPECT_EQ(Mode(), kModeServo);
  }
}

TEST_F(MotionTest, MovesOutsideTheAxisLimitsAndWithoutPowerAreRefused) {
  Load(simtest::AdmScene());
  // An azimuth of 300 degrees lies outside the scene's axis limits, while the elevation alone is
  // acceptable.
  const double beyond[4] = {10.0, 300.0, 0.0, 0.0};
  EXPECT_EQ(instrument.MoveTo(beyond), 0);
  // Once power is off, every motion command is refused, even for a target within limits, and the
  // mode stays idle.
  instrument.Disable();
  const double fine[4] = {10.0, 10.0, 0.0, 0.0};
  EXPECT_EQ(instrument.MoveTo(fine), 0);
  EXPECT_EQ(instrument.Servo(), 0);
  EXPECT_EQ(instrument.Track(), 0);
  EXPECT_EQ(Mode(), kModeIdle);
}

struct Circling {
  double degreesPerSecond;
  bool keepsTrack;
};

// A reflector circling the tracker 2 m away at a constant angular speed.
ReflectorSetup Circle(double degreesPerSecond) {
  ReflectorSetup r = simtest::Fixed("smr", Vec3{0.0, 2000.0, 0.0});
  // r.accel is set to 3000.
  r.accel = 3000.0;
  kav::sim::PathStep circle;
  circle.kind = kav::sim::PathStep::Kind::kCircle;
  circle.point = Vec3{0.0, 0.0, 0.0};
  // The path speed is linear: the angular speed in rad/s times the 2000 mm radius. For example, 30
  // deg/s gives 0.5236 × 2000 ≈ 1047 mm/s.
  circle.speed = degreesPerSecond * 3.141592653589793 / 180.0 * 2000.0;
  r.path.push_back(circle);
  return r;
}

TEST_F(MotionTest, TrackingFollowsBelowTheSpeedLimitAndBreaksAboveIt) {
  // 30 and 150 deg/s must be followed through the whole run, while 260 deg/s must break the track.
  const Circling cases[] = {{30.0, true}, {150.0, true}, {260.0, false}};
  for (const Circling& c : cases) {
    kav::sim::Scene scene = simtest::AdmScene();
    scene.reflectors.push_back(Circle(c.degreesPerSecond));
    scene.azLimitsDeg[0] = -1000.0;  // no azimuth stop in the way of a full turn
    scene.azLimitsDeg[1] = 1000.0;
    Load(scene);
    // Stand still until the tracker has locked on, then let it go.
    instrument.PlaceReflector("smr", Vec3{0.0, 2000.0, 0.0});
    AcquireAndTrack("smr");
    instrument.SetReflectorPath(Circle(c.degreesPerSecond));
    bool lost = false;
    double worst = 0.0;
    // The run stops at the first loss of track, and the worst lateral offset is only collected
    // while tracking holds.
    for (int i = 0; i < 4000 && !lost; ++i) {
      instrument.Step();
      lost = Mode() != kModeTracking;
      if (!lost) worst = std::max(worst, instrument.Truth().lateralMm);
    }
    EXPECT_EQ(!lost, c.keepsTrack) << c.degreesPerSecond << " deg/s, worst offset " << worst;
    if (lost) {
      EXPECT_EQ(Mode(), kModeTrackingNoReflector);
      EXPECT_EQ(Status() & kStatusLocked, 0u);
    } else {
      EXPECT_NE(Status() & kStatusLocked, 0u);
      // A held track must never drift as far as the capture range.
      EXPECT_LT(worst, scene.captureRangeMm);
    }
  }
}

TEST_F(MotionTest, ABlockedBeamIsLostAndFoundAgainWhenTheReflectorStaysPut) {
  kav::sim::Scene scene = simtest::AdmScene();
  scene.reflectors.push_back(simtest::Fixed("smr", simtest::Polar(20.0, 5.0, 3000.0)));
  Load(scene);
  AcquireAndTrack("smr");
  Run(0.05);
  instrument.SetBlocked("smr", true);
  // 10 ms of blocking is enough to drop into the no-reflector mode.
  Run(0.01);
  EXPECT_EQ(Mode(), kModeTrackingNoReflector);
  Run(0.2);
  instrument.SetBlocked("smr", false);
  // Since the reflector did not move, the beam is caught again within 10 ms of clearing.
  Run(0.01);
  EXPECT_EQ(Mode(), kModeTracking);
}

TEST_F(MotionTest, IndexSearchRunsItsTimeThenReportsServoOrIdle) {
  for (const bool fails : {false, true}) {
    kav::sim::Scene scene = simtest::AdmScene();
    scene.indexSearchSeconds = 2.0;
    scene.indexSearchFails = fails;
    // The 0.75 degree azimuth offset is what a successful search removes from the reading.
    scene.unindexedOffsetDeg[1] = 0.75;
    Load(scene);
    const float before = instrument.Sample().azimuth;
    ASSERT_EQ(instrument.IndexSearch(), 1);
    // At 1.99 s of the 2 s search the mode must still be index search, and at 2.01 s it must be
    // over.
    Run(1.99);
    EXPECT_EQ(Mode(), kModeIndexSearch);
    Run(0.02);
    EXPECT_EQ(Mode(), fails ? kModeIdle : kModeServo);
    // The reading carries an offset until the index marks are found.
    EXPECT_NEAR(instrument.Sample().azimuth, before - (fails ? 0.0 : 0.75), 1e-5);
  }
}

struct SearchCase {
  // offAz is an angle across the line of sight: the azimuth offset is divided by cos(el) when
  // placing the reflector, so that it subtends offAz radians.
  double offAz;  // radians of the reflector off the start direction
  double offEl;
  double distance;
  bool blocked;
  bool finds;
};

TEST_F(MotionTest, TargetSearchFindsAReflectorInsideItsReachAndNotOutside) {
  // Combined offsets of about 0.0032 and 0.0047 rad are found, even out to 25 m, while 0.008 rad
  // is not found. A blocked reflector is never found.
  const SearchCase cases[] = {
      {0.003, 0.001, 3000.0, false, true}, {-0.0042, -0.002, 8000.0, false, true}, {0.0, 0.0, 25000.0, false, true},
      {0.008, 0.0, 3000.0, false, false},  {0.002, 0.0, 3000.0, true, false},
  };
  for (const SearchCase& c : cases) {
    kav::sim::Scene scene = simtest::AdmScene();
    const double az = 10.0;
    const double el = 4.0;
    const double d2r = 3.141592653589793 / 180.0;
    scene.reflectors.push_back(
        simtest::Fixed("smr", simtest::Polar(az + c.offAz / d2r / std::cos(el * d2r), el + c.offEl / d2r, c.distance)));
    Load(scene);
    if (c.blocked) instrument.SetBlocked("smr", true);
    MoveAndSettle(instrument.truth().RawEl(el), instrument.truth().RawAz(az));
    ASSERT_EQ(instrument.SetSearchDistance(c.distance), 1);
    ASSERT_EQ(instrument.TargetSearch(0.002, 0.005), 1);
    Run(0.1);
    EXPECT_EQ(Mode(), kModeTargetSearch);
    // A 30 s cap keeps a search that never ends from hanging the test.
    ASSERT_TRUE(RunUntil([&] { return Mode() != kModeTargetSearch; }, 30.0));
    // The search takes at least the scene's minimum time, whatever the outcome.
    EXPECT_GE(instrument.Truth().seconds, scene.searchMinSeconds);
    EXPECT_EQ(Mode(), c.finds ? kModeServo : kModeIdle) << c.offAz << " " << c.distance;
    if (!c.finds) continue;
    // It ends centred on the reflector, ready to track.
    EXPECT_LT(instrument.Truth().lateralMm, 0.1 * scene.captureRangeMm);
    ASSERT_EQ(instrument.Track(), 1);
    Run(0.01);
    EXPECT_EQ(Mode(), kModeTracking);
  }
}

TEST_F(MotionTest, AdmSearchPutsTheAdmBeamOnTheReflector) {
  kav::sim::Scene scene = simtest::AdmScene();
  scene.reflectors.push_back(simtest::Fixed("smr", simtest::Polar(-15.0, 8.0, 6000.0)));
  Load(scene);
  AcquireAndTrack("smr");
  Run(0.2);
  const kav::sim::TruthSnapshot tracking = instrument.Truth();
  // As an ADM reading does: 2 mm sideways first, then the search.
  const double sideways[4] = {0.0, 114.59155902616 / 6000.0, 0.0, 0.0};
  ASSERT_EQ(instrument.MoveBy(sideways), 1);
  Run(0.3);
  ASSERT_EQ(instrument.AdmSearch(), 1);
  Run(0.01);
  EXPECT_EQ(Mode(), kModeAdmSearch);
  ASSERT_TRUE(RunUntil([&] { return Mode() != kModeAdmSearch; }, 3.0));
  EXPECT_EQ(Mode(), kModeServo);
  const kav::sim::TruthSnapshot done = instrument.Truth();
  // The gimbal stands off by the ADM beam's offset (degrees), so that the ADM beam hits the centre.
  EXPECT_NEAR(tracking.correctedAz - done.correctedAz, instrument.truth().AdmOffsetAz(), 2e-5);
  EXPECT_NEAR(tracking.correctedEl - done.correctedEl, instrument.truth().AdmOffsetEl(), 2e-5);
}

TEST_F(MotionTest, AdmSearchIsRefusedWithoutAnAdm) {
  // The level scene has no ADM, so both the ADM search and switching to the ADM are refused.
  Load(simtest::LevelScene());
  EXPECT_EQ(instrument.AdmSearch(), 0);
  EXPECT_EQ(instrument.UseAdm(true), 0);
}

}  // namespace
