// The COM-port backend against a linked pair of ports: what one port writes, the other reads. The
// test run under Wine links COM8 and COM9 to the two ends of a pseudo-terminal pair
// (scripts/windows.sh); on a machine without such a pair the cases skip.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "kavtracker/serial_port.h"
#include "platform/terminal.h"

#include <windows.h>

namespace {

constexpr const char* kWriterPort = "COM8";
constexpr const char* kReaderPath = "\\\\.\\COM9";

// The other end of the pair, read with a time limit.
class PairEnd {
 public:
  PairEnd() : m_port(CreateFileA(kReaderPath, GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr)) {
    if (!ok()) return;
    COMMTIMEOUTS timeouts{};
    timeouts.ReadTotalTimeoutConstant = 5000;
    SetCommTimeouts(m_port, &timeouts);
  }
  ~PairEnd() {
    if (ok()) CloseHandle(m_port);
  }
  PairEnd(const PairEnd&) = delete;
  PairEnd& operator=(const PairEnd&) = delete;
  bool ok() const { return m_port != INVALID_HANDLE_VALUE; }
  // Up to `count` bytes, as many as arrive within the limit.
  std::string Read(std::size_t count) {
    std::string text;
    char buffer[64];
    while (text.size() < count) {
      DWORD got = 0;
      const std::size_t left = count - text.size();
      const DWORD want = static_cast<DWORD>(left < sizeof buffer ? left : sizeof buffer);
      if (!ReadFile(m_port, buffer, want, &got, nullptr) || got == 0) break;
      text.append(buffer, got);
    }
    return text;
  }

 private:
  HANDLE m_port;
};

// Wine gives a device to every open that asks; Windows itself refuses a second open of a port opened
// without sharing.
bool UnderWine() {
  const HMODULE ntdll = GetModuleHandleA("ntdll.dll");
  return ntdll && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

class ComPortTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!reader.ok()) GTEST_SKIP() << "no linked COM8/COM9 pair on this machine";
  }
  PairEnd reader;
};

TEST_F(ComPortTest, TheLayerSetsTheLineAndWritesEveryByte) {
  const plat::TerminalHandle port = plat::OpenTerminal(kWriterPort);
  ASSERT_NE(port, plat::kNoTerminal);
  if (!UnderWine()) {
    EXPECT_EQ(plat::OpenTerminal(kWriterPort), plat::kNoTerminal) << "a port has one user at a time";
  }

  plat::SerialSettings settings;
  settings.baudRate = 19200;
  ASSERT_TRUE(plat::SetTerminalSettings(port, settings));
  plat::SerialSettings back;
  back.baudRate = 0;
  ASSERT_TRUE(plat::GetTerminalSettings(port, &back));
  EXPECT_EQ(back.baudRate, 19200u);
  EXPECT_EQ(back.byteSize, 8);
  EXPECT_EQ(back.parity, 0);
  EXPECT_TRUE(plat::RaiseDtr(port)) << GetLastError();

  const char text[] = "1234\t5.0000\r\n";
  ASSERT_TRUE(plat::WriteTerminal(port, text, sizeof text - 1));
  EXPECT_EQ(reader.Read(sizeof text - 1), std::string(text));

  plat::CloseTerminal(port);
  const plat::TerminalHandle again = plat::OpenTerminal(kWriterPort);
  EXPECT_NE(again, plat::kNoTerminal) << "free again once closed";
  plat::CloseTerminal(again);
}

TEST_F(ComPortTest, TheTrackersSerialPortWritesThroughIt) {
  CSComm port;
  char name[] = "COM8";
  int err = 0;
  ASSERT_TRUE(port.InitPort(name, true, nullptr, &err)) << err;
  char line[] = "\r\n12\t    1.0000\t";
  ASSERT_TRUE(port.WriteABuffer(line, sizeof line - 1, &err)) << err;
  EXPECT_EQ(reader.Read(sizeof line - 1), std::string(line));
}

}  // namespace
