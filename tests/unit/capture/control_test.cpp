// The trigger, the stop and the progress report of both kinds of capture.

#include <string>

#include "capture_fixture.h"

namespace kavtest {
namespace {

// Arming with mode 0 or 1 makes a controller capture; every controller call these tests check is
// logged with the task id 7 that the fake hands out. Each test starts from the fixture's tracker
// and the three-record array below.
class ControlTest : public CaptureTest {
 protected:
  // Arms a capture of three records at interval 0 and then clears the call log, so that Count and
  // Last see only the calls made by the step under test. A failed ASSERT here leaves only this
  // helper, not the test.
  void ArmController(int mode) {
    ASSERT_TRUE(t.TrackerCapturingOperation(mode, records, 3ul, 0ul, &err));
    fake->Log().Clear();
  }
  // The answers to the remote trigger button, in order.
  std::vector<double> TriggerAnswers() const {
    // Collects the first argument of every TckRemoteTriggerReturn call in log order; an empty
    // vector means the button was never answered.
    std::vector<double> answers;
    for (const Call& c : fake->Log().Calls()) {
      if (c.name == "TckRemoteTriggerReturn") answers.push_back(c.args[0]);
    }
    return answers;
  }

  FIFO_RECORD records[3] = {};
};

// An immediate controller capture (mode 0) turns the trigger into a soft trigger on task 7, sets
// the capture trigger flag and answers the button with 1.
TEST_F(ControlTest, TriggerOfAnImmediateControllerCaptureIsASoftTrigger) {
  ArmController(0);
  // The answer to the button follows this published status: at 2 it is 1, while the next test,
  // whose record is not tracking, gets 0.
  t.m_rtInfo.status = 2;
  ASSERT_TRUE(t.TrackerCommandTrigger(&err));
  EXPECT_EQ(err, 0);
  EXPECT_EQ(Last("Trig_SoftTrigger"), (std::vector<double>{7, 0}));
  EXPECT_EQ(t.m_captureTrigger, 1);
  EXPECT_EQ(TriggerAnswers(), std::vector<double>{1});

  // A scripted result of 0 makes the soft trigger fail; the trigger then returns false with error
  // 23.
  fake->Log().SetResult("Trig_SoftTrigger", 0);
  fake->Log().Clear();
  EXPECT_FALSE(t.TrackerCommandTrigger(&err));
  EXPECT_EQ(err, 23);
  EXPECT_EQ(TriggerAnswers(), (std::vector<double>{1, 0})) << "the failure is reported to the button as well";
}

// A triggered controller capture (mode 1) starts its task on the trigger, but only while the fake
// reports task status 0.
TEST_F(ControlTest, TriggerStartsATriggeredControllerCaptureOnce) {
  ArmController(1);
  fake->Sim().taskStatus = 0;
  ASSERT_TRUE(t.TrackerCommandTrigger(&err));
  EXPECT_EQ(Last("StartSimTask"), std::vector<double>{7});
  EXPECT_EQ(TriggerAnswers(), std::vector<double>{0}) << "the published record is not tracking";

  // While the task runs, a second trigger is refused with error 15 and the task is not started
  // again.
  fake->Sim().taskStatus = kSimTaskRunning;
  EXPECT_FALSE(t.TrackerCommandTrigger(&err));
  EXPECT_EQ(err, 15);
  EXPECT_EQ(Count("StartSimTask"), 1);

  fake->Sim().taskStatus = 0;
  // A start the controller rejects gives error 22.
  fake->Log().SetResult("StartSimTask", 0);
  EXPECT_FALSE(t.TrackerCommandTrigger(&err));
  EXPECT_EQ(err, 22);
}

// A task is refused a restart when either its status is complete or it reports stored records. The
// second case is refused by the status alone and the third by the count alone.
TEST_F(ControlTest, ATaskHoldingRecordsIsNeverStartedAgain) {
  ArmController(1);
  struct Case {
    const char* what;
    std::uint32_t status;
    std::uint32_t stored;
  };
  for (const Case& c : {Case{"finished, not yet retrieved", kSimTaskComplete, 3},
                        Case{"finished, its count not reported", kSimTaskComplete, 0},
                        Case{"status unknown but records stored", 0, 2}}) {
    fake->Sim().taskStatus = c.status;
    fake->Sim().storedRecords = c.stored;
    // Reset for each case, so that a 15 left by the case before cannot pass the check.
    err = 0;
    EXPECT_FALSE(t.TrackerCommandTrigger(&err)) << c.what;
    EXPECT_EQ(err, 15) << c.what;
  }
  EXPECT_EQ(Count("StartSimTask"), 0);
  EXPECT_EQ(t.m_simTaskState, 1) << "the capture stays set up for its retrieval";
}

// For both modes, a nonzero m_busy[4] refuses the trigger with error 27 before any controller call
// is made.
TEST_F(ControlTest, TriggersAreRefusedWhileARetrievalRuns) {
  for (int mode : {0, 1}) {
    ArmController(mode);
    fake->Sim().taskStatus = kSimTaskComplete;
    t.m_busy[4] = 2;  // the retrieval waits for the task
    err = 0;
    EXPECT_FALSE(t.TrackerCommandTrigger(&err)) << mode;
    EXPECT_EQ(err, 27) << mode;
    EXPECT_EQ(Count("StartSimTask") + Count("Trig_SoftTrigger"), 0) << mode;
    t.m_busy[4] = 0;
    t.m_simTaskState = 255;  // done with; the next arming replaces the task
  }
}

TEST_F(ControlTest, TriggerRefusals) {
  // A controller task left behind without a capture.
  ArmController(0);
  // A task id is still set but the state says no capture, so the trigger fails with error 25.
  t.m_simTaskState = 255;
  EXPECT_FALSE(t.TrackerCommandTrigger(&err));
  EXPECT_EQ(err, 25);

  // No task, no capture: nothing happens.
  t.m_simTaskId = kNoSimTask;
  fake->Log().Clear();
  // With neither a task nor a capture the trigger succeeds, but it sets no flag and calls nothing.
  ASSERT_TRUE(t.TrackerCommandTrigger(&err));
  EXPECT_EQ(t.m_captureTrigger, 0);
  EXPECT_EQ(Count("ProbeTrigger"), 0);

  // A broken beam while tracking refuses the trigger of a library capture...
  ASSERT_TRUE(t.TrackerCapturingOperation(2, records, 3ul, 5ul, 0.0f, &err));
  // Status 2 with a distance error is a broken beam while tracking; a library capture (mode 2)
  // then refuses the trigger with error 35.
  t.m_rtLive.status = 2;
  t.m_rtLive.distanceError = 1;
  EXPECT_FALSE(t.TrackerCommandTrigger(&err));
  EXPECT_EQ(err, 35);
  // ...unless a re-reference of the ADM is pending, which the trigger lets go ahead.
  t.m_admFlyBusy = 1;
  ASSERT_TRUE(t.TrackerCommandTrigger(&err));
  EXPECT_EQ(t.m_captureTrigger, 1);
  // The pending re-reference takes the trigger without calling ProbeTrigger.
  EXPECT_EQ(Count("ProbeTrigger"), 0);

  t.m_admFlyBusy = 0;
  t.m_rtLive.distanceError = 0;
  // Cleared so that this trigger is not refused as one still pending.
  t.m_captureTrigger = 0;
  ASSERT_TRUE(t.TrackerCommandTrigger(&err));
  // With the beam whole and no re-reference pending, a library trigger calls ProbeTrigger once.
  EXPECT_EQ(Count("ProbeTrigger"), 1);
}

// Stopping with state 255 fails with error 29, a running task with 24 and a running retrieval with
// 27. No task is deleted until the task is complete.
TEST_F(ControlTest, StopOfAControllerTask) {
  t.m_simTaskState = 255;
  EXPECT_FALSE(t.TrackerTaskingStop(&err));
  EXPECT_EQ(err, 29);

  ArmController(0);
  fake->Sim().taskStatus = kSimTaskRunning;
  EXPECT_FALSE(t.TrackerTaskingStop(&err));
  EXPECT_EQ(err, 24);
  t.m_busy[4] = 3;  // a retrieval in progress
  EXPECT_FALSE(t.TrackerTaskingStop(&err));
  EXPECT_EQ(err, 27);
  EXPECT_EQ(Count("DeleteSimTask"), 0);

  t.m_busy[4] = 0;
  fake->Sim().taskStatus = kSimTaskComplete;
  // The manual clock moves only when code advances it, so this difference is the wait the stop
  // itself made.
  const std::uint64_t before = plat::Clock::Instance().NowMs();
  ASSERT_TRUE(t.TrackerTaskingStop(&err));
  EXPECT_GE(plat::Clock::Instance().NowMs() - before, 500u) << "the controller is given time first";
  EXPECT_EQ(Last("DeleteSimTask"), std::vector<double>{7});
  EXPECT_EQ(t.m_simTaskId, kNoSimTask);
  EXPECT_EQ(t.m_simTaskState, 255);
}

TEST_F(ControlTest, StopOfALibraryCapture) {
  struct Case {
    std::uint8_t state;
    bool stops;
    std::uint32_t pointsAfter;  // 5 unless the two-face capture cuts them to its count
  };
  // States 2, 8 and 10 stop and keep five points; 11, 13 and 15 stop and cut the points to the two
  // already counted; 16 and 1 are refused with error 25.
  const Case cases[] = {{2, true, 5},  {8, true, 5},  {10, true, 5},  {11, true, 2},
                        {13, true, 2}, {15, true, 2}, {16, false, 5}, {1, false, 5}};
  // Every field is set again for each case, because the case before changed them.
  for (const Case& c : cases) {
    t.m_simTaskState = c.state;
    t.m_simActive = 1;
    t.m_captureTrigger = 1;
    t.m_capturePoints = 5;
    t.m_captureCount = 2;
    t.m_captureReadingDone = false;
    // Both busy slots are set so that the check can show a stop clears them.
    t.m_busy[8] = 3;
    t.m_busy[10] = 1;
    err = 0;
    EXPECT_EQ(t.TrackerTaskingStop(&err), c.stops) << int(c.state);
    EXPECT_EQ(err, c.stops ? 0 : 25) << int(c.state);
    // The trigger is cleared even when the stop is refused.
    EXPECT_EQ(t.m_captureTrigger, 0) << int(c.state);
    EXPECT_EQ(t.m_capturePoints, c.pointsAfter) << int(c.state);
    if (!c.stops) continue;
    EXPECT_EQ(t.m_simTaskState, 255);
    EXPECT_TRUE(t.m_captureReadingDone);
    EXPECT_EQ(t.m_busy[8], 0);
    EXPECT_EQ(t.m_busy[10], 0);
    // The next capture step finds no capture and stops being called.
    EXPECT_EQ(t.m_simActive, 1);
    Cycle(Tracking(500.0f));
    EXPECT_EQ(t.m_simActive, 0);
  }
}

// A triggered averaged capture (mode 2) that has run five cycles after its trigger has allocated
// its reading buffer; the stop empties it and clears m_busy[10].
TEST_F(ControlTest, StopDuringAnAveragedPointEndsItsReading) {
  ASSERT_TRUE(t.TrackerCapturingOperation(2, records, 3ul, 50ul, 0.0f, &err));
  ASSERT_TRUE(t.TrackerCommandTrigger(&err));
  for (int i = 0; i < 5; ++i) Cycle(Tracking(500.0f));
  ASSERT_NE(t.m_readSamples, nullptr);
  ASSERT_TRUE(t.TrackerTaskingStop(&err));
  EXPECT_EQ(t.m_readSamples[0], 0.0) << "the buffer holds no run";
  EXPECT_EQ(t.m_busy[10], 0);
}

// For a controller task, the stored count is asked of the controller for task 7, while the
// received count is m_captureCount2.
TEST_F(ControlTest, ProgressOfAControllerTaskComesFromTheController) {
  ArmController(0);
  fake->Sim().storedRecords = 42;
  t.m_captureCount2 = 5;
  FIFO_INFO info{};
  t.TrackerFIFOinformation(&info, &err);
  EXPECT_EQ(info.stored, 42u);
  EXPECT_EQ(info.received, 5u);
  EXPECT_EQ(Last("ReportStoredRecordSize"), std::vector<double>{7});

  t.m_simTaskSetUp = 0;
  fake->Sim().storedRecords = 50;
  t.TrackerFIFOinformation(&info, &err);
  // With no task set up the controller is not asked, and the stored field keeps the 42 from
  // before.
  EXPECT_EQ(info.stored, 42u) << "not asked before a task was set up";
  err = -7;
  // A null info pointer leaves err as it was.
  t.TrackerFIFOinformation(nullptr, &err);
  EXPECT_EQ(err, -7);
}

}  // namespace
}  // namespace kavtest
