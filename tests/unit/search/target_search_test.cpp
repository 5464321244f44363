// The target search, both forms, through its step table.

#include <cmath>
#include <functional>
#include <limits>

#include "unit/homing/acquisition_fixture.h"

namespace {

// Index of the m_busy byte that holds the target search step.
constexpr int kStepByte = 12;

class TargetSearchTest : public kavtest::AcquisitionTest {
 protected:
  void SetUp() override {
    AcquisitionTest::SetUp();
    plat::Clock::Instance().SetTickCount(0xFFFFF000u);  // the tick count wraps during the runs
    t.m_rtLive.timeStamp = 5000;
    Track(1);
    // 0.1 is below the 0.6 at which the search retries tracking instead of scanning.
    t.m_rtLive.photoIntensity = 0.1f;
  }
  int Step() const { return t.m_busy[kStepByte]; }
  // The fixed form passes 7 and 9, yet the scan it commands uses 0.002 and 0.005.
  bool Fixed(bool stop = false) { return t.TrackerTargetSearch(&done, stop, 7.0f, 9.0f, &err); }
  // The distance form passes a first scan value of 0.003 and the distance that chooses the second
  // scan value.
  bool Adapted(float distance, bool stop = false) {
    return t.TrackerTargetSearch(&done, stop, 0.003f, 9.0f, distance, &err);
  }
  // Calls (5 ms of both clocks before each) until the step byte reads `step`; the controller moves
  // through the scan's modes as the steps command them.
  template <typename F>
  void RunTo(F call, int step) {
    // Status 7 while the scan step runs, 1 once it has ended and 2 after tracking is commanded, so
    // each step sees the mode it waits for; 200 calls bound the walk.
    for (int i = 0; i < 200 && Step() != step; ++i) {
      Pass(5);
      if (Step() == 4) Track(7);
      if (Step() == 5) Track(1);
      if (Step() == 7) Track(2);
      ASSERT_TRUE(call()) << "error " << err << " at step " << Step();
      ASSERT_FALSE(done);
    }
    ASSERT_EQ(Step(), step);
  }
  // Ends with the completion flag; returns the calls it took.
  template <typename F>
  int Finish(F call, std::uint32_t passMs) {
    int calls = 0;
    while (!done && calls < 1000) {
      Pass(passMs);
      EXPECT_TRUE(call()) << "error " << err;
      ++calls;
    }
    return calls;
  }
};

// The fixed form sets a distance base of 25000 before scanning, sends distance, laser reset and
// tracking in that order on the way to step 7, and ends 1000 ms of sample time after lock (under
// 1100 with 100 ms passes).
TEST_F(TargetSearchTest, FixedFormScansWithItsOwnParametersAndLocksOn) {
  auto call = [this] { return Fixed(); };
  RunTo(call, 4);
  EXPECT_EQ(Last("TckTgtSearch2"), (std::vector<double>{0.002f, 0.005f}));
  EXPECT_EQ(t.m_distanceBase, 25000.0f);
  EXPECT_EQ(t.m_distanceOpActive, 1);
  fake->Log().Clear();
  RunTo(call, 7);
  EXPECT_EQ(Sent(), (std::vector<std::string>{"SetTckInitTrackDistance", "TckResetLaser", "TckTrack"}));
  EXPECT_EQ(Last("SetTckInitTrackDistance"), std::vector<double>{25000.0});
  RunTo(call, 8);
  const std::uint32_t locked = t.m_rtLive.timeStamp;
  Finish(call, 100);
  EXPECT_GE(t.m_rtLive.timeStamp - locked, 1000u);
  EXPECT_LT(t.m_rtLive.timeStamp - locked, 1100u);
  EXPECT_EQ(Step(), 0);
  EXPECT_EQ(t.m_distanceOpActive, 0);
  EXPECT_EQ(Count("TckServo"), 0) << "left tracking";
}

// The edges: 3000 still takes 0.01 and 3001 drops to 0.005; 15000 still takes 0.002 and 15001
// drops to 0.001. This form resets the laser before it sends the distance.
TEST_F(TargetSearchTest, DistanceFormChoosesTheScanFromTheDistance) {
  const struct {
    float distance;
    float second;
  } cases[] = {
      {3000.0f, 0.01f},  {3001.0f, 0.005f},  {4000.0f, 0.005f},  {5000.0f, 0.004f},
      {8000.0f, 0.003f}, {15000.0f, 0.002f}, {15001.0f, 0.001f}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.distance);
    done = false;
    t.m_busy[kStepByte] = 0;
    Track(1);
    fake->Log().Clear();
    RunTo([&] { return Adapted(c.distance); }, 4);
    EXPECT_EQ(Last("TckTgtSearch2"), (std::vector<double>{0.003f, c.second}));
    const std::vector<std::string> sent = Sent();
    ASSERT_GE(sent.size(), 2u);
    EXPECT_EQ(sent[0], "TckResetLaser");
    EXPECT_EQ(sent[1], "SetTckInitTrackDistance");
  }
}

