// Operating modes and the status lamp request.

#include "unit/homing/acquisition_fixture.h"

namespace {

using kavtest::AcquisitionTest;

// Modes 0, 1, 2, 5 and 7 each send exactly one command, return true and leave err at -1. Mode 3 is
// refused with error 12. Every other value shown, including -1 and 8, is refused with error 13. A
// refused mode sends nothing.
TEST_F(AcquisitionTest, ChangingModeCommandsOnlyTheSettableModes) {
  const struct {
    int mode;
    const char* command;  // null: nothing may be sent
    int error;            // expected error number; -1 = left alone
  } cases[] = {
      {0, "TckIdle", -1},      {1, "TckServo", -1}, {2, "TckTrack", -1}, {3, nullptr, 12},  {5, "TckIdxSearch", -1},
      {7, "TckTgtSearch", -1}, {4, nullptr, 13},    {6, nullptr, 13},    {-1, nullptr, 13}, {8, nullptr, 13},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode);
    // The log is cleared for each case, so Sent shows only this case's call.
    fake->Log().Clear();
    err = -1;
    EXPECT_EQ(t.TrackerChangingMode(c.mode, &err), c.command != nullptr);
    EXPECT_EQ(err, c.error);
    const std::vector<std::string> sent = Sent();
    if (c.command) {
      ASSERT_EQ(sent.size(), 1u);
      EXPECT_EQ(sent[0], c.command);
    } else {
      EXPECT_TRUE(sent.empty());
    }
  }
}

// Even when the fake answers 0 to TckServo, the mode change reports success and does not touch
// err.
TEST_F(AcquisitionTest, ChangingModeIgnoresTheControllersAnswer) {
  fake->Log().SetResult("TckServo", 0);
  err = -1;
  EXPECT_TRUE(t.TrackerChangingMode(1, &err));
  EXPECT_EQ(err, -1);
}

// A request of 1 while status 1 is shown sends setStatus(3) once, then holds status 3 and state 0.
// A second request sends nothing because 3 is already shown, and sets state to 1. A request of 0
// sends nothing and leaves status 1.
TEST_F(AcquisitionTest, LedRequestSendsTheMeasuringStatusOnce) {
  t.m_ledStatus = 1;
  t.m_ledState = 1;
  t.SetLEDState(1);
  EXPECT_EQ(Count("setStatus"), 1);
  EXPECT_EQ(Last("setStatus"), std::vector<double>{3.0});
  EXPECT_EQ(t.m_ledStatus, 3);
  EXPECT_EQ(t.m_ledState, 0);

  t.SetLEDState(1);
  EXPECT_EQ(Count("setStatus"), 1) << "status 3 is already shown";
  EXPECT_EQ(t.m_ledState, 1);

  t.m_ledStatus = 1;
  t.m_ledState = 0;
  t.SetLEDState(0);
  EXPECT_EQ(Count("setStatus"), 1);
  EXPECT_EQ(t.m_ledState, 1);
  EXPECT_EQ(t.m_ledStatus, 1);
}

TEST_F(AcquisitionTest, ThermalStatusReportsTheKeptState) {
  for (int state : {0, 3}) {
    t.m_thermalState = state;
    EXPECT_EQ(t.GetThermalStatus(), state);
  }
}

}  // namespace
