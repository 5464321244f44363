// Homing through its step table: drive home, settle, beam check and nest distance, lock on, ADM
// referencing on ADM trackers, finish; its error exits, stop requests and restarts.

#include <cmath>

#include "realtime/realtime.h"
#include "unit/homing/acquisition_fixture.h"

namespace {

constexpr int kStepByte = 3;

class HomingTest : public kavtest::AcquisitionTest {
 protected:
  void SetUp() override {
    AcquisitionTest::SetUp();
    t.scriptAdm = true;
    t.m_elHomeOffset = 0.5;
    t.m_birdBathOffset = 4.0f;
    t.m_refTemperature = 20.0;
    t.m_expansionCoef = 10.0;
    fake->sensors = {{25.0f, 750.0f, 0.0f, 0.0f}};
    t.m_rtLive.timeStamp = 1000;
    t.m_rtLive.notInPosition = 1;
    Track(1);
  }
  int Step() const { return t.m_busy[kStepByte]; }
  bool Call(bool stop = false) { return t.TrackerHomingOperation(&done, stop, &err); }
  // The gimbal stands on the nest with the beam on the reflector.
  void AtNest() {
    t.m_rtLive.notInPosition = 0;
    t.m_curEl = t.m_elHomeOffset;
    t.m_curAz = 0.0;
    t.m_photoIntensity[0] = t.m_photoIntensity[1] = 0.9f;
  }
  // Calls until the step byte reads `step`, with 11 ms of both clocks before each call; the
  // controller tracks once told to.
  void RunTo(int step) {
    for (int i = 0; i < 400 && Step() != step; ++i) {
      Pass(11);
      if (Count("TckTrack") > 0) Track(2);
      ASSERT_TRUE(Call()) << "error " << err << " at step " << Step();
      ASSERT_FALSE(done);
    }
    ASSERT_EQ(Step(), step);
  }
};

TEST_F(HomingTest, WithoutAdmEndsTrackingTheNestAtItsDistance) {
  AtNest();
  RunTo(1);
  EXPECT_EQ(t.m_distanceOpActive, 1);
  EXPECT_EQ(t.m_beamBreakLatch, 1);
  EXPECT_EQ(t.m_filterFactor, 1.0f);
  EXPECT_EQ(t.m_filterRestore, 0);
  RunTo(3);
  const std::vector<double> home = Last("TckServoMoveTo");
  ASSERT_EQ(home.size(), 4u);
  EXPECT_NEAR(home[0], 10.5, 1e-6);
  EXPECT_NEAR(home[1], 20.0, 1e-6);
  EXPECT_NEAR(home[2], 1.5, 1e-6);
  EXPECT_NEAR(home[3], -2.5, 1e-6);
  RunTo(9);
  // (254 - 4) * ((25 - 20) * 10e-6 + 1)
  EXPECT_NEAR(t.m_distanceBase, 250.0125, 1e-3);
  EXPECT_NEAR(Last("SetTckInitTrackDistance")[0], 250.0125, 1e-3);
  EXPECT_EQ(t.m_airTemperature, 25.0f);
  EXPECT_EQ(t.m_airPressure, 750.0f);
  RunTo(12);
  Pass(11);
  ASSERT_TRUE(Call());
  EXPECT_TRUE(done);
  EXPECT_EQ(Step(), 0);
  EXPECT_EQ(t.admCalls, 0) << "no ADM, no ADM referencing";
  EXPECT_EQ(t.m_beamBreakLatch, 0);
  EXPECT_EQ(t.m_distanceOpActive, 0);
  EXPECT_EQ(t.m_rtLive.resetDone, 1);
  EXPECT_EQ(t.m_filterFactor, 4.0f);
  EXPECT_EQ(t.m_filterRestore, 1);
  // The laser reset follows the environment read and precedes the base distance; one more reset
  // once the lock has settled.
  const std::vector<std::string> sent = Sent();
  std::vector<std::string> order;
  for (const auto& n : sent) {
    if (n == "GetEnvironmentVariables" || n == "TckResetLaser" || n == "SetTckInitTrackDistance" || n == "TckTrack")
      order.push_back(n);
  }
  EXPECT_EQ(order, (std::vector<std::string>{"GetEnvironmentVariables", "TckResetLaser", "SetTckInitTrackDistance",
                                             "TckTrack", "TckResetLaser"}));
}

TEST_F(HomingTest, AdmTrackerReferencesInTheNestAfterASecondOfSamples) {
  t.m_admAvailable = 1;
  t.admAnswers = {{true, false, 0.0f, 0}, {true, true, 0.125f, 0}};
  AtNest();
  RunTo(10);
  const std::uint32_t locked = t.m_rtLive.timeStamp;
  while (Step() == 10) {
    Pass(100);
    ASSERT_TRUE(Call());
  }
  EXPECT_GE(t.m_rtLive.timeStamp - locked, 1000u);
  EXPECT_LT(t.m_rtLive.timeStamp - locked, 1100u);
  ASSERT_EQ(Step(), 11);
  // The ADM distance published before the referencing, which read 0.125 mm long.
  t.m_admThermalCorrected = 2000.0f;
  t.m_rtLive.admIntensity = 1.0f;
  kav::realtime::RealTime realtime(t);
  realtime.UpdateAdmReference();
  const double before = realtime.AdmCompensate(t.m_admThermalCorrected, t.m_rtLive.admIntensity);
  t.m_rtLive.admDistance = static_cast<float>(before);
  ASSERT_TRUE(Call());
  EXPECT_EQ(Step(), 11) << "referencing still running";
  ASSERT_TRUE(Call());
  EXPECT_EQ(t.admCalls, 2);
  EXPECT_FALSE(t.lastAdmDoneIn) << "every call starts with a cleared local flag";
  EXPECT_EQ(Step(), 12);
  EXPECT_EQ(t.m_admBirdBathOffset, 0.125f);
  // Read at once, before another sample: the published ADM distance has the offset taken out.
  EXPECT_NEAR(t.m_rtLive.admDistance, realtime.AdmCompensate(t.m_admThermalCorrected, t.m_rtLive.admIntensity), 1e-3);
  EXPECT_GT(std::fabs(t.m_rtLive.admDistance - before), 0.1);
  ASSERT_TRUE(Call());
  EXPECT_TRUE(done);
}

TEST_F(HomingTest, FailedAdmReferencingEndsWithError70) {
  t.m_admAvailable = 1;
  t.admAnswers = {{false, false, 0.0f, 66}};
  AtNest();
  RunTo(11);
  EXPECT_FALSE(Call());
  EXPECT_EQ(err, 70);
  EXPECT_TRUE(done);
  EXPECT_EQ(Step(), 0);
  EXPECT_EQ(t.m_beamBreakLatch, 0);
  EXPECT_EQ(t.m_rtLive.resetDone, 1);
  EXPECT_EQ(t.m_distanceOpActive, 0);
  EXPECT_EQ(t.m_filterFactor, 4.0f);
}

TEST_F(HomingTest, ErrorExits) {
  // A run may not start from a flag left true, and a refused start leaves the tracker alone.
  done = true;
  EXPECT_FALSE(Call());
  EXPECT_EQ(err, 27);
  EXPECT_TRUE(done);
  EXPECT_EQ(t.m_beamBreakLatch, 0);
  EXPECT_EQ(t.m_filterFactor, 4.0f);

  done = false;
  t.m_systemState = 2;
  EXPECT_FALSE(Call());
  EXPECT_EQ(err, 5);
  EXPECT_TRUE(done);
  t.m_systemState = 1;

  done = false;
  fake->Log().QueueResults("TckServo", {0});
  RunTo(1);
  EXPECT_FALSE(Call());
  EXPECT_EQ(err, 10);
  EXPECT_TRUE(done);
  EXPECT_EQ(Step(), 0);
  EXPECT_EQ(t.m_distanceOpActive, 0);
  EXPECT_EQ(t.m_filterRestore, 1);

  // Without a completion flag no step runs, whatever the step.
  done = false;
  RunTo(3);
  EXPECT_FALSE(t.TrackerHomingOperation(nullptr, false, &err));
  EXPECT_EQ(err, 36);
  EXPECT_EQ(Step(), 3);
  ASSERT_TRUE(Call(true));

  done = false;
  RunTo(1);
  delete[] t.m_pParams;
  t.m_pParams = nullptr;
  EXPECT_FALSE(Call());
  EXPECT_EQ(err, 6);
  EXPECT_TRUE(done);
}

TEST_F(HomingTest, StopEndsTheRunAtAnyStep) {
  for (int at : {0, 1, 5, 9}) {
    SCOPED_TRACE(at);
    done = false;
    t.m_busy[kStepByte] = 0;
    t.m_beamBreakLatch = 0;
    Track(1);
    fake->Log().Clear();
    AtNest();
    if (at > 0) RunTo(at);
    ASSERT_TRUE(Call(true));
    EXPECT_TRUE(done);
    EXPECT_EQ(Step(), 0);
    EXPECT_EQ(t.m_distanceOpActive, 0);
    EXPECT_EQ(t.m_filterFactor, 4.0f);
    EXPECT_EQ(t.m_filterRestore, 1);
    if (at == 0) {
      EXPECT_EQ(t.m_beamBreakLatch, 1) << "what step 0 set stays";
    }
  }
}

TEST_F(HomingTest, FourthSpacedInPositionCheckAdvances) {
  AtNest();
  t.m_curEl = 5.0;  // still driving
  RunTo(4);
  for (int i = 0; i < 5; ++i) {
    Pass(11);
    ASSERT_TRUE(Call());
  }
  EXPECT_EQ(Step(), 4);
  EXPECT_EQ(t.m_settleCount, 0);
  t.m_curEl = t.m_elHomeOffset;
  for (int checks = 1; checks <= 3; ++checks) {
    Pass(5);
    ASSERT_TRUE(Call());
    EXPECT_EQ(t.m_settleCount, checks);
    ASSERT_TRUE(Call());  // no new sample time: not counted
    EXPECT_EQ(t.m_settleCount, checks);
  }
  t.m_curAz = 0.02;  // a miss neither advances nor restarts the count
  Pass(5);
  ASSERT_TRUE(Call());
  EXPECT_EQ(Step(), 4);
  EXPECT_EQ(t.m_settleCount, 3);
  t.m_curAz = 0.0;
  ASSERT_TRUE(Call());
  EXPECT_EQ(Step(), 5);
  EXPECT_EQ(t.m_settleCount, 0);
}

TEST_F(HomingTest, IntensityAtTheThresholdIsNoBeam) {
  AtNest();
  RunTo(5);
  t.m_photoIntensity[1] = kThreshold;
  for (int i = 0; i < 5; ++i) {
    Pass(11);
    ASSERT_TRUE(Call());
  }
  EXPECT_EQ(Step(), 5);
  EXPECT_EQ(Count("GetEnvironmentVariables"), 0);
  t.m_photoIntensity[1] = kThreshold + 0.01f;
  ASSERT_TRUE(Call());  // beam seen: the 10 ms window starts now
  EXPECT_EQ(Step(), 5);
  Pass(11);
  ASSERT_TRUE(Call());
  EXPECT_EQ(Step(), 6);
}

TEST_F(HomingTest, RestartsFromTheServoWhenTrackingFailsOrTheReflectorMoves) {
  AtNest();
  RunTo(8);
  Track(1);  // the controller does not track
  Pass(200);
  ASSERT_TRUE(Call());
  EXPECT_EQ(Step(), 8) << "300 ms to enter tracking";
  Pass(101);
  ASSERT_TRUE(Call());
  EXPECT_EQ(Step(), 1);

  RunTo(9);
  EXPECT_NEAR(t.m_servoTarget[0], t.m_curEl, 1e-12);
  Track(2, true);  // beam lost while the reflector stays: wait
  Pass(200);
  ASSERT_TRUE(Call());
  EXPECT_EQ(Step(), 9);
  t.m_curAz = 0.02;  // reflector taken out of the nest
  ASSERT_TRUE(Call());
  EXPECT_EQ(Step(), 1);
  EXPECT_FALSE(done);
}

}  // namespace
