// The latched sample on the serial output port, read from a pseudo-terminal (POSIX systems).

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "integration/links/tracking_fixture.h"
#include "unit/links/pseudo_terminal.h"

namespace {

using SerialOutputTest = linksit::TrackingFixture;

TEST_F(SerialOutputTest, ALatchedSampleGoesOutAsATextLine) {
  StartTracking();
  linkstest::PseudoTerminal pty;
  ASSERT_TRUE(pty.ok());
  int err = 0;
  ASSERT_TRUE(tracker->InitPort(pty.name(), true, nullptr, &err)) << err;

  // The trigger is asserted to report nonzero, which the test relies on to have a latched sample
  // ready for the read that follows.
  ASSERT_NE(static_cast<SIXDTRACKER*>(tracker->GetTck())->ProbeTrigger(), 0);
  LATCHED_DATA latched{};
  ASSERT_TRUE(tracker->TrackerGetLatchedData(&latched));
  const kav::sim::TruthSnapshot truth = sim->Truth();
  EXPECT_LT(tracker_it::Distance(truth.targetPosition, latched.x, latched.y, latched.z), 0.05);
  EXPECT_NEAR(latched.distance, truth.trueDistance, 0.05);
  EXPECT_FALSE(tracker->TrackerGetLatchedData(&latched)) << "each latched sample is handed out once";

  ASSERT_TRUE(tracker->TrackerSendLatchedData(&err));
  // The line: its line break, then five fields each ended by a tab.
  std::string line = pty.Read(2);
  ASSERT_EQ(line, "\r\n");
  // Reads one character at a time until the fifth tab; the 200-character cap ends the loop if tabs
  // never come, and an empty read fails at once instead of spinning.
  for (int tabs = 0; tabs < 5 && line.size() < 200;) {
    const std::string next = pty.Read(1);
    ASSERT_FALSE(next.empty()) << line;
    line += next;
    if (next == "\t") ++tabs;
  }
  unsigned stamp = 0;
  double x = 0, y = 0, z = 0;
  char status[16] = {};
  // The width 15 keeps the status field within the 16-byte buffer with room for its terminator; a
  // count of 5 means every field parsed.
  ASSERT_EQ(std::sscanf(line.c_str(), "\r\n%u\t%lf\t%lf\t%lf\t%15s", &stamp, &x, &y, &z, status), 5) << line;
  EXPECT_EQ(stamp, latched.timeStamp);
  EXPECT_NEAR(x, latched.x, 1e-4);
  EXPECT_NEAR(y, latched.y, 1e-4);
  EXPECT_NEAR(z, latched.z, 1e-4);
  EXPECT_STREQ(status, "0x00000000") << "interferometer valid";
  // Anything still readable after the fifth tab would mean extra output beyond the single line.
  EXPECT_TRUE(pty.Quiet()) << "one line, ending with its tab";
}

}  // namespace
