// Setting up captures: the controller task a controller capture arms, the library capture each mode
// arms, and the refusals of both.

#include <string>

#include "capture_fixture.h"

namespace kavtest {
namespace {

// Store-channel mask for a tracker with neither ADM nor status channel, giving 11 words per
// record. The other layouts add bits to it.
constexpr std::uint32_t kBaseMask = 0x000187CFu;

using ArmingTest = CaptureTest;

// Mode 0 with trigger value 9 makes the six controller calls in this order. The fake controller
// supplies task id 7, mode 0 selects trigger event 1, and the number of records to latch is the
// point count. State 0 marks a task started at once.
TEST_F(ArmingTest, ImmediateControllerCaptureArmsAndStartsTheTask) {
  FIFO_RECORD records[4];
  fake->Log().Clear();
  ASSERT_TRUE(t.TrackerCapturingOperation(0, records, 4ul, 9ul, &err));
  const std::vector<std::string> expected = {
      "Sim.Init",    "CreateSimTask", "SelectTrigEvent", "SelectStoreChannel", "SetNumDataRecordTobeLatched",
      "StartSimTask"};
  EXPECT_EQ(fake->Log().Names(), expected);
  EXPECT_EQ(Last("SelectTrigEvent"), (std::vector<double>{7, 1, 9}));
  EXPECT_EQ(Last("SelectStoreChannel"), (std::vector<double>{7, kBaseMask}));
  EXPECT_EQ(Last("SetNumDataRecordTobeLatched"), (std::vector<double>{7, 4}));
  EXPECT_EQ(t.m_simTaskState, 0);
  EXPECT_EQ(t.m_simTaskId, 7u);
  EXPECT_EQ(t.m_simRecordWords, 11u);
  EXPECT_EQ(t.m_simRecordsToLatch, 4u);
  EXPECT_EQ(t.m_simTaskSetUp, 1);
  // The capture keeps the caller's array itself, by pointer.
  EXPECT_EQ(t.m_captureRecords, records);
  EXPECT_EQ(t.m_simActive, 0) << "the controller stores the records, not the capture step";
}

// The status channel adds one bit and one word. The ADM adds its own bits and gives 18 words, with
// or without the status channel.
TEST_F(ArmingTest, ChannelsAndRecordSizeFollowTheTracker) {
  struct Case {
    bool adm;
    bool statusChannel;
    std::uint32_t mask;
    std::uint32_t words;
  };
  const Case cases[] = {
      {false, false, kBaseMask, 11},
      {false, true, kBaseMask | 0x00100000u, 12},
      {true, false, kBaseMask | 0x07F00000u, 18},
      {true, true, kBaseMask | 0x07F00000u, 18},
  };
  FIFO_RECORD records[2];
  for (const Case& c : cases) {
    // State 255 marks no capture armed; without this reset the next call would be refused with 15.
    t.m_simTaskState = 255;
    t.m_admAvailable = c.adm ? 1 : 0;
    t.m_statusChannel = c.statusChannel ? 1 : 0;
    ASSERT_TRUE(t.TrackerCapturingOperation(1, records, 2ul, 0ul, &err));
    EXPECT_EQ(Last("SelectStoreChannel")[1], c.mask) << c.adm << c.statusChannel;
    EXPECT_EQ(t.m_simRecordWords, c.words);
  }
}

// Mode 1 selects trigger event 2 and leaves the task unstarted, in state 1, until the trigger.
TEST_F(ArmingTest, TriggeredControllerCaptureWaitsForTheTrigger) {
  FIFO_RECORD records[2];
  ASSERT_TRUE(t.TrackerCapturingOperation(1, records, 2ul, 5ul, &err));
  EXPECT_EQ(Last("SelectTrigEvent"), (std::vector<double>{7, 2, 5}));
  EXPECT_EQ(Count("StartSimTask"), 0);
  EXPECT_EQ(t.m_simTaskState, 1);
}

TEST_F(ArmingTest, AnEarlierTaskIsDeletedBeforeTheNextIsMade) {
  FIFO_RECORD records[2];
  ASSERT_TRUE(t.TrackerCapturingOperation(0, records, 2ul, 0ul, &err));
  t.m_simTaskState = 255;  // as after an aborted retrieval, which leaves its task behind
  fake->Sim().taskId = 8;
  ASSERT_TRUE(t.TrackerCapturingOperation(0, records, 2ul, 0ul, &err));
  // The second arming deletes task 7 before the fake hands out task 8.
  EXPECT_EQ(Last("DeleteSimTask"), std::vector<double>{7});
  EXPECT_EQ(t.m_simTaskId, 8u);
}

// Each case uses a fresh probe and the controller made for it, with the named call answering 0.
// Every refusal leaves the state at 255. No points gives 14, and a library mode on this form gives
// 19.
TEST_F(ArmingTest, ControllerCaptureRefusals) {
  struct Case {
    const char* refused;  // controller call that answers 0, or nullptr
    int mode;
    unsigned long points;
    int error;
    std::uint8_t state;  // capture state afterwards
  };
  const Case cases[] = {
      {nullptr, 0, 0, 14, 255},
      {nullptr, 2, 3, 19, 255},
      {"Sim.Init", 0, 3, 16, 255},
      {"CreateSimTask", 0, 3, 17, 255},
      {"SelectTrigEvent", 0, 3, 18, 255},
      // A task whose channels or size were refused is not started and not armed.
      {"SelectStoreChannel", 0, 3, 20, 255},
      {"SetNumDataRecordTobeLatched", 1, 3, 21, 255},
      {"StartSimTask", 0, 3, 22, 255},
  };
  FIFO_RECORD records[3];
  for (const Case& c : cases) {
    CaptureProbe probe;  // with a controller of its own
    FakeController* controller = FakeController::last;
    if (c.refused) controller->Log().SetResult(c.refused, 0);
    int error = 0;
    EXPECT_FALSE(probe.TrackerCapturingOperation(c.mode, records, c.points, 0ul, &error)) << c.refused;
    EXPECT_EQ(error, c.error) << (c.refused ? c.refused : "");
    EXPECT_EQ(probe.m_simTaskState, c.state) << (c.refused ? c.refused : "");
    // Errors from 20 on come after the task is set up, and only error 22 got as far as
    // StartSimTask.
    if (c.error >= 20) {
      EXPECT_EQ(probe.m_simTaskSetUp, 1);
      EXPECT_EQ(controller->Log().Count("StartSimTask"), c.error == 22 ? 1 : 0);
    }
  }
}

// A distance error while the status is 2 refuses both the controller and the library forms with
// 35. This check comes before the sample count of 5000 is looked at. Status 3 lets the same error
// pass.
TEST_F(ArmingTest, CommonChecksComeFirstForEveryForm) {
  FIFO_RECORD records[2];
  t.m_rtLive.status = 2;
  t.m_rtLive.distanceError = 1;
  EXPECT_FALSE(t.TrackerCapturingOperation(0, records, 2ul, 0ul, &err));
  EXPECT_EQ(err, 35);
  EXPECT_FALSE(t.TrackerCapturingOperation(2, records, 2ul, 5000ul, 0.0f, &err));
  EXPECT_EQ(err, 35) << "before the sample count";
  t.m_rtLive.status = 3;  // a broken beam counts only while tracking
  ASSERT_TRUE(t.TrackerCapturingOperation(2, records, 2ul, 5ul, 0.0f, &err));

  // A capture is running: every form is refused and the running one stays as it was.
  FIFO_RECORD other[2];
  EXPECT_FALSE(t.TrackerCapturingOperation(0, other, 2ul, 0ul, &err));
  EXPECT_EQ(err, 15);
  EXPECT_FALSE(t.TrackerCapturingOperation(5, other, 2ul, 1.0f, 0.0f, &err));
  EXPECT_EQ(err, 15);
  EXPECT_FALSE(t.TrackerCapturingOperation(-2, other, 2ul, 100l, 1.0f, 5.0f, 5ul, &err));
  EXPECT_EQ(err, 15);
  EXPECT_EQ(t.m_simTaskState, 2);
  EXPECT_EQ(t.m_captureRecords, records);
  // The running capture still holds its sample count of 5.
  EXPECT_EQ(t.m_captureParam, 5.0f);
  EXPECT_EQ(Count("CreateSimTask"), 0);
}

// Mode 2 takes 1 to 1500 samples. Mode 3 refuses 0 and is the only mode that arms with no records
// and no points. Mode 4 takes any count but needs records. The interval form takes only mode 5,
// and the stable form only -2 or -3 with 1 to 1500 samples. Other modes give 19, counts out of
// range 36, and zero points with records 14. Arming sets m_simActive and the mode's state, 2 to 7.
TEST_F(ArmingTest, LibraryCaptureModesAndTheirChecks) {
  enum Form { kCount, kStep, kStable };
  struct Case {
    Form form;
    int mode;
    unsigned long points;
    unsigned long count;  // samples per point, interval or samples of a stable point
    bool withRecords;
    int error;  // 0: armed
    std::uint8_t state;
  };
  const Case cases[] = {
      {kCount, 2, 3, 1, true, 0, 2},
      {kCount, 2, 3, 1500, true, 0, 2},
      {kCount, 2, 3, 1501, true, 36, 255},
      {kCount, 3, 3, 0, true, 36, 255},
      {kCount, 3, 0, 10, false, 0, 3},
      {kCount, 4, 3, 0, true, 0, 4},
      {kCount, 4, 3, 100000, true, 0, 4},
      {kCount, 5, 3, 1, true, 19, 255},
      {kCount, 1, 3, 1, true, 19, 255},
      {kStep, 5, 3, 0, true, 0, 5},
      {kStep, 4, 3, 0, true, 19, 255},
      {kStable, -2, 3, 1, true, 0, 6},
      {kStable, -3, 3, 1500, true, 0, 7},
      {kStable, -3, 3, 0, true, 36, 255},
      {kStable, -2, 3, 1501, true, 36, 255},
      {kStable, 2, 3, 5, true, 19, 255},
      // Modes that write records need somewhere to write them.
      {kCount, 2, 0, 5, true, 14, 255},
      {kStep, 5, 0, 0, true, 14, 255},
      {kStable, -3, 0, 5, true, 14, 255},
      {kCount, 4, 3, 5, false, 36, 255},
  };
  FIFO_RECORD records[3];
  for (const Case& c : cases) {
    t.m_simTaskState = 255;
    t.m_simActive = 0;
    FIFO_RECORD* array = c.withRecords ? records : nullptr;
    err = 0;
    bool ok = false;
    if (c.form == kCount) ok = t.TrackerCapturingOperation(c.mode, array, c.points, c.count, 0.0f, &err);
    if (c.form == kStep) ok = t.TrackerCapturingOperation(c.mode, array, c.points, 2.5f, 0.0f, &err);
    // Dwell 300, tolerance 2.0 and speed limit 4.0 are fixed here; only the sample count varies.
    if (c.form == kStable) ok = t.TrackerCapturingOperation(c.mode, array, c.points, 300l, 2.0f, 4.0f, c.count, &err);
    const std::string label = std::to_string(c.form) + " mode " + std::to_string(c.mode) + " count " +
                              std::to_string(c.count) + " points " + std::to_string(c.points);
    EXPECT_EQ(ok, c.error == 0) << label;
    EXPECT_EQ(err, c.error) << label;
    EXPECT_EQ(t.m_simTaskState, c.state) << label;
    EXPECT_EQ(t.m_simActive, c.error == 0 ? 1 : 0) << label;
  }
}

// The tolerance 2.0 is stored as 0.2, the dwell and speed limit as given, and the sample count as
// the float m_captureParam. Arming clears an earlier trigger, sets m_captureReadingDone and zeroes
// the count.
TEST_F(ArmingTest, StablePointArmingKeepsItsSettings) {
  FIFO_RECORD records[3];
  t.m_captureTrigger = 1;
  ASSERT_TRUE(t.TrackerCapturingOperation(-3, records, 3ul, 750l, 2.0f, 4.5f, 12ul, &err));
  EXPECT_FLOAT_EQ(t.m_captureTolerance, 0.2f);
  EXPECT_EQ(t.m_captureSpeedLimit, 4.5f);
  EXPECT_EQ(t.m_captureDwell, 750);
  EXPECT_EQ(t.m_captureParam, 12.0f);
  EXPECT_EQ(t.m_capturePoints, 3u);
  EXPECT_NE(t.m_captureFirstFace, nullptr);
  EXPECT_EQ(t.m_captureTrigger, 0) << "an old trigger does not start the new capture";
  EXPECT_TRUE(t.m_captureReadingDone);
  EXPECT_EQ(t.m_captureCount, 0u);
}

}  // namespace
}  // namespace kavtest
