// The ADM search through its step table (it also runs inside the real-time cycle, so no step may
// wait), and the accessory search.

#include <cmath>
#include <functional>

#include <mutex>

#include "platform/lock.h"
#include "unit/homing/acquisition_fixture.h"

namespace {

// Index of the m_busy byte that holds the ADM search step.
constexpr int kStepByte = 15;

class AdmSearchTest : public kavtest::AcquisitionTest {
 protected:
  // A reading of 5000 at intensity 0.8 and elevation 30, beam offset 0.2 and 0.4, calibration
  // distance 0.5, one sample to average and controller status 2, so a plain run needs no move.
  void SetUp() override {
    AcquisitionTest::SetUp();
    t.m_admAvailable = 1;
    t.m_admAvgNumber = 1;
    t.m_admAvgIdle = 1;
    t.m_rtLive.timeStamp = 2000;
    t.m_rtLive.admDistance = 5000.0f;
    t.m_rtLive.admIntensity = 0.8f;
    t.m_rtLive.elevation = 30.0f;
    t.m_beamOffsetRaw[0] = 0.2;
    t.m_beamOffsetRaw[1] = 0.4;
    t.m_calParams[2] = 0.5f;
    t.m_curEl = 12.0;
    t.m_curAz = -40.0;
    Track(2);
  }
  int Step() const { return t.m_busy[kStepByte]; }
  // One call; the process clock must not move inside it (nothing sleeps under the lock).
  bool Call(bool stop = false) {
    const std::uint32_t before = plat::Clock::Instance().ProcessMs();
    const bool ok = t.TrackerADMSearch(&done, stop, result, &err);
    EXPECT_EQ(plat::Clock::Instance().ProcessMs(), before) << "a step waited";
    return ok;
  }
  // Calls with `ms` of both clocks before each until the step byte reads `step` or the run ends.
  void RunTo(int step, std::uint32_t ms = 11) {
    for (int i = 0; i < 400 && Step() != step && !done; ++i) {
      Pass(ms);
      ASSERT_TRUE(Call()) << "error " << err << " at step " << Step();
    }
    ASSERT_EQ(Step(), step);
  }
  void Finish() {
    for (int i = 0; i < 400 && !done; ++i) {
      Pass(11);
      ASSERT_TRUE(Call()) << "error " << err << " at step " << Step();
    }
    ASSERT_TRUE(done);
  }
  // The interferometer base the reading gives: along the beam, then the distance correction.
  double Expected(double reading) const {
    const double e = 30.0 * 0.01745329251994;
    return std::sqrt(reading * reading - (0.04 + 0.16) * 0.25) - std::cos(e) * 0.5;
  }