TEST_F(TargetSearchTest, DistanceFormSetsTheGivenDistanceAndWaitsByTicks) {
  auto call = [this] { return Adapted(6000.0f); };
  RunTo(call, 8);
  EXPECT_EQ(Last("SetTckInitTrackDistance"), std::vector<double>{6000.0});
  EXPECT_EQ(t.m_distanceBase, 6000.0f);
  // Sample time stands still: the tick count alone ends the second after the lock.
  int calls = 0;
  while (!done && calls < 20) {
    Advance(100);
    ASSERT_TRUE(call());
    ++calls;
  }
  // Ten calls of 100 ms make the 1000 ms hold.
  EXPECT_EQ(calls, 10);
  EXPECT_TRUE(done);
}

// Starting while tracking goes straight to step 7 and records that it was tracking; step 8 comes
// at least 500 ms later and completion at least 1500 ms after the start, with no scan commanded.
TEST_F(TargetSearchTest, AlreadyTrackingSkipsTheScanButHoldsTheLockLonger) {
  Track(2);
  auto call = [this] { return Fixed(); };
  RunTo(call, 7);
  const std::uint32_t start = t.m_rtLive.timeStamp;
  RunTo(call, 8);
  EXPECT_GE(t.m_rtLive.timeStamp - start, 500u);
  EXPECT_EQ(t.m_searchWasTracking, 1);
  Finish(call, 100);
  EXPECT_GE(t.m_rtLive.timeStamp - start, 1500u);
  EXPECT_EQ(Count("TckTgtSearch2"), 0);
}

// 0.6 is inclusive: with status 1 it retries tracking and returns to step 1, while 0.59 goes on to
// scan at step 2, as does status 3 even at 0.9.
TEST_F(TargetSearchTest, SignalOfSixTenthsRetriesTrackingInsteadOfScanning) {
  const struct {
    float signal;
    std::uint8_t status;
    bool retries;
  } cases[] = {{0.6f, 1, true}, {0.59f, 1, false}, {0.9f, 3, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.signal);
    done = false;
    t.m_busy[kStepByte] = 0;
    fake->Log().Clear();
    Track(c.status);
    t.m_rtLive.photoIntensity = c.signal;
    ASSERT_TRUE(Fixed());
    Pass(5);
    ASSERT_TRUE(Fixed());
    EXPECT_EQ(Step(), c.retries ? 1 : 2);
    EXPECT_EQ(Count("TckTrack"), c.retries ? 1 : 0);
  }
}

