// ReadADM: step aside by 2 mm at the reflector, ADM search, note the offset and the ADM distance,
// come back and track from the ADM distance. Step byte 15.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "platform/clock.h"
#include "support/ready_tracker.h"

namespace {

// These home angles are written into parameter entries 78 (elevation) and 79 (azimuth). Each move
// target expected below is the home angle plus the gimbal angle: for the start point the azimuth
// target is 20 + 30 = 50.
constexpr float kHomeEl = 10.0f;
constexpr float kHomeAz = 20.0f;
constexpr float kStartAz = 30.0f;
constexpr float kStartEl = 5.0f;

// The fixture is itself a ReadyTracker, so t and fake are members. The manual clock means every
// timed wait passes only through Advance.
class ReadAdmTest : public ::testing::Test, public kavtest::ReadyTracker {
 protected:
  void SetUp() override {
    plat::Clock::Instance().SetManual(0);
    t.m_pParams[78] = kHomeEl;
    t.m_pParams[79] = kHomeAz;
    const double limits[4] = {170.0, -170.0, 80.0, -60.0};
    for (int i = 0; i < 4; ++i) t.m_softLimits[i] = limits[i];
    t.m_elTolerance = 0.01;
    t.m_azTolerance = 0.01;
    // Status 2 with distance 5000 supplies the search distance that the first call sends. The ADM
    // distance 4999.5 set below becomes both m_admReading and the distance tracking starts from.
    t.m_rtLive.status = 2;
    t.m_rtLive.distance = 5000.0f;
    t.m_curAz = kStartAz;
    t.m_curEl = kStartEl;
    t.m_rtLive.admIntensity = 0.5f;
    t.m_rtLive.admDistance = 4999.5f;
    // Checked at the end of a run to be unchanged.
    t.m_distanceBase = 77.0f;
  }
  void TearDown() override { plat::Clock::Instance().SetReal(); }

  // The step ReadADM has reached is kept in m_busy[15]; 0 means no run is in progress.
  int Step() const { return t.m_busy[15]; }
  bool Call(bool stop = false) {
    result = t.ReadADM(&done, stop, offsets, &err);
    return result;
  }
  std::vector<double> MovedTo() const { return fake->Log().LastArgs("TckServoMoveTo"); }
  // Makes the live record what step `step` waits for, then calls once.
  void Satisfy(int step) {
    // Each case meets exactly the wait of one step. 201 ms passes the 200 ms pause of step 1, 2001
    // ms the 2 s move aside of step 2, and 1001 ms the wait of step 5.
    switch (step) {
      case 1:
        plat::Clock::Instance().Advance(201);
        break;
      case 2:
        plat::Clock::Instance().Advance(2001);
        break;
      case 3:
        // Status values that steps 3 and 4 wait for in the live record.
        t.m_rtLive.status = 8;
        break;
      case 4:
        t.m_rtLive.status = 1;
        break;
      case 5:
        plat::Clock::Instance().Advance(1001);
        break;
      case 6:
        t.m_curAz = kStartAz + 0.02;  // where the search found the ADM beam
        t.m_curEl = kStartEl + 0.001;
        break;
      case 7:
        // Step 7 needs the live angles on the start point for more than 1500 ms, so 1501 is the
        // smallest advance that passes.
        t.m_rtLive.azimuth = kStartAz;
        t.m_rtLive.elevation = kStartEl;
        t.m_rtLive.timeStamp += 1501;
        break;
      case 8:
        // Step 8 waits for status 2 again, held for more than 1500 ms.
        t.m_rtLive.status = 2;
        t.m_rtLive.timeStamp += 1501;
        break;
      default:
        break;
    }
  }
  void RunTo(int step) {
    // Allows at most 12 calls, so a step that never advances fails the final assert instead of
    // looping forever. Every call on the way must succeed without finishing.
    for (int i = 0; i < 12 && Step() != step; ++i) {
      Satisfy(Step());
      ASSERT_TRUE(Call()) << "error " << err;
      ASSERT_FALSE(done);
    }
    ASSERT_EQ(Step(), step);
  }

