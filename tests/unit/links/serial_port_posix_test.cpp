// The serial output port against a pseudo-terminal (POSIX systems), and the tracker's sending of the
// pending text through it.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "kavtracker/serial_port.h"
#include "links_probe.h"
#include "platform/clock.h"
#include "platform/terminal.h"
#include "pseudo_terminal.h"
#include "support/fake_controller.h"

namespace {

using linkstest::LinksProbe;
using linkstest::PseudoTerminal;

// Each case maps a port name to a device path or refuses it. COMn becomes /dev/ttyS(n-1) in either
// letter case, so "com12" gives /dev/ttyS11, and the "\\.\" prefix is accepted. An absolute /dev
// path passes through unchanged. COM0, a bare COM, trailing characters, other names, relative
// paths and the empty name are all refused.
TEST(TerminalPath, NamesStandForDevices) {
  struct Case {
    const char* name;
    const char* path;  // null: refused
  };
  for (const Case& c :
       {Case{"COM1", "/dev/ttyS0"}, Case{"com12", "/dev/ttyS11"}, Case{"\\\\.\\COM3", "/dev/ttyS2"},
        Case{"/dev/ttyUSB0", "/dev/ttyUSB0"}, Case{"COM0", nullptr}, Case{"COM", nullptr}, Case{"COM1x", nullptr},
        Case{"LPT1", nullptr}, Case{"ttyS0", nullptr}, Case{"../dev/ttyS0", nullptr}, Case{"", nullptr}}) {
    char path[64] = "unchanged";
    const bool mapped = plat::TerminalPath(c.name, path, sizeof path);
    EXPECT_EQ(mapped, c.path != nullptr) << c.name;
    if (c.path) {
      EXPECT_STREQ(path, c.path) << c.name;
    }
  }
  // "/dev/ttyUSB0" needs 13 bytes with its terminator, so a 5-byte buffer must make the mapping
  // fail rather than truncate the path.
  char tiny[5];
  EXPECT_FALSE(plat::TerminalPath("/dev/ttyUSB0", tiny, sizeof tiny)) << "a path that does not fit";
}

class SerialPortTest : public ::testing::Test {
 protected:
  // Every test here needs a working pseudo-terminal; the fatal assertion in SetUp skips the test
  // body when none could be made.
  void SetUp() override { ASSERT_TRUE(pty.ok()); }
  PseudoTerminal pty;
  int err = 0;
};

TEST_F(SerialPortTest, DefaultsGiveNineThousandSixHundredEightNoneOneWithoutFlowControl) {
  // Start from settings far from the defaults (a pseudo-terminal always runs eight bits without
  // parity, so those two cannot differ).
  _DCB other{};
  other.BaudRate = 115200;
  other.ByteSize = 8;
  other.Parity = 0;
  other.StopBits = 2;
  other.fOutX = other.fInX = true;
  other.fOutxCtsFlow = true;
  other.XonChar = 0x11;
  other.XoffChar = 0x13;
  CSComm port;
  // The same object is opened twice: first with the far-off settings, then with defaults and no
  // record. This shows the defaults replace every earlier setting on a port the object already
  // holds.
  ASSERT_TRUE(port.InitPort(pty.name(), false, &other, &err));
  ASSERT_TRUE(port.InitPort(pty.name(), true, nullptr, &err)) << err;

  termios t{};
  ASSERT_TRUE(pty.Settings(&t));
  EXPECT_EQ(cfgetospeed(&t), B9600);
  EXPECT_EQ(t.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
  EXPECT_EQ(t.c_cflag & (PARENB | CSTOPB | CRTSCTS), 0u);
  EXPECT_EQ(t.c_iflag & (IXON | IXOFF), 0u);
  EXPECT_NE(t.c_iflag & INPCK, 0u) << "parity checking on";
  EXPECT_EQ(t.c_oflag & OPOST, 0u) << "binary: the text goes out as it is";
  EXPECT_EQ(t.c_cc[VSTART], 0);
  EXPECT_EQ(t.c_cc[VSTOP], 0);
}

TEST_F(SerialPortTest, TheCallersSettingsPassThroughUnchanged) {
  // A pseudo-terminal always runs eight bits without parity, so those two are not looked at.
  _DCB dcb{};
  dcb.BaudRate = 19200;
  dcb.ByteSize = 8;
  dcb.Parity = 0;
  dcb.StopBits = 2;
  dcb.fParity = false;
  dcb.fOutX = true;
  dcb.fInX = true;
  dcb.XonChar = 0x11;
  dcb.XoffChar = 0x13;
  // The bytewise copy lets the test prove InitPort only reads the caller's record.
  const _DCB before = dcb;
  CSComm port;
  ASSERT_TRUE(port.InitPort(pty.name(), false, &dcb, &err));
  EXPECT_EQ(std::memcmp(&before, &dcb, sizeof dcb), 0) << "the caller's record is not touched";

  termios t{};
  ASSERT_TRUE(pty.Settings(&t));
  EXPECT_EQ(cfgetospeed(&t), B19200);
  // StopBits 2 must give CSTOPB, fParity false must leave INPCK off, fOutX and fInX give IXON and
  // IXOFF, and the XON and XOFF characters land in VSTART and VSTOP.
  EXPECT_NE(t.c_cflag & CSTOPB, 0u);
  EXPECT_EQ(t.c_iflag & INPCK, 0u);
  EXPECT_EQ(t.c_iflag & (IXON | IXOFF), static_cast<tcflag_t>(IXON | IXOFF));
  EXPECT_EQ(t.c_cc[VSTART], 0x11);
  EXPECT_EQ(t.c_cc[VSTOP], 0x13);
}

// Each case expects false with error 49. Open failures are a missing device, /dev/null (not a
// terminal) and an unmapped name. Setup failures on the pseudo-terminal are the nonstandard rate
// 12345, no record with defaults off, seven bits, and parity 2.
TEST_F(SerialPortTest, PortsThatCannotBeOpenedOrSetUpGiveError49) {
  struct Case {
    const char* what;
    std::string name;
    bool defaults;
    std::uint32_t baud;
    std::uint8_t bits = 8;
    std::uint8_t parity = 0;
  };
  for (const Case& c :
       {Case{"no such device", "/dev/no-such-port", true, 9600}, Case{"not a terminal", "/dev/null", true, 9600},
        Case{"not a port name", "LPT1", true, 9600}, Case{"a rate the line cannot run", pty.path(), false, 12345},
        Case{"no settings given", pty.path(), false, 0},
        Case{"seven bits the line does not take", pty.path(), false, 9600, 7, 0},
        Case{"a parity the line does not take", pty.path(), false, 9600, 8, 2}}) {
    _DCB dcb{};
    dcb.BaudRate = c.baud;
    dcb.ByteSize = c.bits;
    dcb.Parity = c.parity;
    CSComm port;
    // Reset so that the 49 checked below can only come from this call.
    err = 0;
    // InitPort takes a mutable char pointer, so the name is copied into a writable string first.
    std::string name = c.name;
    // A case with baud 0 passes no record at all, which covers "no settings given".
    EXPECT_FALSE(port.InitPort(&name[0], c.defaults, c.baud ? &dcb : nullptr, &err)) << c.what;
    EXPECT_EQ(err, 49) << c.what;
  }
}

// Holds the device the way serial tools do, as another program would.
class OutsideHolder {
 public:
  explicit OutsideHolder(const std::string& path) : m_fd(::open(path.c_str(), O_RDWR | O_NOCTTY)) {}
  ~OutsideHolder() {
    if (m_fd >= 0) ::close(m_fd);
  }
  OutsideHolder(const OutsideHolder&) = delete;
  OutsideHolder& operator=(const OutsideHolder&) = delete;
  // The lock is a non-blocking exclusive flock, so it fails at once instead of waiting when
  // another descriptor already holds the device.
  bool Hold() { return m_fd >= 0 && ::flock(m_fd, LOCK_EX | LOCK_NB) == 0; }

 private:
  int m_fd;
};

TEST_F(SerialPortTest, OneWriterAtATimeHoldsThePort) {
  char line[] = "mine\n";
  // Declared outside the inner block so it can try again once `first` has been destroyed.
  CSComm other;
  {
    CSComm first;
    ASSERT_TRUE(first.InitPort(pty.name(), true, nullptr, &err));
    err = 0;
    EXPECT_FALSE(other.InitPort(pty.name(), true, nullptr, &err)) << "a second writer";
    EXPECT_EQ(err, 49);
    {
      // The copy is destroyed at the end of this block, and the checks after it show the hold
      // survives that.
      const CSComm copy(first);
    }  // a copy shares the hold; closing it does not end the hold
    err = 0;
    EXPECT_FALSE(other.InitPort(pty.name(), true, nullptr, &err));
    EXPECT_EQ(err, 49);
    // The test expects this outside flock to fail while `first` holds the port.
    OutsideHolder outside(pty.path());
    EXPECT_FALSE(outside.Hold()) << "nor can another program take it";
    termios t{};
    // Holding the port does not stop a plain open, so reading the line settings still works.
    EXPECT_TRUE(pty.Settings(&t)) << "a reader may still look";
    ASSERT_TRUE(first.WriteABuffer(line, 5, &err));
    EXPECT_EQ(pty.Read(5), "mine\n");
  }
  // The first holder has gone: the port is free.
  ASSERT_TRUE(other.InitPort(pty.name(), true, nullptr, &err)) << err;
  // Refused because `other` now holds the first terminal.
  CSComm third;
  EXPECT_FALSE(third.InitPort(pty.name(), true, nullptr, &err));

  // A port another program holds is refused until it lets go.
  PseudoTerminal held;
  ASSERT_TRUE(held.ok());
  {
    OutsideHolder outside(held.path());
    ASSERT_TRUE(outside.Hold());
    err = 0;
    EXPECT_FALSE(third.InitPort(held.name(), true, nullptr, &err));
    EXPECT_EQ(err, 49);
  }
  // The outside descriptor was closed at the end of the block, which releases its flock, so the
  // open now succeeds.
  EXPECT_TRUE(third.InitPort(held.name(), true, nullptr, &err)) << err;
}

TEST_F(SerialPortTest, WritesEveryByteAsItIs) {
  CSComm port;
  ASSERT_TRUE(port.InitPort(pty.name(), true, nullptr, &err));
  // The text holds CR, LF, a tab and an embedded NUL. Subtracting 1 from sizeof drops only the
  // literal's own terminator, which leaves 11 bytes, NUL included.
  char text[] = "\r\n1\t2\n\0tail";
  ASSERT_TRUE(port.WriteABuffer(text, sizeof text - 1, &err));
  EXPECT_EQ(pty.Read(sizeof text - 1), std::string(text, sizeof text - 1));
  // No extra bytes, such as a CR added before an LF, may follow.
  EXPECT_TRUE(pty.Quiet());
}

TEST_F(SerialPortTest, CopiesOwnTheirHandles) {
  char text[] = "copy";
  {
    CSComm original;
    ASSERT_TRUE(original.InitPort(pty.name(), true, nullptr, &err));
    CSComm assigned;
    assigned = original;
    const CSComm constructed(original);
    ASSERT_TRUE(assigned.WriteABuffer(text, 4, &err));
  }  // three handles closed, none twice
  EXPECT_EQ(pty.Read(4), "copy");
}

// The tracker's output port and its pending text.
class SerialOutputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The tracker runs on a manual clock; TearDown restores the real clock so later tests are not
    // affected.
    plat::Clock::Instance().SetManual(1000);
    ASSERT_TRUE(pty.ok());
  }
  void TearDown() override { plat::Clock::Instance().SetReal(); }
  // Copies the text into the send buffer (the text must fit) and points the send position at its
  // start.
  void Pending(const char* text) {
    std::strcpy(t.m_sendBuf, text);
    t.m_pSendPos = t.m_sendBuf;
  }
  kavtest::ScopedFakeFactory factory;
  LinksProbe t;
  PseudoTerminal pty;
  int err = 0;
};

