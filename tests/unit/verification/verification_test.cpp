// The verification step machine and the two-face measurement it drives: when a point is ready, the
// arrival tolerance, the errors, aborts, and the three modes with their log entries.

#include <cmath>
#include <string>
#include <vector>

#include "verification_fixture.h"

namespace qvctest {
namespace {

constexpr double kRad = 0.017453292;

// Headers of the log entries in the order they appear.
std::vector<std::string> EntryHeaders(const std::string& log) {
  std::vector<std::string> headers;
  std::istringstream lines(log);
  std::string line;
  while (std::getline(lines, line)) {
    if (line.rfind("QVC -- ", 0) == 0) headers.push_back("final");
    if (line.rfind("Cycle ", 0) == 0) headers.push_back(line.substr(0, 7));
  }
  return headers;
}

using VerificationTest = VerificationFixture;

// ---------------------------------------------------------------------------------------------
// When a point counts as ready.

TEST_F(VerificationTest, PointIsReadyOnlyWithinItsBandOfVerticalAngle) {
  struct Case {
    int point;
    double el;
    bool ready;
  };
  const Case cases[] = {
      {0, 0.49, true},   {0, 0.5, false},  {0, -0.49, true},  {0, -0.5, false},   {1, 0.0, true},
      {1, -0.51, false}, {2, 50.01, true}, {2, 59.99, true},  {2, 50.0, false},   {2, 60.0, false},
      {2, 0.0, false},   {3, -55.0, true}, {3, -50.01, true}, {3, -49.99, false}, {3, 55.0, false},
  };
  RunToTwoFaceStep(1);
  ASSERT_EQ(t.m_busy[kPointByte], 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "point " << c.point << " at " << c.el);
    t.m_busy[kPointByte] = static_cast<std::uint8_t>(c.point);
    t.m_curEl = c.el;
    ready = !c.ready;
    measure = false;
    ASSERT_TRUE(t.TrackerVerifyingOperation(mode, &done, false, &ready, &measure, &point, results, &err));
    EXPECT_EQ(ready, c.ready);
    EXPECT_EQ(TwoFaceStep(), 1) << "nothing is measured before the operator asks";
  }
}

TEST_F(VerificationTest, BrokenBeamSendsTheTrackerToTheNestBeforeThePointIsReady) {
  RunToTwoFaceStep(1);
  t.m_beamBreakLatch = 1;
  const int moves = Moves();
  ASSERT_TRUE(t.TrackerVerifyingOperation(mode, &done, false, &ready, &measure, &point, results, &err));
  EXPECT_FALSE(ready) << "the stand suits, but the distance is lost";
  EXPECT_EQ(Moves(), moves + 1) << "moved to the nest";
  EXPECT_NE(t.m_busy[kBirdBathByte], 0);
  ASSERT_TRUE(t.TrackerVerifyingOperation(mode, &done, false, &ready, &measure, &point, results, &err));
  EXPECT_FALSE(ready) << "not while the bird-bath sequence runs";
}

TEST_F(VerificationTest, UntrackedTargetIsFirstTakenToTheNest) {
  t.m_rtLive.status = 1;
  for (int i = 0; i < 4; ++i) ASSERT_TRUE(Call());  // start, checks, not tracked, bird bath
  EXPECT_EQ(VerifyStep(), 3);
  EXPECT_EQ(point, 0);
  ASSERT_EQ(Moves(), 1) << "the bird-bath sequence moves to the nest";
  const std::vector<double> to = fake->Log().LastArgs("TckServoMoveTo");
  EXPECT_NEAR(to[0], kHomeEl + t.m_elHomeOffset, 1e-4);
  EXPECT_NEAR(to[1], kHomeAz, 1e-4);
  EXPECT_NE(t.m_busy[kBirdBathByte], 0);
  EXPECT_EQ(TwoFaceStep(), 0) << "no point is measured meanwhile";
}

// ---------------------------------------------------------------------------------------------
// The tolerance of arrival at the back face: the angle of 0.5 mm at the point's distance, at least
// 0.005 degrees.

TEST_F(VerificationTest, BackFaceArrivalToleranceIsHalfAMillimetreWithAFloor) {
  struct Case {
    double distance;
    double offset;
    bool arrives;
  };
  const double at2m = std::atan2(0.5, 2000.0) * 57.29577951308;  // 0.01432 degrees
  const Case cases[] = {
      {20000.0, 0.0049, true}, {20000.0, 0.0051, false}, {2000.0, at2m - 0.0002, true}, {2000.0, at2m + 0.0002, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.distance << " mm, " << c.offset << " degrees off");
    TearDown();
    t.m_busy[kVerifyByte] = t.m_busy[kPointByte] = 0;
    t.m_twoFaceStep = 0;
    done = false;
    SetUp();
    stands[0].distance = c.distance;
    arrivalOffset = c.offset;
    RunToTwoFaceStep(5);
    EXPECT_NEAR(t.m_twoFaceTolerance, c.distance > 10000.0 ? 0.005 : at2m, 1e-9);
    ASSERT_TRUE(Call());
    EXPECT_EQ(TwoFaceStep(), c.arrives ? 6 : 5);
  }
}

// ---------------------------------------------------------------------------------------------
// Errors and aborts.

TEST_F(VerificationTest, RefusedStartsLeaveOtherOperationsAlone) {
  t.m_busy[kBirdBathByte] = 3;  // the level alignment's bird-bath sequence is running
  done = true;
  EXPECT_FALSE(Call());
  EXPECT_EQ(err, 27);
  done = false;
  t.m_systemState = 0;
  EXPECT_FALSE(Call());
  EXPECT_EQ(err, 5);
  EXPECT_TRUE(done);
  EXPECT_EQ(t.m_busy[kBirdBathByte], 3);
  EXPECT_EQ(VerifyStep(), 0);
}

TEST_F(VerificationTest, LaserWarmingUpOrNoParametersEndTheRunAtItsSecondStep) {
  for (int expected : {11, 6}) {
    SCOPED_TRACE(expected);
    done = false;
    if (expected == 11) t.m_rtLive.notInPosition = 1;
    if (expected == 6) {
      t.m_rtLive.notInPosition = 0;
      delete[] t.m_pParams;
      t.m_pParams = nullptr;
    }
    ASSERT_TRUE(Call());
    EXPECT_EQ(t.m_distanceOpActive, 1);
    EXPECT_FALSE(Call());
    EXPECT_EQ(err, expected);
    EXPECT_TRUE(done);
    EXPECT_EQ(VerifyStep(), 0);
    EXPECT_EQ(t.m_distanceOpActive, 0);
  }
}

TEST_F(VerificationTest, BackFaceNotReachedWithinTenSecondsFailsWithError53) {
  arrivalOffset = 1.0;  // the gimbal stops a degree short
  RunToTwoFaceStep(4);
  while (TwoFaceStep() == 4) {
    plat::Clock::Instance().Advance(50);
    ASSERT_TRUE(Call(0));  // the call that sends the gimbal starts the 10 s
  }
  ASSERT_EQ(TwoFaceStep(), 5);
  plat::Clock::Instance().Advance(10000);
  ASSERT_TRUE(Call(0)) << "10 s is still in time";
  plat::Clock::Instance().Advance(1);
  EXPECT_FALSE(Call());
  EXPECT_EQ(err, 53);
  EXPECT_TRUE(done);
  EXPECT_EQ(VerifyStep(), 0);
  EXPECT_EQ(TwoFaceStep(), 0);
  EXPECT_EQ(t.m_busy[kPointByte], 0);
  EXPECT_EQ(t.m_distanceOpActive, 0);
  EXPECT_EQ(t.m_qvcReady, 0);
}

TEST_F(VerificationTest, AbortEndsTheRunAtAnyStep) {
  for (int at : {-1, 3, 11}) {  // -1: at verification step 1, else at that two-face step
    SCOPED_TRACE(at);
    done = false;
    abort = false;
    if (at < 0) {
      ASSERT_TRUE(Call());
      ASSERT_EQ(VerifyStep(), 1);
    } else {
      RunToTwoFaceStep(at);
    }
    t.m_busy[kBirdBathByte] = 2;
    abort = true;
    EXPECT_TRUE(Call());
    EXPECT_EQ(err, 0);
    EXPECT_TRUE(done);
    EXPECT_EQ(VerifyStep(), 0);
    EXPECT_EQ(TwoFaceStep(), 0);
    EXPECT_EQ(t.m_busy[kPointByte], 0);
    EXPECT_EQ(t.m_busy[kBirdBathByte], 0);
    EXPECT_EQ(t.m_distanceOpActive, 0);
    EXPECT_EQ(t.m_qvcReady, 0);
  }
}

// ---------------------------------------------------------------------------------------------
// Whole runs in the three modes.

TEST_F(VerificationTest, EachModeMeasuresItsPointsAndWritesItsLogEntriesInOrder) {
  struct Case {
    int mode;
    float tolerance;  // repeatability tolerance, radians
    int faceChanges;
    std::vector<std::string> entries;
    int err;
  };
  const Case cases[] = {
      {0, 0.0f, 12, {"final"}, 32},
      {0, 1e-4f, 12, {"final"}, 0},
      {1, 0.0f, 12, {"Cycle 1", "Cycle 2", "Cycle 3", "final"}, 32},
      {2, 0.0f, 4, {"final"}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "mode " << c.mode << ", tolerance " << c.tolerance);
    TearDown();
    SetUp();
    fake->Log().Clear();
    movesSeen = 0;
    std::filesystem::remove(folder.File("tracker.log"));
    mode = c.mode;
    done = false;
    t.m_qvcReady = 0;
    t.m_calParams[22] = c.tolerance;
    // The three cycles read different vertical face errors: 0.004, 0.002, 0.003 degrees.
    backErrorEl[0] = 0.004;
    backErrorEl[1] = 0.002;
    backErrorEl[2] = 0.003;

    ASSERT_TRUE(RunToEnd()) << t.errorMsg(err);
    EXPECT_EQ(err, c.err);
    EXPECT_EQ(Moves(), 2 * c.faceChanges) << "to the back face and back";
    EXPECT_EQ(fake->Log().Count("TckResetLaser"), 2 * c.faceChanges);
    EXPECT_EQ(VerifyStep(), 0);
    EXPECT_EQ(TwoFaceStep(), 0);
    EXPECT_EQ(t.m_busy[kPointByte], 0);
    EXPECT_EQ(t.m_qvcReady, 1);
    EXPECT_EQ(t.m_distanceOpActive, 0);
    EXPECT_EQ(point, 4);
    EXPECT_EQ(EntryHeaders(ReadFile(folder.File("tracker.log"))), c.entries);
    for (int i = 0; i < 6; ++i) EXPECT_EQ(results[i], t.m_qvcResult[i]) << i;

    for (int p = 0; p < 4; ++p) {
      SCOPED_TRACE(p);
      const Stand& s = stands[p];
      const float* e = t.m_qvcData[0][p];
      // Cycle 1 holds the medians: distance, and the pair with the middle face difference (0.003,
      // measured in the third cycle); mode 2 measured once, with 0.004.
      const double error = c.mode == 2 ? 0.004 : 0.003;
      EXPECT_FLOAT_EQ(e[0], static_cast<float>(s.distance));
      EXPECT_NEAR(e[1], s.el * kRad, 1e-7);
      EXPECT_NEAR(e[2], s.az * kRad, 1e-7);
      EXPECT_NEAR(e[3], (s.el - error) * kRad, 4e-7) << "180 - back-face vertical angle";
      EXPECT_NEAR(e[4], (s.az - 0.003) * kRad, 4e-7) << "back-face horizontal angle, turned back";
      // The vertical face difference varies by 0.002 degrees between cycles; the horizontal not.
      EXPECT_NEAR(t.m_qvcRepeat[2 * p], c.mode == 2 ? 0.0 : 0.002, 2e-5);
      EXPECT_NEAR(t.m_qvcRepeat[2 * p + 1], 0.0, 2e-5);
      if (c.mode == 2) {
        EXPECT_EQ(t.m_qvcRepeat[2 * p], 0.0f);
      }
    }
  }
}

// A result no tracker can have is refused with its own error: nothing waits for the update, and
// nothing that is not a number reaches the caller or the log.
TEST_F(VerificationTest, ResultsWithoutMeaningAreRefused) {
  struct Case {
    const char* name;
    int mode;
    double distanceB;    // mm
    double backErrorAz;  // degrees
    int err;
    std::vector<std::string> entries;
  };
  const Case cases[] = {
      {"A and B at the same distance", 2, 2000.0, -0.003, 94, {}},
      {"A and B at the same distance, ended after the first cycle", 1, 2000.0, -0.003, 94, {}},
      {"A and B within a millimetre", 2, 2000.5, -0.003, 94, {"final"}},
      {"beam deviation of two degrees", 2, 6000.0, -4.0, 95, {"final"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    fake->Log().Clear();
    movesSeen = 0;
    std::filesystem::remove(folder.File("tracker.log"));
    mode = c.mode;
    done = false;
    t.m_qvcReady = 1;  // an older result: the new run replaces it
    stands[1].distance = c.distanceB;
    backErrorAz = c.backErrorAz;
    for (float& r : results) r = 0.0f;
    // Tolerances that give every log ratio a value: "nan" in the log could only be a result.
    for (int i : {11, 12, 13, 21}) t.m_calParams[i] = 0.05f;

    EXPECT_FALSE(RunToEnd());
    EXPECT_TRUE(done);
    EXPECT_EQ(err, c.err) << t.errorMsg(err);
    EXPECT_EQ(t.m_qvcReady, 0);
    EXPECT_EQ(VerifyStep(), 0);
    EXPECT_EQ(TwoFaceStep(), 0);
    EXPECT_EQ(t.m_distanceOpActive, 0);
    EXPECT_EQ(Moves(), 2 * 4) << "the run ends after the cycle that cannot give a result";
    for (float r : results) EXPECT_TRUE(std::isfinite(r)) << r;
    const std::string log = ReadFile(folder.File("tracker.log"));
    EXPECT_EQ(EntryHeaders(log), c.entries);
    EXPECT_EQ(log.find("nan"), std::string::npos) << log;
    int updateErr = -1;
    EXPECT_FALSE(t.TrackerQvcUpdate(&updateErr));
    EXPECT_EQ(updateErr, 33);
  }
}

// A stand with no room above the zenith turns over through the nadir; its back-face angles fold
// onto the front face all the same.
TEST_F(VerificationTest, BackFaceThroughTheNadirFoldsOntoTheFrontFace) {
  const double limits[4] = {270.0, -270.0, 110.0, -250.0};
  for (int i = 0; i < 4; ++i) t.m_softLimits[i] = limits[i];
  ASSERT_TRUE(RunToEnd()) << t.errorMsg(err);
  EXPECT_EQ(err, 0);
  EXPECT_EQ(t.m_qvcReady, 1);
  std::vector<kavtest::Call> moves;
  for (const kavtest::Call& call : fake->Log().Calls()) {
    if (call.name == "TckServoMoveTo") moves.push_back(call);
  }
  ASSERT_EQ(moves.size(), 8u);
  for (int p = 0; p < 4; ++p) {
    SCOPED_TRACE(p);
    const Stand& s = stands[p];
    EXPECT_NEAR(moves[2 * p].args[0] - kHomeEl, -180.0 - s.el, 1e-3) << "under the nadir";
    const float* e = t.m_qvcData[0][p];
    EXPECT_NEAR(e[3], (s.el - 0.002) * kRad, 4e-7);
    EXPECT_NEAR(e[4], (s.az - 0.003) * kRad, 4e-7);
  }
}

TEST_F(VerificationTest, ShortFormRunsThreeCycles) {
  mode = kShortForm;
  ASSERT_TRUE(RunToEnd()) << t.errorMsg(err);
  EXPECT_EQ(Moves(), 24);
  EXPECT_EQ(EntryHeaders(ReadFile(folder.File("tracker.log"))),
            (std::vector<std::string>{"Cycle 1", "Cycle 2", "Cycle 3", "final"}));
}

}  // namespace
}  // namespace qvctest