  bool done = false;
  // Starts at -1 so that a call which never writes err shows up.
  int err = -1;
  bool result = false;
  // Starts at -1 so the test can tell when ReadADM writes the offsets, which it does only when it
  // finishes.
  float offsets[2] = {-1.0f, -1.0f};
};

TEST_F(ReadAdmTest, MeasuresTheBeamOffsetAndTracksFromTheAdm) {
  // The first call enters step 1, marks a distance operation active and sends the live distance
  // 5000 as the search distance.
  ASSERT_TRUE(Call());
  EXPECT_EQ(Step(), 1);
  EXPECT_EQ(t.m_distanceOpActive, 1);
  EXPECT_EQ(fake->Log().LastArgs("SetTckSearchDistance"), std::vector<double>{5000.0});
  ASSERT_TRUE(Call());
  EXPECT_EQ(Step(), 1) << "200 ms pause";
  RunTo(2);
  // Sideways by 114.59155902616 / 5000 = 0.0229183 degrees: 2 mm at the reflector.
  std::vector<double> to = MovedTo();
  ASSERT_EQ(to.size(), 4u);
  EXPECT_NEAR(to[1] - (kHomeAz + kStartAz), 0.0229183, 2e-6);
  EXPECT_NEAR(to[0], kHomeEl + kStartEl, 1e-5);
  ASSERT_TRUE(Call());
  EXPECT_EQ(fake->Log().Count("TckADMSearch"), 0) << "the move aside takes 2 s";
  RunTo(3);
  EXPECT_EQ(fake->Log().Count("TckADMSearch"), 1);
  RunTo(7);
  // Each offset is the start minus the found position: 30 - 30.02 = -0.02 in azimuth and 5 - 5.001
  // = -0.001 in elevation.
  EXPECT_NEAR(t.m_admOffsetAz, -0.02, 1e-6);
  EXPECT_NEAR(t.m_admOffsetEl, -0.001, 1e-6);
  EXPECT_DOUBLE_EQ(t.m_admReading, 4999.5);
  to = MovedTo();
  EXPECT_NEAR(to[1], kHomeAz + kStartAz, 1e-5) << "back to the start";
  // Exactly 1500 ms on the start point does not yet count.
  t.m_rtLive.azimuth = kStartAz;
  t.m_rtLive.elevation = kStartEl;
  t.m_rtLive.timeStamp += 1500;
  ASSERT_TRUE(Call());
  EXPECT_EQ(Step(), 7) << "more than 1500 ms on the start";
  RunTo(8);
  // Tracking starts from the ADM distance, not from the interferometer distance of 5000.
  EXPECT_EQ(fake->Log().LastArgs("SetTckInitTrackDistance"), std::vector<double>{4999.5});
  EXPECT_EQ(fake->Log().Count("TckTrack"), 1);
  RunTo(9);
  // A lost beam during step 9 holds the run at that step and clears the break latch.
  t.m_rtLive.beamLost = 1;
  t.m_beamBreakLatch = 1;
  ASSERT_TRUE(Call());
  EXPECT_EQ(Step(), 9);
  EXPECT_EQ(t.m_beamBreakLatch, 0);
  t.m_rtLive.beamLost = 0;
  RunTo(10);
  EXPECT_EQ(offsets[0], -1.0f) << "handed out only at the end";
  // The final call finishes the run: done is set, the error is 0, the step is 0, and the distance
  // operation ends. The offsets are written, and m_distanceBase is left as it was.
  ASSERT_TRUE(Call());
  EXPECT_TRUE(done);
  EXPECT_EQ(err, 0);
  EXPECT_EQ(Step(), 0);
  EXPECT_EQ(t.m_distanceOpActive, 0);
  EXPECT_NEAR(offsets[0], -0.02f, 1e-6);
  EXPECT_NEAR(offsets[1], -0.001f, 1e-6);
  EXPECT_EQ(t.m_distanceBase, 77.0f);
}

// Each case runs to its step, arranges one failure and calls once. The call returns false with its
// error, ends the run and clears the distance operation. Failures from step 4 on move the gimbal
// back to the start. Failures at entry make no move at all.
TEST_F(ReadAdmTest, ErrorsEndTheRunAndBringTheGimbalBack) {
  struct Case {
    const char* name;
    int failAt;  // step at which the failure is arranged
    std::function<void()> arrange;
    int error;
    bool jogsBack;
  };
  // Three failures are caught at entry: a completion flag already true gives 27, system state 0
  // gives 5 and a missing parameter record gives 6.
  const Case cases[] = {
      {"completion flag left true", 0, [this] { done = true; }, 27, false},
      {"not ready", 0, [this] { t.m_systemState = 0; }, 5, false},
      {"no parameter record", 0,
       [this] {
         delete[] t.m_pParams;
         t.m_pParams = nullptr;
       },
       6, false},
      {"ADM search ended idle", 4, [this] { t.m_rtLive.status = 0; }, 51, true},
      {"ADM intensity too low", 6, [this] { t.m_rtLive.admIntensity = 0.149f; }, 52, true},
      {"tracking without reflector", 8,
       [this] {
         t.m_rtLive.status = 3;
         t.m_rtLive.timeStamp += 1501;
       },
       30, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The parameter-record case deletes the array, so a zeroed array of 125 floats is made before
    // SetUp writes entries 78 and 79 again.
    if (!t.m_pParams) t.m_pParams = new float[125]();
    // Calling SetUp again resets the clock and the live record for each case.
    SetUp();
    done = false;
    t.m_systemState = 1;
    // The jog back still goes to 50, which shows this stale value is not the point the run returns
    // to.
    t.m_admStartAz = 99.0f;  // left by an earlier run
    RunTo(c.failAt);
    fake->Log().Clear();
    c.arrange();
    // Moving the gimbal off the start point makes any jog back show up as a move to 50.
    t.m_curAz = kStartAz + 0.5;
    EXPECT_FALSE(Call());
    EXPECT_EQ(err, c.error);
    EXPECT_TRUE(done);
    EXPECT_EQ(Step(), 0);
    EXPECT_EQ(t.m_distanceOpActive, 0);
    if (c.jogsBack) {
      ASSERT_EQ(MovedTo().size(), 4u);
      EXPECT_NEAR(MovedTo()[1], kHomeAz + kStartAz, 1e-5);
    } else {
      EXPECT_EQ(fake->Log().Count("TckServoMoveTo"), 0);
    }
  }
}

// A stop request at step 3 succeeds with error 0. It ends the run, clears m_settleCount and the
// distance operation, and jogs back to the start. It hands out the offsets already stored, since
// the search has not yet found new ones.
TEST_F(ReadAdmTest, StopRequestBringsTheGimbalBackAndHandsOutTheOffsets) {
  t.m_admOffsetAz = 0.25f;
  t.m_admOffsetEl = -0.5f;
  RunTo(3);
  fake->Log().Clear();
  t.m_settleCount = 3;
  EXPECT_TRUE(Call(true));
  EXPECT_EQ(err, 0);
  EXPECT_TRUE(done);
  EXPECT_EQ(Step(), 0);
  EXPECT_EQ(t.m_settleCount, 0);
  EXPECT_EQ(t.m_distanceOpActive, 0);
  EXPECT_NEAR(MovedTo()[1], kHomeAz + kStartAz, 1e-5);
  EXPECT_EQ(offsets[0], 0.25f);
  EXPECT_EQ(offsets[1], -0.5f);
}

}  // namespace
