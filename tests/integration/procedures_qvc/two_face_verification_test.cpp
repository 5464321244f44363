// The two-face verification against the simulated tracker: its QVC values must be the instrument's
// true geometry, which differs from the parameter file by injected deviations, whichever face the
// tracker turns to and wherever the points stand; a run whose geometry gives no result is refused
// and leaves the tracker's model and files as they were.

#include <ostream>
#include <string>

#include "integration/procedures_qvc/qvc_fixture.h"

namespace tracker_it {
namespace {

constexpr double kTOffsetDeviationMm = 1.0;

// A and B level, near and far; C and D 55 degrees up and down.
const kav::sim::Vec3 kStands[4] = {
    {-300.0, 1200.0, 0.0}, {800.0, 6000.0, 0.0}, AtElevation(-400.0, 1400.0, 55.0), AtElevation(600.0, 1300.0, -55.0)};

// Deviations of every parameter a verification measures.
void DeviateAll(kav::sim::Scene* scene) {
  Deviate(scene, 4, 0.4);       // T-axis offset, mm
  Deviate(scene, 5, -0.3);      // Z-axis offset, mm
  Deviate(scene, 6, 2e-5);      // T-axis beam deviation, rad
  Deviate(scene, 23, -1.5e-5);  // Z-axis beam deviation, rad
  Deviate(scene, 3, 1e-5);      // squareness, rad
}

using TwoFaceVerificationTest = QvcTest;

TEST_F(TwoFaceVerificationTest, SinglePassFindsTheTrueGeometryAndLogsIt) {
  kav::sim::Scene scene = QuietScene("adm_tracker");
  Deviate(&scene, 4, kTOffsetDeviationMm);
  Start(scene, "adm_tracker");

  const Outcome run = RunQvc(kStands, 2);
  ASSERT_TRUE(run.finished) << "the verification did not end; point " << int(run.point);
  ASSERT_TRUE(run.ok) << tracker->errorMsg(run.err);
  EXPECT_EQ(run.err, 0);
  EXPECT_EQ(run.point, 4);
  ExpectTrueGeometry(run.results);
  EXPECT_GT(run.highestEl, 90.0) << "the back faces lie through the zenith";
  float truth[24];
  Truth(truth);
  const double fileTOffset = truth[4] - kTOffsetDeviationMm;
  EXPECT_NEAR(run.results[1] - fileTOffset, kTOffsetDeviationMm, 0.002);

  // The tracker ends locked on the reflector at D, in its front face.
  WaitSamples(20);
  const REALTIME_INFO* live = tracker->TrackerMonitoringData(8);
  EXPECT_EQ(live->status, 2);
  EXPECT_EQ(live->distanceError, 0);
  EXPECT_NEAR(live->elevation, -55.0, 0.1);
  // The library still holds the file's T-axis offset, so it sees D shifted sideways by the deviation
  // until the QVC result is applied.
  EXPECT_NEAR(Distance(kStands[3], live->x, live->y, live->z), kTOffsetDeviationMm, 0.05);

  // One log entry, the final one, beside the parameter file, with the file's tolerances.
  const std::string log = ReadFile(Log());
  ASSERT_FALSE(log.empty()) << "no log written";
  EXPECT_EQ(log.rfind("QVC -- ", 0), 0u) << log;
  EXPECT_EQ(log.find("Cycle "), std::string::npos) << "a single pass writes only the final entry";
  char row[160];
  std::snprintf(row, sizeof row, "T-Axis Offset(mm)         %20.7f%20.7f%20.7f%15.3f%%\n",
                static_cast<double>(static_cast<float>(fileTOffset)), static_cast<double>(run.results[1]), 0.05,
                std::fabs(run.results[1]) / 0.05 * 100.0);
  EXPECT_NE(log.find(row), std::string::npos) << "looking for\n" << row << "\nin\n" << log;
  EXPECT_EQ(log.find("inf"), std::string::npos) << log;
  EXPECT_NE(log.find("            Point D : 0.0000000           0.0000000           \n"), std::string::npos)
      << "a single pass has no repeatability";
}

// Point A straight ahead, at an encoder azimuth whose sign differs from that of its corrected
// azimuth (the encoder error at the zero is +0.43 arc-seconds on one tracker, -2.9 on the other):
// the back face is folded with the half turn that was commanded.
struct StraightAheadCase {
  const char* fixture;
  double encoderAzDeg;  // m_curAz of point A
};

void PrintTo(const StraightAheadCase& c, std::ostream* os) { *os << c.fixture << " at " << c.encoderAzDeg; }

class StraightAheadTest : public QvcTest, public ::testing::WithParamInterface<StraightAheadCase> {
 protected:
  // A level point at `range` whose raw encoder azimuth, relative to the zero, is `encoderAzDeg`.
  kav::sim::Vec3 StraightAhead(double range, double encoderAzDeg, double* correctedAz) {
    kav::sim::Vec3 p{0.0, range, 0.0};
    sim->With([&](kav::sim::Instrument& i) {
      double azimuth = 0.0;
      for (int n = 0; n < 6; ++n) {
        p = {-range * std::sin(azimuth), range * std::cos(azimuth), 0.0};
        const double encoderAz = i.truth().Ideal(p, false, 0.0).az - i.truth().HomeAz();
        azimuth += (encoderAzDeg - encoderAz) / kQvcRadToDeg;
      }
      *correctedAz = i.truth().CorrectedAz(i.truth().Ideal(p, false, 0.0).az);
    });
    return p;
  }
};

TEST_P(StraightAheadTest, BackFaceIsFoldedWithTheCommandedTurnAndTheUpdateAppliesTheTrueGeometry) {
  const StraightAheadCase& c = GetParam();
  kav::sim::Scene scene = QuietScene(c.fixture);
  DeviateAll(&scene);
  Start(scene, c.fixture);
  double correctedAz = 0.0;
  kav::sim::Vec3 stands[4] = {kStands[0], kStands[1], kStands[2], kStands[3]};
  stands[0] = StraightAhead(1500.0, c.encoderAzDeg, &correctedAz);
  ASSERT_NE(c.encoderAzDeg >= 0.0, correctedAz >= 0.0) << "the case needs azimuths of both signs";

  const Outcome run = RunQvc(stands, 2);
  ASSERT_TRUE(run.finished) << "the verification did not end; point " << int(run.point);
  ASSERT_TRUE(run.ok) << tracker->errorMsg(run.err);
  EXPECT_EQ(run.err, 0);
  ExpectTrueGeometry(run.results);

  int err = -1;
  ASSERT_TRUE(tracker->TrackerQvcUpdate(&err)) << tracker->errorMsg(err);
  EXPECT_EQ(err, 0);
  // With the true geometry applied the tracker measures D where it stands.
  WaitSamples(50);
  const REALTIME_INFO* live = tracker->TrackerMonitoringData(8);
  EXPECT_EQ(live->status, 2);
  EXPECT_LT(Distance(stands[3], live->x, live->y, live->z), 0.01);
}

INSTANTIATE_TEST_SUITE_P(BothSigns, StraightAheadTest,
                         ::testing::Values(StraightAheadCase{"adm_tracker", 0.00006},
                                           StraightAheadCase{"level_tracker", -0.0004}),
                         [](const ::testing::TestParamInfo<StraightAheadCase>& p) { return std::string(p.param.fixture); });

TEST_F(TwoFaceVerificationTest, BackFaceThroughTheNadirFindsTheTrueGeometry) {
  kav::sim::Scene scene = QuietScene("nadir_tracker");
  scene.elLimitsDeg[0] = -255.0;  // the stand's mechanical stops: down past the nadir, not over the zenith
  scene.elLimitsDeg[1] = 115.0;
  DeviateAll(&scene);
  Start(scene, "nadir_tracker");

  const Outcome run = RunQvc(kStands, 2);
  ASSERT_TRUE(run.finished) << "the verification did not end; point " << int(run.point);
  ASSERT_TRUE(run.ok) << tracker->errorMsg(run.err);
  EXPECT_EQ(run.err, 0);
  EXPECT_LT(run.lowestEl, -90.0) << "the back faces lie through the nadir";
  EXPECT_LT(run.highestEl, 90.0);
  ExpectTrueGeometry(run.results);

  int err = -1;
  ASSERT_TRUE(tracker->TrackerQvcUpdate(&err)) << tracker->errorMsg(err);
  WaitSamples(50);
  const REALTIME_INFO* live = tracker->TrackerMonitoringData(8);
  EXPECT_LT(Distance(kStands[3], live->x, live->y, live->z), 0.01);
}

TEST_F(TwoFaceVerificationTest, PointsAAndBAtTheSameDistanceAreRefusedAndChangeNothing) {
  Start(QuietScene("adm_tracker"), "adm_tracker");
  const std::string fileBefore = ReadFile(Prm());
  kav::sim::Vec3 stands[4] = {kStands[0], kStands[1], kStands[2], kStands[3]};
  const double range = std::hypot(kStands[0].x, kStands[0].y);
  stands[1] = {range * std::sin(0.3), range * std::cos(0.3), 0.0};  // B beside A, as far away

  const Outcome run = RunQvc(stands, 2);
  ASSERT_TRUE(run.finished) << "the verification did not end; point " << int(run.point);
  EXPECT_FALSE(run.ok);
  EXPECT_EQ(run.err, 94) << tracker->errorMsg(run.err);
  for (float value : run.results) EXPECT_TRUE(std::isfinite(value));

  // Nothing waits for the update, the file is as it was, and nothing that is not a number is logged.
  int err = -1;
  EXPECT_FALSE(tracker->TrackerQvcUpdate(&err));
  EXPECT_EQ(err, 33);
  EXPECT_EQ(ReadFile(Prm()), fileBefore);
  const std::string log = ReadFile(Log());
  EXPECT_EQ(log.find("nan"), std::string::npos) << log;
  EXPECT_EQ(log.find("inf"), std::string::npos) << log;
  WaitSamples(20);
  const REALTIME_INFO* live = tracker->TrackerMonitoringData(8);
  EXPECT_TRUE(std::isfinite(live->azimuth) && std::isfinite(live->elevation) && std::isfinite(live->x));
}

// A noisy instrument measured three times per point: with realistic tolerances the repeatability
// passes and the log's ratios are finite; with tolerances of 0 the same run reports error 32 and
// infinite ratios, and its result is still offered.
struct ToleranceCase {
  const char* fixture;
  int err;
  bool infiniteRatios;
};

void PrintTo(const ToleranceCase& c, std::ostream* os) { *os << c.fixture; }

class QvcToleranceTest : public QvcTest, public ::testing::WithParamInterface<ToleranceCase> {};

TEST_P(QvcToleranceTest, RepeatabilityIsJudgedByTheFileTolerance) {
  const ToleranceCase& c = GetParam();
  const kav::sim::SceneParseResult noisy =
      kav::sim::LoadSceneFile(std::string(KAV_FIXTURES) + "/../../sim/scenes/adm_tracker.scene");
  ASSERT_TRUE(noisy.ok) << noisy.message;
  kav::sim::Scene scene = QuietScene(c.fixture);
  scene.noise = noisy.scene.noise;
  Start(scene, c.fixture);

  const Outcome run = RunQvc(kStands, 0);
  ASSERT_TRUE(run.finished) << "the verification did not end; point " << int(run.point);
  ASSERT_TRUE(run.ok) << tracker->errorMsg(run.err);
  EXPECT_EQ(run.err, c.err) << tracker->errorMsg(run.err);
  const std::string log = ReadFile(Log());
  EXPECT_EQ(log.find("inf") != std::string::npos, c.infiniteRatios) << log;
  float truth[24];
  Truth(truth);
  EXPECT_NEAR(run.results[1], truth[4], 0.02) << "T-axis offset";
  int err = -1;
  EXPECT_TRUE(tracker->TrackerQvcUpdate(&err)) << tracker->errorMsg(err);
}

INSTANTIATE_TEST_SUITE_P(Fixtures, QvcToleranceTest,
                         ::testing::Values(ToleranceCase{"adm_tracker", 0, false},
                                           ToleranceCase{"untoleranced", 32, true}),
                         [](const ::testing::TestParamInfo<ToleranceCase>& p) { return std::string(p.param.fixture); });

}  // namespace
}  // namespace tracker_it
