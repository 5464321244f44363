// The serial output port where no device answers: what every system's build must refuse.

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "kavtracker/serial_port.h"
#include "links_probe.h"
#include "platform/clock.h"
#include "support/fake_controller.h"

namespace {

// A port on which InitPort was never called refuses every write with error 50.
TEST(SerialPortWithoutDevice, WritingToAPortNeverOpenedGivesError50) {
  CSComm port;
  char text[] = "x";
  int err = 0;
  EXPECT_FALSE(port.WriteABuffer(text, 1, &err));
  EXPECT_EQ(err, 50);
}

TEST(SerialPortWithoutDevice, NamesOfNoPortGiveError49) {
  // Each name fails to open with 49, and the object is then left in the never-opened state, so a
  // write gives 50.
  for (const char* name : {"/dev/no-such-port", "LPT1", "COM0", "COM", "", "../COM1"}) {
    CSComm port;
    std::string copy = name;
    int err = 0;
    EXPECT_FALSE(port.InitPort(&copy[0], true, nullptr, &err)) << name;
    EXPECT_EQ(err, 49) << name;
    char text[] = "x";
    EXPECT_FALSE(port.WriteABuffer(text, 1, &err)) << name;
    EXPECT_EQ(err, 50) << name;
  }
}

TEST(SerialOutputWithoutDevice, SendingBeforeAPortIsOpenFailsWith49AndStillResetsThePendingText) {
  kavtest::ScopedFakeFactory factory;
  plat::Clock::Instance().SetManual(1000);
  linkstest::LinksProbe t;
  std::strcpy(t.m_sendBuf, "\r\nline\t");
  // The send position is moved off the buffer start so the test can show that even a failed send
  // returns it there.
  t.m_pSendPos = t.m_sendBuf + 2;
  int err = 0;
  EXPECT_FALSE(t.TrackerSendLatchedData(&err));
  EXPECT_EQ(err, 49);
  EXPECT_EQ(t.m_pSendPos, t.m_sendBuf);

  char missing[] = "/dev/no-such-port";
  err = 0;
  EXPECT_FALSE(t.InitPort(missing, true, nullptr, &err));
  EXPECT_EQ(t.m_serialOutOpen, 0);
  err = 0;
  EXPECT_FALSE(t.TrackerSendLatchedData(&err)) << "after a failed open";
  EXPECT_EQ(err, 49);
  // Restored by hand with no fixture; the EXPECT checks above are non-fatal, so this line runs
  // even when they fail.
  plat::Clock::Instance().SetReal();
}

}  // namespace