  // Preset to -1 so a written result is visible.
  float result[2] = {-1.0f, -1.0f};
};

// While the run lasts the filter factor is 1 and the motion limit 5; at the end the filter factor
// is back at 4, latch and distance operation are cleared, and the result holds the raw reading and
// intensity.
TEST_F(AdmSearchTest, SingleReadingWithoutOffsetBecomesTheInterferometerBase) {
  ASSERT_TRUE(Call());
  EXPECT_EQ(Step(), 2) << "no offset and no re-referencing: no move, no wait";
  EXPECT_EQ(t.m_filterFactor, 1.0f);
  EXPECT_EQ(t.m_motionLimit, 5.0f);
  Finish();
  EXPECT_EQ(Step(), 0);
  EXPECT_NEAR(t.m_distanceBase, Expected(5000.0), 1e-3);
  EXPECT_NEAR(Last("SetTckInitTrackDistance")[0], Expected(5000.0), 1e-3);
  EXPECT_EQ(Count("TckResetLaser"), 1);
  EXPECT_EQ(Count("TckServoMoveTo"), 0);
  EXPECT_EQ(result[0], 5000.0f);
  EXPECT_EQ(result[1], 0.8f);
  EXPECT_EQ(t.m_filterFactor, 4.0f);
  EXPECT_EQ(t.m_beamBreakLatch, 0);
  EXPECT_EQ(t.m_distanceOpActive, 0);
}

// The offsets 0.01 and 0.02 are taken off the current angles for the move away; each move is
// followed by a 1500 ms wait, and step 7 holds another 1500 ms after tracking is commanded.
TEST_F(AdmSearchTest, BeamOffsetMovesAwayAveragesAndMovesBack) {
  t.m_admSearchParam[0] = 0.01f;  // elevation
  t.m_admSearchParam[1] = 0.02f;  // azimuth
  t.m_admAvgNumber = 3;
  ASSERT_TRUE(Call());
  ASSERT_EQ(Step(), 1);
  std::vector<double> to = Last("TckServoMoveTo");
  EXPECT_NEAR(to[0], kHomeEl + 12.0 - 0.01, 1e-4);
  EXPECT_NEAR(to[1], kHomeAz - 40.0 - 0.02, 1e-4);
  Advance(1499);
  ASSERT_TRUE(Call());
  EXPECT_EQ(Step(), 1);
  Advance(1);
  ASSERT_TRUE(Call());
  RunTo(3);
  EXPECT_EQ(t.m_admAvgIdle, 0) << "the monitoring thread averages now";
  RunTo(3);
  // Stands in for the monitoring thread: its average and intensity, then idle again to hand the
  // result back.
  t.m_admAvgDistance = 4000.5;
  t.m_admAvgIntensity = 0.5f;
  t.m_admAvgIdle = 1;
  RunTo(5);
  to = Last("TckServoMoveTo");
  EXPECT_NEAR(to[0], kHomeEl + 12.0, 1e-4);
  EXPECT_NEAR(to[1], kHomeAz - 40.0, 1e-4);
  Advance(1500);
  ASSERT_TRUE(Call());
  EXPECT_EQ(Step(), 5) << "more than 1500 ms after the move back";
  Advance(1);
  ASSERT_TRUE(Call());
  ASSERT_TRUE(Call());
  EXPECT_EQ(Step(), 7);
  EXPECT_EQ(Count("TckTrack"), 1) << "tracking again after the move";
  Advance(1500);
  ASSERT_TRUE(Call());
  EXPECT_EQ(Step(), 7);
  Advance(1);
  ASSERT_TRUE(Call());
  EXPECT_EQ(t.m_admMoved, 0);
  Finish();
  EXPECT_NEAR(t.m_distanceBase, Expected(4000.5), 1e-3);
  EXPECT_NEAR(result[0], 4000.5f, 1e-3);
  EXPECT_EQ(result[1], 0.5f);
}

// Re-referencing alone still enters step 1 and its 1500 ms wait, without a move.
TEST_F(AdmSearchTest, ReReferencingWithoutOffsetStillWaitsBeforeReading) {
  t.m_admFlyBusy = 1;
  ASSERT_TRUE(Call());
  EXPECT_EQ(Step(), 1);
  EXPECT_EQ(Count("TckServoMoveTo"), 0);
  Advance(1499);
  ASSERT_TRUE(Call());
  EXPECT_EQ(Step(), 1);
}

// 0.15 passes, while 0.149 ends the run with error 52 at the call after step 4 is reached.
TEST_F(AdmSearchTest, IntensityLimitIsInclusive) {
  for (float intensity : {0.15f, 0.149f}) {
    SCOPED_TRACE(intensity);
    done = false;
    t.m_busy[kStepByte] = 0;
    t.m_rtLive.admIntensity = intensity;
    RunTo(4);
    const bool ok = Call();
    EXPECT_EQ(ok, intensity >= 0.15f);
    if (!ok) {
      EXPECT_EQ(err, 52);
      EXPECT_TRUE(done);
    }
  }
}

// A refused distance leaves step 6 in place, so the next call sends it again.
TEST_F(AdmSearchTest, RefusedDistanceIsTriedAgain) {
  RunTo(6);
  fake->Log().QueueResults("SetTckInitTrackDistance", {0});
  ASSERT_TRUE(Call());
  EXPECT_EQ(Step(), 6);
  ASSERT_TRUE(Call());
  EXPECT_EQ(Step(), 7);
  EXPECT_EQ(Count("SetTckInitTrackDistance"), 2);
}

// Each arrange brings the run to the call that must fail, with the error it must report.
TEST_F(AdmSearchTest, ErrorExits) {
  struct Case {
    const char* name;
    std::function<void()> arrange;
    int error;
  };
  const Case cases[] = {
      {"negative reading",
       [&] {
         t.m_rtLive.admDistance = -1.0f;
         RunTo(2);
         Pass(10);
       },
       74},
      {"averaging failed",
       [&] {
         t.m_admAvgNumber = 5;
         RunTo(3);
         t.m_admAvgIdle = 1;
         t.m_admAvgFailed = 1;
         t.m_admAvgError = 53;
       },
       53},
      {"reflector moves",
       [&] {
         RunTo(2);
         t.m_rtLive.speed = 5.0f;
         Pass(10);
       },
       73},
      {"no lock in time",
       [&] {
         RunTo(7);
         Track(1);
         Advance(4001);
       },
       53},
      {"no reflector",
       [&] {
         RunTo(7);
         Track(3);
         Advance(11);
       },
       30},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    done = false;
    t.m_busy[kStepByte] = 0;
    // Resets what earlier cases changed before the next arrange runs.
    t.m_admAvgNumber = 1;
    t.m_rtLive.admDistance = 5000.0f;
    t.m_rtLive.speed = 0.0f;
    Track(2);
    c.arrange();
    result[0] = -1.0f;
    EXPECT_FALSE(Call());
    EXPECT_EQ(err, c.error);
    EXPECT_TRUE(done);
    EXPECT_EQ(Step(), 0);
    EXPECT_NE(result[0], -1.0f) << "the result record is written whenever the run ends";
  }
}

// A status other than tracking before the wait has passed asks for tracking again instead of
// failing; Track(2, true) reaches step 8, which waits until plain Track(2) is given.
TEST_F(AdmSearchTest, LockWaitRetriesTrackingUntilTracking) {
  RunTo(7);
  Track(3);  // before the wait has passed: ask again
  ASSERT_TRUE(Call());
  Track(1);
  ASSERT_TRUE(Call());
  EXPECT_EQ(Count("TckTrack"), 2);
  EXPECT_EQ(Step(), 7);
  Track(2, true);
  Advance(11);
  ASSERT_TRUE(Call());
  ASSERT_EQ(Step(), 8);
  ASSERT_TRUE(Call());
  EXPECT_EQ(Step(), 8) << "waits for the beam";
  Track(2);
  ASSERT_TRUE(Call());
  EXPECT_EQ(Step(), 9);
}

// A stop while moved away sends the gimbal back to the azimuth it started at and commands
// tracking, ending the run.
TEST_F(AdmSearchTest, StoppedAwayFromTheReflectorPointsBackAtIt) {
  t.m_admSearchParam[1] = 0.02f;
  ASSERT_TRUE(Call());
  ASSERT_EQ(Step(), 1);
  fake->Log().Clear();
  ASSERT_TRUE(Call(true));
  EXPECT_TRUE(done);
  EXPECT_EQ(Step(), 0);
  const std::vector<double> to = Last("TckServoMoveTo");
  ASSERT_EQ(to.size(), 4u);
  EXPECT_NEAR(to[1], kHomeAz - 40.0, 1e-4);
  EXPECT_EQ(Count("TckTrack"), 1);
}

// A completion flag left true gives 27; system state 3 gives 5 and sets completion; neither sends
// anything to the controller.
TEST_F(AdmSearchTest, RefusedStart) {
  done = true;
  EXPECT_FALSE(Call());
  EXPECT_EQ(err, 27);
  done = false;
  t.m_systemState = 3;
  EXPECT_FALSE(Call());
  EXPECT_EQ(err, 5);
  EXPECT_TRUE(done);
  EXPECT_TRUE(Sent().empty());
}

// The real-time cycle runs the search from inside the lock; the lock is re-entrant.
TEST_F(AdmSearchTest, RunsWhileTheCallerHoldsTheLock) {
  // Holds the lock across the whole run; being recursive, it lets each call take it again.
  std::lock_guard<plat::RecursiveLock> lock(*static_cast<plat::RecursiveLock*>(t.m_cs));
  Finish();
  EXPECT_NEAR(t.m_distanceBase, Expected(5000.0), 1e-3);
}

// ---------------------------------------------------------------------------------------------

TEST_F(AdmSearchTest, AccessorySearchPassesTheControllersStateOn) {
  // GetAccessoryState fails once, so the second call keeps waiting; the third passes the
  // controller's state 4 through and clears step byte 18.
  int state = -1;
  fake->accessoryState = 4;
  fake->Log().QueueResults("GetAccessoryState", {0});
  ASSERT_TRUE(t.AccessorySearch(&done, false, &state, &err));
  EXPECT_EQ(Count("DetectAccessory"), 1);
  ASSERT_TRUE(t.AccessorySearch(&done, false, &state, &err));
  EXPECT_FALSE(done);
  ASSERT_TRUE(t.AccessorySearch(&done, false, &state, &err));
  EXPECT_TRUE(done);
  EXPECT_EQ(state, 4);
  EXPECT_EQ(t.m_busy[18], 0);
}

// The timeout counts sample stamps: 2000 past the start still waits, 2001 ends with error 53 and
// state 1.
TEST_F(AdmSearchTest, AccessorySearchTimesOutAfterTwoSecondsOfSamples) {
  int state = -1;
  fake->Log().SetResult("GetAccessoryState", 0);
  ASSERT_TRUE(t.AccessorySearch(&done, false, &state, &err));
  t.m_rtLive.timeStamp += 2000;
  ASSERT_TRUE(t.AccessorySearch(&done, false, &state, &err));
  EXPECT_FALSE(done);
  t.m_rtLive.timeStamp += 1;
  EXPECT_FALSE(t.AccessorySearch(&done, false, &state, &err));
  EXPECT_EQ(err, 53);
  EXPECT_EQ(state, 1);
  EXPECT_TRUE(done);
  EXPECT_EQ(t.m_busy[18], 0);
}

// A stop ends the run and clears the step byte; with no ADM the call returns false, leaves err as
// it was and sends no second detection.
TEST_F(AdmSearchTest, AccessorySearchNeedsAnAdmAndStops) {
  int state = -1;
  ASSERT_TRUE(t.AccessorySearch(&done, true, &state, &err));
  EXPECT_EQ(t.m_busy[18], 0);
  t.m_admAvailable = 0;
  err = -7;
  EXPECT_FALSE(t.AccessorySearch(&done, false, &state, &err));
  EXPECT_EQ(err, -7);
  EXPECT_EQ(Count("DetectAccessory"), 1);
}

}  // namespace