// A controller that locked on again by itself after a beam break tracks without a valid
// interferometer: the search resets it instead of waiting for a lock that never comes.
TEST_F(TargetSearchTest, TrackingWithoutAValidInterferometerIsResetNotAwaited) {
  // Status 2 with the second argument true stands for tracking without a valid interferometer; the
  // step resets the laser and sends 25000 again, and a valid lock then goes to step 7.
  Track(2, true);
  t.m_rtLive.photoIntensity = 1.0f;
  ASSERT_TRUE(Fixed());
  Pass(5);
  ASSERT_TRUE(Fixed());
  EXPECT_EQ(Step(), 1);
  EXPECT_EQ(Count("TckResetLaser"), 1);
  EXPECT_EQ(Last("SetTckInitTrackDistance"), std::vector<double>{25000.0});
  Track(2);
  Pass(5);
  ASSERT_TRUE(Fixed());
  EXPECT_EQ(Step(), 7);
}

// In each case the failing call also commands servo mode once, counted after the log is cleared.
TEST_F(TargetSearchTest, ErrorExitsPutTheControllerBackIntoServo) {
  struct Case {
    const char* name;
    std::function<void()> arrange;  // brings the run to its failing call
    int error;
  };
  auto fixed = [this] { return Fixed(); };
  const Case cases[] = {
      {"no parameters",
       [&] {
         RunTo(fixed, 2);
         delete[] t.m_pParams;
         t.m_pParams = nullptr;
       },
       6},
      {"scan refused",
       [&] {
         RunTo(fixed, 3);
         fake->Log().QueueResults("TckTgtSearch2", {0});
       },
       37},
      {"scan ended idle",
       [&] {
         RunTo(fixed, 5);
         Track(0);
         Pass(5);
       },
       38},
      {"no reflector",
       [&] {
         RunTo(fixed, 7);
         Track(3);
         Pass(500);
       },
       38},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Restores a zeroed parameter record after the case that deleted it.
    if (!t.m_pParams) t.m_pParams = new float[125]();
    done = false;
    t.m_busy[kStepByte] = 0;
    Track(1);
    c.arrange();
    fake->Log().Clear();
    EXPECT_FALSE(Fixed());
    EXPECT_EQ(err, c.error);
    EXPECT_TRUE(done);
    EXPECT_EQ(Step(), 0);
    EXPECT_EQ(t.m_distanceOpActive, 0);
    EXPECT_EQ(Count("TckServo"), 1);
  }
}

// Step 7 is where tracking was commanded: 4000 ms later without lock it still waits, and 4001 ms
// ends the run with error 53.
TEST_F(TargetSearchTest, DistanceFormTimesOutFourSecondsAfterTrackingWasCommanded) {
  auto call = [this] { return Adapted(2000.0f); };
  RunTo(call, 6);
  Pass(5);
  ASSERT_TRUE(call());
  ASSERT_EQ(Step(), 7);
  Track(1);
  Advance(4000);
  ASSERT_TRUE(call());
  Advance(1);
  EXPECT_FALSE(call());
  EXPECT_EQ(err, 53);
  EXPECT_TRUE(done);
  EXPECT_EQ(Count("TckServo"), 2);  // step 2 and the end
}

// With completion left true the call refuses with 27 and leaves the other run's distance operation
// set; system state 0 gives 5. A stop at step 4 ends the run in servo mode and releases the
// operation.
TEST_F(TargetSearchTest, RefusedStartTouchesNothingAndStopEndsTheRun) {
  t.m_distanceOpActive = 1;  // somebody else's run
  done = true;
  EXPECT_FALSE(Fixed());
  EXPECT_EQ(err, 27);
  EXPECT_EQ(t.m_distanceOpActive, 1);
  EXPECT_TRUE(Sent().empty());
  done = false;
  t.m_systemState = 0;
  EXPECT_FALSE(Fixed());
  EXPECT_EQ(err, 5);
  EXPECT_TRUE(done);
  t.m_systemState = 1;

  done = false;
  RunTo([this] { return Fixed(); }, 4);
  ASSERT_TRUE(Fixed(true));
  EXPECT_TRUE(done);
  EXPECT_EQ(Step(), 0);
  EXPECT_EQ(t.m_distanceOpActive, 0);
  EXPECT_EQ(Sent().back(), "TckServo");
}

}  // namespace
