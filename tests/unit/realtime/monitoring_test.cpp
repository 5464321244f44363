// The published record, the update event, bird-bath sampling and re-targeting the stream.

#include <gtest/gtest.h>

#include "platform/clock.h"
#include "platform/event.h"
#include "platform/thread.h"
#include "support/ready_tracker.h"

namespace {

using kavtest::ReadyTracker;
using kavtest::SampleBuilder;

// Update casts the stored event handle and UpdateSet polls it without waiting. Cycle here runs the
// whole monitoring cycle rather than the calculation alone.
class MonitoringTest : public ::testing::Test, public ReadyTracker {
 protected:
  void SetUp() override { plat::Clock::Instance().SetManual(0); }
  void TearDown() override { plat::Clock::Instance().SetReal(); }
  plat::EventHandle Update() { return static_cast<plat::EventHandle>(t.m_hUpdateEvent); }
  bool UpdateSet() { return plat::Wait(Update(), 0) == plat::WaitResult::kSignaled; }
  void Cycle(const SampleBuilder& s) {
    fake->PushSample(s);
    t.MonitoringCycle();
  }
};

// The bit is reported on the first read after the trigger rises. Later reads give 0 until it is
// released and pressed again.
TEST_F(MonitoringTest, StatusBitFourIsPublishedOnItsRisingEdgeOnly) {
  SampleBuilder pressed = Tracking(1, 0, 0, 0);
  pressed.Status(kStatusLocked | kStatusInPosition | kStatusTrigger);
  Cycle(pressed);
  EXPECT_EQ(t.TrackerMonitoringData(8)->statusBit4, 1);
  EXPECT_EQ(t.TrackerMonitoringData(8)->statusBit4, 0) << "still held: reported once";
  Cycle(Tracking(2, 0, 0, 0));
  EXPECT_EQ(t.TrackerMonitoringData(8)->statusBit4, 0);
  Cycle(pressed.TimeStamp(3));
  EXPECT_EQ(t.TrackerMonitoringData(8)->statusBit4, 1) << "pressed again";
}

TEST_F(MonitoringTest, PublishedRecordCopiesTheLiveValues) {
  t.m_distanceBase = 1500.0f;
  t.m_commandMask = 1;
  Cycle(Tracking(42, 0, 0, 0));
  // Changed after the cycle; the published copy still shows 0, so this read does not take the
  // field from the live record.
  t.m_rtLive.keptWord[0] = 77;  // not refreshed
  REALTIME_INFO* info = t.TrackerMonitoringData(8);
  EXPECT_EQ(info, &t.m_rtInfo) << "always the object's own record";
  EXPECT_EQ(info->timeStamp, 42u);
  EXPECT_EQ(info->distance, t.m_rtLive.distance);
  EXPECT_EQ(info->y, t.m_rtLive.y);
  EXPECT_EQ(info->commandMask, 1u);
  EXPECT_EQ(info->keptWord[0], 0u);
}

// The argument is stored as the smoothing count only while a controller is attached. Detached, the
// call returns the record as it stands.
TEST_F(MonitoringTest, SmoothingCountIsStoredOnlyWithAController) {
  t.TrackerMonitoringData(0);
  EXPECT_EQ(t.m_smoothCount, 0);
  t.TrackerMonitoringData(500);
  EXPECT_EQ(t.m_smoothCount, 500);
  t.Detach();
  t.m_rtInfo.distance = 5.0f;
  EXPECT_EQ(t.TrackerMonitoringData(3)->distance, 5.0f);
  EXPECT_EQ(t.m_smoothCount, 500) << "no controller: nothing stored or refreshed";
  // Attach with no argument reattaches the saved controller.
  t.Attach(nullptr);
}

TEST_F(MonitoringTest, EnvironmentIsRefreshedAtTheChosenInterval) {
  t.TrackerMonitoringData(8);
  EXPECT_EQ(fake->Log().Count("GetEnvironmentVariables"), 0) << "interval 0: never";
  t.m_envInterval = 5000;
  // The interval is in ms, and the first read is due now.
  t.m_envNextDue = static_cast<std::int32_t>(plat::Clock::Instance().ProcessMs());
  plat::Clock::Instance().Advance(1);
  int reads = 0;
  // 200 calls spread over 20 s give 4 or 5 reads, and reads happen only inside calls.
  for (int second = 0; second < 20; ++second) {
    for (int call = 0; call < 10; ++call) t.TrackerMonitoringData(8);
    plat::Clock::Instance().Advance(1000);
  }
  reads = fake->Log().Count("GetEnvironmentVariables");
  EXPECT_GE(reads, 4);
  EXPECT_LE(reads, 5) << "at most one read per 5 s of calls";
  plat::Clock::Instance().Advance(60000);
  EXPECT_EQ(fake->Log().Count("GetEnvironmentVariables"), reads) << "none without calls";
}

// The event is set only for a sample whose time stamp differs from the last one.
TEST_F(MonitoringTest, UpdateEventMarksNewSamplesOnly) {
  plat::ResetEvent(Update());
  t.MonitoringCycle();  // no sample
  EXPECT_FALSE(UpdateSet());
  Cycle(Tracking(10, 0, 0, 0));
  EXPECT_TRUE(UpdateSet());
  plat::ResetEvent(Update());
  Cycle(Tracking(10, 0, 0, 0));
  EXPECT_FALSE(UpdateSet()) << "the same time stamp again is not a new sample";
  Cycle(Tracking(11, 0, 0, 0));
  EXPECT_TRUE(UpdateSet());
}

// One value is stored per 20 ms of sample time until all 50 places are filled. Sampling then stops
// near 50·20 = 1000 ms.
TEST_F(MonitoringTest, BirdBathSamplingTakesOneSampleEvery20Milliseconds) {
  float buffer[50] = {};
  t.m_admSampleBuf = buffer;
  t.m_admSampleCount = 0;
  t.m_admSampling = 1;
  t.m_admAvailable = 1;
  for (std::uint32_t ms = 1; t.m_admSampling && ms < 5000; ++ms) {
    SampleBuilder s = Tracking(ms, 0, 0, 0);
    Cycle(s);
  }
  EXPECT_EQ(t.m_admSampling, 0);
  EXPECT_EQ(t.m_admSampleCount, 50u);
  EXPECT_LT(t.m_rtLive.timeStamp, 1020u);
  EXPECT_GT(t.m_rtLive.timeStamp, 980u);
  t.m_admSampleBuf = nullptr;  // owned by the test
}

// SuspendThread reports the previous count, so 1 means the thread is held by exactly one
// suspension, and each probe is undone by a resume. Detach saves the controller and clears the
// active pointer.
TEST_F(MonitoringTest, DetachLeavesTheThreadSuspendedExactlyOnce) {
  auto thread = static_cast<plat::ThreadHandle>(t.m_hRealtimeThread);
  // Created suspended (count 1).
  t.Detach();
  EXPECT_EQ(t.m_pTracker, nullptr);
  EXPECT_EQ(t.m_attached, static_cast<SIXDTRACKER*>(fake));
  t.Detach();
  EXPECT_EQ(t.m_attached, static_cast<SIXDTRACKER*>(fake)) << "a second detach keeps the saved controller";
  EXPECT_EQ(plat::SuspendThread(thread), 1) << "suspended once";
  plat::ResumeThread(thread);
  t.m_systemState = 0;
  // Attach restores the saved controller and sets the system state to 1, but leaves the thread
  // suspended.
  t.Attach(nullptr);
  EXPECT_EQ(t.m_pTracker, static_cast<SIXDTRACKER*>(fake));
  EXPECT_EQ(t.m_systemState, 1);
  EXPECT_EQ(plat::SuspendThread(thread), 1) << "attach does not resume";
  plat::ResumeThread(thread);
}

TEST_F(MonitoringTest, ResumeStartsTheStreamAndTheThread) {
  auto thread = static_cast<plat::ThreadHandle>(t.m_hRealtimeThread);
  // Pausing adds a second suspension. Resuming starts transmission, enables tracking and removes
  // exactly one.
  t.PauseRtStream();
  EXPECT_EQ(plat::SuspendThread(thread), 2);
  plat::ResumeThread(thread);
  t.ResumeRtStream();
  EXPECT_EQ(fake->Log().Count("StartRTDataTransmission"), 1);
  EXPECT_EQ(fake->Log().Count("TckEnable"), 1);
  EXPECT_EQ(plat::SuspendThread(thread), 1) << "one resumption per suspension";
  plat::ResumeThread(thread);
}

// Destroy clears the active pointer and must leave the lender's controller usable.
TEST_F(MonitoringTest, BorrowedControllerIsNotDeleted) {
  ReadyTracker other;
  t.Attach(other.fake);
  t.Destroy();  // deletes only its own controller
  EXPECT_EQ(t.m_pTracker, nullptr);
  EXPECT_EQ(other.fake->Ping(), 1) << "the lender's controller is alive";
}

}  // namespace