TEST_F(SerialOutputTest, TwoTrackersCannotShareAnOutputPort) {
  ASSERT_TRUE(t.InitPort(pty.name(), true, nullptr, &err));
  LinksProbe second;
  err = 0;
  EXPECT_FALSE(second.InitPort(pty.name(), true, nullptr, &err));
  EXPECT_EQ(err, 49);
  // The refused tracker keeps its open flag at 0, so its send below fails and only "ours" reaches
  // the terminal.
  EXPECT_EQ(second.m_serialOutOpen, 0);
  std::strcpy(second.m_sendBuf, "theirs");
  second.m_pSendPos = second.m_sendBuf;
  EXPECT_FALSE(second.TrackerSendLatchedData(&err));
  Pending("ours");
  EXPECT_TRUE(t.TrackerSendLatchedData(&err));
  EXPECT_EQ(pty.Read(4), "ours");
  EXPECT_TRUE(pty.Quiet()) << "nothing of the other tracker";
}

TEST_F(SerialOutputTest, SendsThePendingTextOnceOpen) {
  ASSERT_TRUE(t.InitPort(pty.name(), true, nullptr, &err));
  EXPECT_EQ(t.m_serialOutOpen, 1);
  Pending("\r\n12\t    1.0000\t");
  EXPECT_TRUE(t.TrackerSendLatchedData(&err));
  // 16 bytes: CR and LF, "12", a tab, four spaces, "1.0000" and a final tab.
  EXPECT_EQ(pty.Read(16), "\r\n12\t    1.0000\t");
  // After the send, the position is back at the buffer start, ready for the next text.
  EXPECT_EQ(t.m_pSendPos, t.m_sendBuf);

  // An empty pending text writes nothing and succeeds.
  Pending("");
  EXPECT_TRUE(t.TrackerSendLatchedData(&err));
  EXPECT_TRUE(pty.Quiet());
}

TEST_F(SerialOutputTest, APendingTextWithoutTerminatorStopsAtTheEndOfTheBuffer) {
  ASSERT_TRUE(t.InitPort(pty.name(), true, nullptr, &err));
  std::memset(t.m_sendBuf, 'a', sizeof t.m_sendBuf);
  // The buffer holds no terminator, and sending starts 3 bytes before its end, so exactly those 3
  // bytes may go out.
  t.m_pSendPos = t.m_sendBuf + sizeof t.m_sendBuf - 3;
  EXPECT_TRUE(t.TrackerSendLatchedData(&err));
  EXPECT_EQ(pty.Read(3), "aaa");
  EXPECT_TRUE(pty.Quiet());
}

}  // namespace
