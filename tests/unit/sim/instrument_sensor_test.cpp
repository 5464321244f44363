// What the simulated tracker's sensors report, checked against its truth through the library's
// own measurement model: angles and distance, the interferometer, the ADM, the level, the
// environment, status bits, the latch, and the reproducibility of the stream.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "unit/sim/sim_fixture.h"

namespace {

using kav::sim::ReflectorSetup;
using kav::sim::TruthSnapshot;
using kav::sim::Vec3;
using simtest::InstrumentFixture;
using simtest::LibraryModel;

double Distance(const Vec3& a, double x, double y, double z) {
  // This is the plain Euclidean distance between a point and (x, y, z).
  return std::sqrt((a.x - x) * (a.x - x) + (a.y - y) * (a.y - y) + (a.z - z) * (a.z - z));
}

class SensorTest : public InstrumentFixture {
 protected:
  // Acquires the reflector and returns the distance base the library would hold after the reset:
  // the raw distance there (what a reset at a known distance establishes).
  double TrackWithBase(const std::string& name) {
    AcquireAndTrack(name);
    // The raw distance at the moment of acquisition serves as the base, and the library measures
    // from it.
    return instrument.Truth().rawDistance;
  }
};

struct Placement {
  const char* prm;
  bool adm;
  double az, el, distance;
  // Placements with larger angles get a looser tolerance to match the float step given above.
  double angleTolerance;  // degrees
};

TEST_F(SensorTest, LibraryRecoversTheTrueDirectionAndDistanceFromTheRawSamples) {
  // The sample carries the encoder angles as floats and the library rounds the corrected angle to a
  // float again: that limits it to about one float step of the angle, below 1e-6 degree up to about
  // 8 degrees and about 3e-5 degree near 200 degrees.
  const Placement placements[] = {
      {"adm_tracker.prm", true, 3.0, 2.0, 3000.0, 1e-6},    {"adm_tracker.prm", true, -4.5, -3.0, 8000.0, 1e-6},
      {"level_tracker.prm", false, 2.0, 4.0, 1500.0, 1e-6}, {"level_tracker.prm", false, -1.0, 0.5, 20000.0, 1e-6},
      {"adm_tracker.prm", true, -12.0, -8.0, 8000.0, 2e-6}, {"adm_tracker.prm", true, 200.0, 30.0, 5000.0, 3e-5},
  };
  for (const Placement& p : placements) {
    kav::sim::Scene scene = simtest::FixtureScene(p.prm, p.adm);
    scene.reflectors.push_back(simtest::Fixed("smr", simtest::Polar(p.az, p.el, p.distance)));
    Load(scene);
    LibraryModel library(simtest::Fixture(p.prm));
    ASSERT_TRUE(library.ok);
    // Tracking the reflector comes first, so the 300 samples that follow are all taken while
    // tracking.
    const double base = TrackWithBase("smr");
    for (int i = 0; i < 300; ++i) {
      instrument.Step();
      const TruthSnapshot truth = instrument.Truth();
      const simtest::Measurement m = library.Measure(instrument.Sample(), base);
      ASSERT_NEAR(m.azimuth, truth.trueAzimuth, p.angleTolerance) << p.az << " sample " << i;
      ASSERT_NEAR(m.elevation, truth.trueElevation, p.angleTolerance) << p.el << " sample " << i;
      // The distance must agree within 1e-3 and the Cartesian position within 2e-3, in the scene's
      // length units.
      ASSERT_NEAR(m.distance, truth.trueDistance, 1e-3) << p.distance;
      ASSERT_LT(Distance(truth.targetPosition, m.x, m.y, m.z), 2e-3);
    }
  }
}

TEST_F(SensorTest, LibraryFollowsAMovingReflectorThroughItsBeamOffsets) {
  kav::sim::Scene scene = simtest::AdmScene();
  ReflectorSetup r = simtest::Fixed("smr", simtest::Polar(5.0, 3.0, 2500.0));
  kav::sim::PathStep move;
  move.point = simtest::Polar(12.0, 8.0, 2200.0);
  // The reflector moves from (5, 3, 2500) to (12, 8, 2200) at 300 per second.
  move.speed = 300.0;
  r.path.push_back(move);
  scene.reflectors.push_back(r);
  Load(scene);
  // The reflector is placed back at its start so that the lock happens on a stationary reflector,
  // and only then is the path set going.
  instrument.PlaceReflector("smr", r.start);
  LibraryModel library(simtest::Fixture("adm_tracker.prm"));
  const double base = TrackWithBase("smr");
  instrument.SetReflectorPath(r);
  double worstLag = 0.0;
  for (int i = 0; i < 1500; ++i) {
    instrument.Step();
    const TruthSnapshot truth = instrument.Truth();
    // Every one of the 1500 samples must still be tracking, or the position check would be
    // meaningless.
    ASSERT_EQ(truth.mode, kModeTracking);
    worstLag = std::max(worstLag, truth.lateralMm);
    const simtest::Measurement m = library.Measure(instrument.Sample(), base);
    ASSERT_LT(Distance(truth.targetPosition, m.x, m.y, m.z), 2e-3) << "sample " << i;
  }
  // The servo lags while the reflector speeds up; the photosensor offsets make up for it.
  EXPECT_GT(worstLag, 1e-4);
}

TEST_F(SensorTest, InterferometerCountsTheTrueChangeOfDistance) {
  kav::sim::Scene scene = simtest::AdmScene();
  ReflectorSetup r = simtest::Fixed("smr", simtest::Polar(30.0, 10.0, 2000.0));
  kav::sim::PathStep away;
  away.point = simtest::Polar(30.0, 10.0, 5000.0);
  // The 3000 mm run at 800 mm/s takes 3.75 s. Running 5 s leaves the reflector at rest before the
  // readings are taken.
  away.speed = 800.0;
  r.path.push_back(away);
  scene.reflectors.push_back(r);
  Load(scene);
  instrument.PlaceReflector("smr", r.start);
  AcquireAndTrack("smr");
  const TruthSnapshot start = instrument.Truth();
  instrument.SetReflectorPath(r);
  Run(5.0);
  const TruthSnapshot end = instrument.Truth();
  ASSERT_EQ(end.mode, kModeTracking);
  EXPECT_NEAR(end.trueDistance - start.trueDistance, 3000.0, 1e-6);
  // The interferometer must follow the raw distance change to within 3e-4.
  EXPECT_NEAR(instrument.Sample().ifmDisplacement, end.rawDistance - start.rawDistance, 3e-4);
  // Straight away from the tracker the raw and the true distance change alike.
  EXPECT_NEAR(instrument.Sample().ifmDisplacement, 3000.0, 1e-3);
  EXPECT_NE(Status() & kStatusLocked, 0u);
}

TEST_F(SensorTest, AfterABeamBreakTheDistanceIsInvalidUntilAReset) {
  kav::sim::Scene scene = simtest::AdmScene();
  scene.reflectors.push_back(simtest::Fixed("smr", simtest::Polar(-20.0, 2.0, 3500.0)));
  Load(scene);
  AcquireAndTrack("smr");
  Run(0.01);
  EXPECT_NE(Status() & kStatusLocked, 0u);
  instrument.SetBlocked("smr", true);
  // The lock bit drops within 50 ms of the beam being blocked.
  Run(0.05);
  EXPECT_EQ(Status() & kStatusLocked, 0u);
  instrument.SetBlocked("smr", false);
  // A whole second is enough to regain the reflector. The interferometer still stays invalid,
  // since its count was broken.
  Run(1.0);
  EXPECT_EQ(Mode(), kModeTracking);
  EXPECT_FALSE(instrument.Truth().ifmValid);
  EXPECT_EQ(Status() & kStatusLocked, 0u) << "found again, but the fringe count was lost";
  ASSERT_EQ(instrument.ResetLaser(), 1);
  // The reset is accepted and 2 ms is enough to set the lock bit again, with the displacement
  // zeroed at the current distance.
  Run(0.002);
  EXPECT_NE(Status() & kStatusLocked, 0u);
  EXPECT_NEAR(instrument.Sample().ifmDisplacement, 0.0, 1e-6);
}

TEST_F(SensorTest, ResetWithoutAReturnLeavesTheDistanceInvalid) {
  Load(simtest::AdmScene());
  Run(0.01);
  // No reflector is in the scene, so no beam comes back.
  ASSERT_FALSE(instrument.Truth().returnPresent);
  // The reset command itself is accepted, but the lock bit never comes on.
  EXPECT_EQ(instrument.ResetLaser(), 1);
  Run(0.01);
  EXPECT_EQ(Status() & kStatusLocked, 0u);
}

TEST_F(SensorTest, PhotosensorReportsTheNominalLevelOnAReflectorAndTheDarkLevelOff) {
  kav::sim::Scene scene = simtest::AdmScene();
  scene.reflectors.push_back(simtest::Fixed("smr", simtest::Polar(40.0, 0.0, 3000.0)));
  Load(scene);
  LibraryModel library(simtest::Fixture("adm_tracker.prm"));
  const auto intensity = [&] {
    const RT_SAMPLE& s = instrument.Sample();
    // The summed photosensor signals are divided by the sum of the library's parameters R[95] and
    // R[93]. The result should be near 0 off the reflector and exactly 1 on it.
    return (s.photoSignalA + s.photoSignalB) / (library.R[95] + library.R[93]);
  };
  Run(0.01);
  // Before acquisition the beam is off the reflector, so the level is below 5 percent.
  EXPECT_LT(intensity(), 0.05);
  AcquireAndTrack("smr");
  Run(0.1);
  EXPECT_NEAR(intensity(), 1.0, 1e-6);
  EXPECT_GT(instrument.Sample().photoSignalA, library.R[87]);
}

TEST_F(SensorTest, HomeNestIsWhereTheLibrarysHomeMovePointsAtItsDistance) {
  kav::sim::Scene scene = simtest::AdmScene();
  scene.airTemperatureC = 26.0;
  Load(scene);
  LibraryModel library(simtest::Fixture("adm_tracker.prm"));
  // These are the library's home angles, with its elevation home offset, so the gimbal lands where
  // the library would send a home move.
  MoveAndSettle(library.R[78] + library.motion.elHomeOffset, library.R[79]);
  const TruthSnapshot t = instrument.Truth();
  ASSERT_EQ(t.targetName, "nest");
  EXPECT_LT(t.lateralMm, 1e-3);
  // A reset there at the nest distance of the parameter file gives the right distance.
  EXPECT_NEAR(t.rawDistance, library.NestDistance(26.0), 1e-3);
}

TEST_F(SensorTest, AdmModelOfTheLibraryGivesBackTheTrueRange) {
  for (const double coldFraction : {1.0, 0.5}) {
    kav::sim::Scene scene = simtest::AdmScene();
    scene.admColdFraction = coldFraction;  // 0.5: the ADM warms up while the samples come
    scene.admWarmupTauSeconds = 2.0;
    scene.powerOnSeconds = 400.0;  // past the controller's first minutes
    // The ranges run from 0.5 m to 30 m, each checked in both warm-up states.
    for (const double range : {500.0, 4000.0, 30000.0}) {
      scene.reflectors = {simtest::Fixed("smr", simtest::Polar(8.0, 2.0, range))};
      Load(scene);
      LibraryModel library(simtest::Fixture("adm_tracker.prm"));
      AcquireAndTrack("smr");
      for (int i = 0; i < 4000; ++i) {
        instrument.Step();
        // Only every 50th of the 4000 samples is checked, 80 in all per range.
        if (i % 50) continue;
        const RT_SAMPLE& s = instrument.Sample();
        ASSERT_GT(s.admRawDistance, 0.0f);
        // Float counts and distances limit the agreement to a few micrometres at 30 m.
        ASSERT_NEAR(library.AdmDistance(s), instrument.Truth().trueDistance, 1e-7 * range + 2e-3)
            << range << " at " << i << " cold " << coldFraction;
      }
    }
  }
}

TEST_F(SensorTest, AdmHasNoDistanceWithoutAReturn) {
  Load(simtest::AdmScene());
  Run(0.1);
  EXPECT_EQ(instrument.Sample().admRawDistance, 0.0f);
  // With no return, the ADM gives a raw distance of exactly zero and its intensity stays low.
  EXPECT_LT(instrument.Sample().admIntensity * 5.0 / 65536.0, 0.15);
}

TEST_F(SensorTest, LevelSensorsTurnWithTheAzimuthAndShowTheTilt) {
  kav::sim::Scene scene = simtest::LevelScene();
  // The tilt is 12.5 and -7.25 arcsec, and the sensor zeros are 4 and -2 arcsec.
  scene.tiltArcsec[0] = 12.5;
  scene.tiltArcsec[1] = -7.25;
  scene.levelZeroArcsec[0] = 4.0;
  scene.levelZeroArcsec[1] = -2.0;
  Load(scene);
  LibraryModel library(simtest::Fixture("level_tracker.prm"));
  ASSERT_TRUE(library.levelLoaded);
  // The four-position level alignment: half the difference of opposite positions.
  double mean[4] = {};
  const double azimuths[4] = {-90.0, 0.0, 90.0, 180.0};
  for (int k = 0; k < 4; ++k) {
    MoveAndSettle(instrument.truth().RawEl(0.0), instrument.truth().RawAz(azimuths[k]));
    mean[k] = library.Level(0, instrument.Sample().levelA);
    const double second = library.Level(1, instrument.Sample().levelB);
    const double az = azimuths[k] * 3.141592653589793 / 180.0;
    // The second sensor shows its zero of -2 plus the tilt turned with azimuth: 10.5 at 0 degrees
    // and -9.25 at 90 degrees.
    EXPECT_NEAR(second, -2.0 + 12.5 * std::cos(az) - 7.25 * std::sin(az), 0.01) << azimuths[k];
  }
  // In opposite positions the first sensor's zero of 4 cancels, leaving one tilt component each.
  EXPECT_NEAR((mean[0] - mean[2]) * 0.5, 12.5, 0.01);
  EXPECT_NEAR((mean[1] - mean[3]) * 0.5, -7.25, 0.01);
}

TEST_F(SensorTest, EnvironmentSensorsAndTheRefractiveIndexTheHostHandsOver) {
  kav::sim::Scene scene = simtest::AdmScene();
  scene.airTemperatureC = 23.0;
  scene.airPressureMmHg = 745.0;
  ReflectorSetup r = simtest::Fixed("smr", simtest::Polar(0.0, 0.0, 2000.0));
  kav::sim::PathStep away;
  away.point = simtest::Polar(0.0, 0.0, 12000.0);
  // 10000 at 2000 per second takes 5 s, so the 7 s run ends with the reflector stopped 10 m
  // further out.
  away.speed = 2000.0;
  r.path.push_back(away);
  scene.reflectors.push_back(r);
  Load(scene);
  instrument.PlaceReflector("smr", r.start);
  float t = 0.0f, p = 0.0f, h = 0.0f;
  Run(0.01);
  instrument.EnvironmentSensors(&t, &p, &h);
  EXPECT_FLOAT_EQ(t, 23.0f);
  EXPECT_FLOAT_EQ(p, 745.0f);
  // The host says the air is 10 degrees colder than it is: the interferometer, compensating with
  // that denser air, reads about 9.2 ppm short.
  ASSERT_EQ(instrument.SetEnvironment(745.0, 13.0, 50.0), 1);
  AcquireAndTrack("smr");
  instrument.SetReflectorPath(r);
  Run(7.0);
  // 9.2 ppm over the 10 m run is about 0.092 short in the displacement, checked to within 0.3 ppm.
  EXPECT_NEAR(instrument.Sample().ifmDisplacement / 10000.0 - 1.0, -9.2e-6, 0.3e-6);

  // With the sensors failed, a reload shows temperature and pressure readings far below the real
  // air.
  scene.envSensorsOk = false;
  Load(scene);
  Run(0.01);
  instrument.EnvironmentSensors(&t, &p, &h);
  EXPECT_LT(t, 5.0f);
  EXPECT_LT(p, 580.0f);
}

TEST_F(SensorTest, StatusFaultBitsFollowTheirWindowsAndInjection) {
  kav::sim::Scene scene = simtest::AdmScene();
  // Fault bit 2 is set only between 0.5 and 0.7 s of simulated time. It is checked at 0.4, 0.6 and
  // 0.8 s.
  scene.statusFault2.push_back(kav::sim::TimeWindow{0.5, 0.7});
  Load(scene);
  Run(0.4);
  EXPECT_EQ(Status() & kStatusFault2, 0u);
  Run(0.2);
  EXPECT_NE(Status() & kStatusFault2, 0u);
  Run(0.2);
  EXPECT_EQ(Status() & kStatusFault2, 0u);
  // Injected faults appear in the next sample, within 1 ms.
  instrument.SetStatusFault(3, true);
  Run(0.001);
  EXPECT_NE(Status() & kStatusFault3, 0u);
}

TEST_F(SensorTest, ChecksumErrorsAreCountedOnlyWithChecksumsOn) {
  kav::sim::Scene scene = simtest::AdmScene();
  scene.crcErrorsPerSecond = 10.0;
  Load(scene);
  Run(1.0);
  // With checksums off, neither the background rate nor injected errors are counted.
  instrument.InjectCrcErrors(3);
  EXPECT_EQ(instrument.CrcErrors(), 0);
  instrument.SetCrc(true);
  Run(1.0);
  instrument.InjectCrcErrors(3);
  // Once checksums are on, 1 s at 10 errors per second plus 3 injected errors gives about 13.
  EXPECT_NEAR(static_cast<double>(instrument.CrcErrors()), 13.0, 1.0);
}

TEST_F(SensorTest, ProbeTriggerLatchesTheCurrentSampleOnce) {
  kav::sim::Scene scene = simtest::AdmScene();
  scene.reflectors.push_back(simtest::Fixed("smr", simtest::Polar(5.0, 5.0, 2000.0)));
  Load(scene);
  AcquireAndTrack("smr");
  Run(0.1);
  LATCHED_RAW latched{};
  ASSERT_EQ(instrument.LatchedData(&latched), 1);
  // No trigger has happened yet, so the latch reports itself invalid.
  EXPECT_EQ(latched.valid, 0u);
  const RT_SAMPLE now = instrument.Sample();
  ASSERT_EQ(instrument.ProbeTrigger(), 1);
  // The latch holds the sample current at the call, not one from the 50 ms that follow.
  Run(0.05);
  ASSERT_EQ(instrument.LatchedData(&latched), 1);
  EXPECT_EQ(latched.valid, 1u);
  EXPECT_EQ(latched.timeStamp, now.timeStamp);
  // In the latch, word 1 is beam X, word 3 is beam Y, word 4 is elevation, word 5 is azimuth and
  // word 6 is interferometer displacement. Only the low 8 status bits are kept.
  EXPECT_EQ(latched.w[1], now.beamPositionX);
  EXPECT_EQ(latched.w[3], now.beamPositionY);
  EXPECT_EQ(latched.w[4], now.elevation);
  EXPECT_EQ(latched.w[5], now.azimuth);
  EXPECT_EQ(latched.w[6], now.ifmDisplacement);
  EXPECT_EQ(latched.status, now.statusBits & 0xFFu);
  ASSERT_EQ(instrument.LatchedData(&latched), 1);
  // Reading the latch clears it, so a second read reports invalid.
  EXPECT_EQ(latched.valid, 0u);
}

TEST_F(SensorTest, RemoteTriggerButtonSetsItsBitAndLatchesAtThePress) {
  kav::sim::Scene scene = simtest::AdmScene();
  // The button is held from 0.3 to 0.35 s.
  scene.triggerPresses.push_back(kav::sim::TimeWindow{0.3, 0.35});
  Load(scene);
  std::uint32_t pressedAt = 0;
  ASSERT_TRUE(RunUntil(
      [&] {
        // pressedAt ends up holding the timestamp of the first sample with the trigger bit set,
        // because RunUntil stops there.
        pressedAt = instrument.Sample().timeStamp;
        return (Status() & kStatusTrigger) != 0;
      },
      1.0));
  Run(0.1);
  // By 0.1 s later the press is over and the bit has dropped.
  EXPECT_EQ(Status() & kStatusTrigger, 0u);
  LATCHED_RAW latched{};
  ASSERT_EQ(instrument.LatchedData(&latched), 1);
  EXPECT_EQ(latched.valid, 1u);
  EXPECT_EQ(latched.timeStamp, pressedAt);
  // The latch records both the press time and the trigger bit that was set at the press.
  EXPECT_EQ(latched.status & kStatusTrigger, kStatusTrigger);
}

// Stream builds its own instrument rather than the fixture's, so every call starts from a freshly
// loaded scene. The nonzero noise makes the output depend on the seed.
std::vector<RT_SAMPLE> Stream(std::uint64_t seed) {
  kav::sim::Scene scene = simtest::AdmScene();
  scene.seed = seed;
  scene.noise.angleDeg = 2e-5;
  scene.noise.ifmMm = 5e-4;
  scene.noise.beamV = 1e-3;
  scene.noise.admMm = 5e-3;
  scene.noise.levelArcsec = 0.2;
  ReflectorSetup r = simtest::Fixed("smr", simtest::Polar(0.0, -36.0, 260.0));
  scene.reflectors.push_back(r);
  kav::sim::Instrument instrument;
  std::string error;
  EXPECT_TRUE(instrument.Load(scene, &error)) << error;
  instrument.Enable();
  std::vector<RT_SAMPLE> samples;
  for (int i = 0; i < 3000; ++i) {
    // An index search at step 10 and tracking from step 2600 take the stream through several
    // modes, not just idle.
    if (i == 10) instrument.IndexSearch();
    if (i == 2600) instrument.Track();
    instrument.Step();
    samples.push_back(instrument.Sample());
  }
  return samples;
}

TEST(SensorStream, SameSceneAndSeedGiveTheSameStream) {
  const std::vector<RT_SAMPLE> a = Stream(5);
  const std::vector<RT_SAMPLE> b = Stream(5);
  const std::vector<RT_SAMPLE> c = Stream(6);
  ASSERT_EQ(a.size(), b.size());
  // Two runs with the same seed must match byte for byte across all 3000 samples, while a
  // different seed must give a different stream.
  EXPECT_EQ(std::memcmp(a.data(), b.data(), a.size() * sizeof(RT_SAMPLE)), 0);
  EXPECT_NE(std::memcmp(a.data(), c.data(), a.size() * sizeof(RT_SAMPLE)), 0);
}

}  // namespace
