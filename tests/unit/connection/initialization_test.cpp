// Initialisation step by step and blocking, the port and rate scans, and closing, against the
// scripted controller with the manual clock. The parameter load is replaced by a programmable one.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/event.h"
#include "platform/lock.h"
#include "platform/thread.h"
#include "kavtracker/tracker2.h"
#include "support/fake_controller.h"

namespace {

using kavtest::FakeController;

// A tracker whose parameter load succeeds or fails as the test says.
class InitProbe : public CTracker2 {
 public:
  using CTracker2::m_baudIndex;
  using CTracker2::m_busy;
  using CTracker2::m_commandMask;
  using CTracker2::m_deviceName;
  using CTracker2::m_gimbalSwitch;
  using CTracker2::m_hRealtimeThread;
  using CTracker2::m_pParams;
  using CTracker2::m_portIndex;
  using CTracker2::m_pTracker;
  using CTracker2::m_serialText;
  using CTracker2::m_systemState;
  using CTracker2::m_trackerSN;

  // Any nonzero value is written to the caller's error out-parameter and the load reports failure,
  // so a test can pick which table error the run ends with.
  int loadError = 0;  // 0: the load succeeds
  // Counts every call to the override, whether it succeeds or fails; the port-scan test uses it to
  // see that only one controller was tried.
  int loads = 0;

 protected:
  // Replaces the parameter-file load, so no file is read; the path argument is ignored and only
  // loadError decides the outcome.
  bool TrackerParametersSetup(char* /*base*/, int* err) override {
    ++loads;
    if (loadError) {
      *err = loadError;
      return false;
    }
    // Allocates a zeroed 125-float record only when none exists, so a second successful load keeps
    // the values already there.
    if (!m_pParams) m_pParams = new float[125]();
    return true;
  }
};

// Depends on the fixture's factory having made the tracker's controller as a FakeController;
// without it the cast would point at the wrong type.
FakeController* Fake(InitProbe& t) { return static_cast<FakeController*>(t.m_pTracker); }

class InitializationTest : public ::testing::Test {
 protected:
  // With a manual clock that starts at 0, time moves only through Advance, so any waits inside the
  // step-wise run give the same result every time.
  void SetUp() override { plat::Clock::Instance().SetManual(0); }
  // Puts the clock back to real time so later suites do not inherit the frozen clock.
  void TearDown() override { plat::Clock::Instance().SetReal(); }

  // Calls a step-wise form until its completion flag turns true; returns the last result.
  template <typename Call>
  bool RunSteps(Call call, bool* done, int limit = 200) {
    // If the limit is 0 nothing is called and the result stays true, with the flag left false.
    bool ok = true;
    *done = false;
    // Stops at the first call that sets the completion flag, or after limit calls; callers check
    // the flag as well, because hitting the limit still returns the last call's result.
    for (int i = 0; i < limit && !*done; ++i) ok = call();
    return ok;
  }

  // A fixture member is built before the test body, so every InitProbe made in a test gets a fake
  // controller from it.
  kavtest::ScopedFakeFactory factory;
};

TEST_F(InitializationTest, StepWiseCoreWithGimbalSwitchReachesReadyWithoutIndexSearch) {
  InitProbe t;
  // With the gimbal switch on, the run skips the encoder index search (counted as zero below) and
  // reaches the ready state directly.
  t.GimbalSW(true);
  bool done = false;
  int err = -1;
  // The parameter arguments are char*, so a writable array is needed; the probe never reads its
  // contents.
  char prm[] = "base";
  std::vector<std::string> steps;
  // Arguments in order: completion flag, stop request, port name, rate, two parameter paths, error
  // out-parameter.
  bool ok = RunSteps([&] { return t.TrackerInitialization(&done, false, "COM3", 19200, prm, prm, &err); }, &done);
  EXPECT_TRUE(ok);
  EXPECT_EQ(err, 0);
  // State 1 is the ready state, and err 0 matches row 0 of the error table.
  EXPECT_EQ(t.m_systemState, 1);
  EXPECT_EQ(t.m_busy[0], 0);
  FakeController* f = Fake(t);
  EXPECT_EQ(f->lastPortName, "COM3");
  // The caller's rate reaches the port setup unchanged, with 8 data bits.
  EXPECT_EQ(f->lastPort.rate, 19200ul);
  EXPECT_EQ(f->lastPort.dataBits, 8);
  // Object binding receives a single argument, 2000.
  EXPECT_EQ(f->Log().LastArgs("TckObjectBind"), std::vector<double>{2000});
  EXPECT_EQ(f->Log().Count("TckIdxSearch"), 0);
  EXPECT_EQ(f->Log().Count("StartRTDataTransmission"), 1);
  EXPECT_EQ(t.loads, 1);
  char port[8];
  unsigned long rate = 0;
  // LastGoodConfig returns the port and rate of the successful run; the 8-byte buffer holds "COM3"
  // and its terminator.
  ASSERT_TRUE(t.LastGoodConfig(port, &rate));
  EXPECT_STREQ(port, "COM3");
  EXPECT_EQ(rate, 19200ul);
  // ADM detection ran at the end (the fake reports firmware 4.220: an ADM tracker).
  EXPECT_EQ(f->Log().Count("SetADMFlag"), 1);
  // On an ADM tracker, ADM detection also turns on bit 0 of the command mask.
  EXPECT_EQ(t.m_commandMask, 1u);
  int closeErr = 0;
  EXPECT_TRUE(t.TrackerClosingOperation(&closeErr));
}

TEST_F(InitializationTest, StepWiseCoreErrors) {
  struct Case {
    const char* refuse;  // controller operation that returns 0
    int error;
    std::uint8_t state;
  } cases[] = {
      {"Init", 2, 2}, {"Ping", 2, 0}, {"TckDisable", 2, 2}, {"StartRTDataTransmission", 26, 3},
  };
  // A refused Init or TckDisable ends with error 2 in state 2, a refused Ping falls back to state
  // 0, and a stream start refused after identification gives error 26 in state 3.
  for (const Case& c : cases) {
    InitProbe t;
    // Each pass builds a new InitProbe, and with it a new fake, so the refusal applies only to
    // this case.
    Fake(t)->Log().SetResult(c.refuse, 0);
    bool done = false;
    int err = 0;
    char prm[] = "";
    const bool ok = RunSteps([&] { return t.TrackerInitialization(&done, false, "COM1", 115200, prm, prm, &err); },
                             &done);
    EXPECT_FALSE(ok) << c.refuse;
    // A failed run still sets the completion flag, so RunSteps stops well before its limit.
    EXPECT_TRUE(done);
    EXPECT_EQ(err, c.error) << c.refuse;
    EXPECT_EQ(t.m_systemState, c.state) << c.refuse;
    EXPECT_EQ(t.m_busy[0], 0);
  }
}

TEST_F(InitializationTest, FailedParameterLoadCachesTheControllerTexts) {
  InitProbe t;
  // Load error 3 is the table row "No Configuration File exists".
  t.loadError = 3;
  FakeController* f = Fake(t);
  f->majorRevision = 4;
  f->minorRevision = 221;
  f->serialNumber = 12345;
  bool done = false;
  int err = 0;
  char prm[] = "nofile";
  EXPECT_FALSE(RunSteps([&] { return t.TrackerInitialization(&done, false, "COM1", 115200, prm, prm, &err); }, &done));
  EXPECT_EQ(err, 3);
  EXPECT_EQ(t.m_systemState, 3);
  // Before the parameters load, the version is cached as plain "major.minor", not as the
  // ready-state "Ver ...[F/W]" text.
  EXPECT_STREQ(t.m_deviceName, "4.221");
  EXPECT_STREQ(t.m_serialText, "12345");
  char text[64];
  t.getControlVersion(text);
  EXPECT_STREQ(text, "4.221");
  t.getSerialNumber(text);
  EXPECT_STREQ(text, "12345");
  t.getDevNumber(text);
  EXPECT_STREQ(text, "No Information");
  // One Quit call shows the failed run closes the link it opened.
  EXPECT_EQ(f->Log().Count("Quit"), 1);
}

TEST_F(InitializationTest, CompletionFlagAndReadyStateAreRefused) {
  InitProbe t;
  bool done = true;
  int err = 0;
  char prm[] = "";
  // A completion flag that is already true is refused with 27 before any other check.
  EXPECT_FALSE(t.TrackerInitialization(&done, false, "COM1", 115200, prm, prm, &err));
  EXPECT_EQ(err, 27);
  t.m_systemState = 1;
  done = false;
  // A tracker that is already ready is refused with 26, and the flag is set so a step loop ends.
  EXPECT_FALSE(t.TrackerInitialization(&done, false, "COM1", 115200, prm, prm, &err));
  EXPECT_EQ(err, 26);
  EXPECT_TRUE(done);
  // The port scan does not go on from a refusal, and keeps the working controller.
  SIXDTRACKER* before = t.m_pTracker;
  done = false;
  // The form without port and rate is the port scan; when refused, it must neither replace the
  // controller nor advance the port index.
  EXPECT_FALSE(t.TrackerInitialization(&done, false, prm, prm, &err));
  EXPECT_EQ(t.m_pTracker, before);
  EXPECT_EQ(t.m_portIndex, 0);
}

TEST_F(InitializationTest, StopRequestEndsTheRunAtAnyStep) {
  for (int stopAt = 1; stopAt <= 6; ++stopAt) {
    InitProbe t;
    bool done = false;
    int err = 0;
    char prm[] = "";
    // Runs stopAt ordinary steps; the assertion makes sure the stop request arrives while the run
    // is still in progress.
    for (int i = 0; i < stopAt && !done; ++i) t.TrackerInitialization(&done, false, "COM1", 115200, prm, prm, &err);
    ASSERT_FALSE(done);
    // A stop request returns true, not an error, and completes the run.
    EXPECT_TRUE(t.TrackerInitialization(&done, true, "COM1", 115200, prm, prm, &err));
    EXPECT_TRUE(done);
    EXPECT_EQ(t.m_busy[0], 0) << "stopped at call " << stopAt;
    // The link the run opened is released and the object can start again.
    FakeController* f = Fake(t);
    EXPECT_EQ(f->Log().Count("Quit"), 1) << "stopped at call " << stopAt;
    EXPECT_EQ(t.m_systemState, 0) << "stopped at call " << stopAt;
    // The stream is stopped only if it was started, and the servos are idled only if they were
    // enabled, so the cleanup depends on how far the run got.
    EXPECT_EQ(f->Log().Count("StopRTDataTransmission"), stopAt >= 4 ? 1 : 0) << "the stream started at call 4";
    EXPECT_EQ(f->Log().Count("TckIdle"), stopAt >= 6 ? 1 : 0) << "the servos were enabled at call 6";
  }
}

TEST_F(InitializationTest, IndexSearchWaitsThenFailsWith4) {
  InitProbe t;
  FakeController* f = Fake(t);
  f->opmode = kIndexSearchRunning;
  bool done = false;
  int err = 0;
  char prm[] = "";
  // All thirty calls succeed while the fake reports the search as running; the manual clock does
  // not move here.
  for (int i = 0; i < 30; ++i) ASSERT_TRUE(t.TrackerInitialization(&done, false, "COM1", 115200, prm, prm, &err));
  EXPECT_FALSE(done) << "the search is still running";
  EXPECT_EQ(t.m_systemState, 3);
  // Switching the fake to a failed search ends the run on the next call with error 4.
  f->opmode = kIndexSearchFailed;
  EXPECT_FALSE(t.TrackerInitialization(&done, false, "COM1", 115200, prm, prm, &err));
  EXPECT_EQ(err, 4);
  // This failure leaves state 2, while a failed parameter load leaves state 3.
  EXPECT_EQ(t.m_systemState, 2);
  EXPECT_TRUE(done);
}

TEST_F(InitializationTest, StartMoveEndsWithinTenSecondsEvenIfTheGimbalNeverSettles) {
  InitProbe t;
  FakeController* f = Fake(t);
  bool done = false;
  int err = 0;
  char prm[] = "";
  int calls = 0;
  const std::uint32_t start = plat::Clock::Instance().TickCount();
  // The cap of 1000 calls at 100 ms each allows 100 s of fake time, well beyond the 10 s bound
  // checked below.
  while (!done && calls < 1000) {
    ASSERT_TRUE(t.TrackerInitialization(&done, false, "COM1", 115200, prm, prm, &err)) << err;
    // Each call moves time forward 100 ms, so elapsed time counts calls: 100 calls give 10000 ms.
    plat::Clock::Instance().Advance(100);
    ++calls;
  }
  EXPECT_TRUE(done);
  EXPECT_EQ(t.m_systemState, 1);
  EXPECT_EQ(f->Log().Count("TckIdxSearch"), 1);
  // The start move: home elevation + the nest's elevation offset, home azimuth.
  EXPECT_EQ(f->Log().Count("TckServoMoveTo"), 1);
  const std::uint32_t elapsed = plat::Clock::Instance().TickCount() - start;
  // The fake never reports the gimbal as settled, so the run waits at least 10 s and finishes
  // before 15 s.
  EXPECT_GE(elapsed, 10000u);
  EXPECT_LT(elapsed, 15000u);
  int closeErr = 0;
  t.TrackerClosingOperation(&closeErr);
}

TEST_F(InitializationTest, TwoRateFormTriesTheSecondRateWithANewController) {
  InitProbe t;
  // The refusal is set on the first controller only; the second rate gets a new fake, which is why
  // the refusal is set again below.
  Fake(t)->Log().SetResult("Init", 0);
  bool done = false;
  int err = 0;
  char prm[] = "";
  // First run at 115200: fails at its first real step; the form asks to be called again.
  EXPECT_TRUE(t.TrackerInitialization(&done, false, "COM2", prm, prm, &err));  // check step
  EXPECT_TRUE(t.TrackerInitialization(&done, false, "COM2", prm, prm, &err));  // Init refused
  EXPECT_FALSE(done);
  // Index 1 selects the second rate, which the recorded attempts show is 19200.
  EXPECT_EQ(t.m_baudIndex, 1);
  // Fake(t) now returns the controller made for the second rate.
  FakeController* second = Fake(t);
  second->Log().SetResult("Init", 0);
  // The refused Init left state 2, as in the error cases above, so the state is set back to 0
  // before the second rate is tried.
  t.m_systemState = 0;
  EXPECT_TRUE(t.TrackerInitialization(&done, false, "COM2", prm, prm, &err));
  EXPECT_FALSE(t.TrackerInitialization(&done, false, "COM2", prm, prm, &err));
  EXPECT_TRUE(done);
  EXPECT_EQ(err, 2);
  using Attempt = std::pair<std::string, unsigned long>;
  // initAttempts is static on FakeController, so it gathers attempts from both controller
  // instances in order.
  EXPECT_EQ(FakeController::initAttempts, (std::vector<Attempt>{{"COM2", 115200}, {"COM2", 19200}}));
  EXPECT_EQ(t.m_baudIndex, 0) << "back to the first rate once the form completes";
}

TEST_F(InitializationTest, EightPortFormMovesOnButStopsAtAnIdentifiedController) {
  InitProbe t;
  t.loadError = 3;
  bool done = false;
  int err = 0;
  char prm[] = "";
  EXPECT_FALSE(RunSteps([&] { return t.TrackerInitialization(&done, false, prm, prm, &err); }, &done));
  EXPECT_EQ(err, 3);
  EXPECT_EQ(t.m_systemState, 3);
  // The load failed after a controller had identified itself, so the scan ends rather than moving
  // on to COM2.
  EXPECT_EQ(t.loads, 1) << "no further ports are tried";
  EXPECT_EQ(t.m_portIndex, 0);
}

TEST_F(InitializationTest, PortScansFindTheAnsweringPortAndRate) {
  // Only COM3 at 19200 answers, so each port is tried at 115200 and then 19200: COM1 ×2, COM2 ×2
  // and COM3 ×2 make the six attempts.
  FakeController::answerPort = "COM3";
  FakeController::answerRate = 19200;
  char prm[] = "";
  {
    InitProbe t;
    t.GimbalSW(true);
    bool done = false;
    int err = 0;
    EXPECT_TRUE(RunSteps([&] { return t.TrackerInitialization(&done, false, prm, prm, &err); }, &done));
    EXPECT_EQ(t.m_systemState, 1);
    char port[8];
    unsigned long rate = 0;
    ASSERT_TRUE(t.LastGoodConfig(port, &rate));
    EXPECT_STREQ(port, "COM3");
    EXPECT_EQ(rate, 19200ul);
    EXPECT_EQ(FakeController::initAttempts.size(), 6u) << "COM1, COM2 and COM3 at both rates";
    // Both scan indexes return to 0 once the scan completes.
    EXPECT_EQ(t.m_portIndex, 0);
    EXPECT_EQ(t.m_baudIndex, 0);
    int closeErr = 0;
    t.TrackerClosingOperation(&closeErr);
  }
  // The static attempt list would otherwise still hold the first scan's six entries.
  FakeController::initAttempts.clear();
  {
    InitProbe t;
    t.GimbalSW(true);
    int err = 0;
    // The three-argument form blocks until the scan finishes and returns its result.
    EXPECT_TRUE(t.TrackerInitialization(prm, prm, &err));
    EXPECT_EQ(t.m_systemState, 1);
    EXPECT_EQ(FakeController::initAttempts.back(), (std::pair<std::string, unsigned long>{"COM3", 19200}));
    int closeErr = 0;
    t.TrackerClosingOperation(&closeErr);
  }
}

TEST_F(InitializationTest, ClosingBeforeInitialisationChangesNothing) {
  InitProbe t;
  int err = 0;
  // In state 0, closing succeeds without a single controller call and leaves the monitoring thread
  // in place.
  EXPECT_TRUE(t.TrackerClosingOperation(&err));
  EXPECT_EQ(Fake(t)->Log().Calls().size(), 0u);
  EXPECT_NE(t.m_hRealtimeThread, nullptr);
}

TEST_F(InitializationTest, ClosingReportsRefusedServoCommands) {
  struct Case {
    const char* refuse;
    int error;
    bool result;
  } cases[] = {{nullptr, 0, true}, {"TckIdle", 7, false}, {"TckDisable", 8, false}, {"Quit", 9, false}};
  for (const Case& c : cases) {
    InitProbe t;
    // The ready state is set directly, without a run, so closing goes through its full sequence.
    t.m_systemState = 1;
    FakeController* f = Fake(t);
    if (c.refuse) f->Log().SetResult(c.refuse, 0);
    int err = 0;
    EXPECT_EQ(t.TrackerClosingOperation(&err), c.result) << (c.refuse ? c.refuse : "none");
    EXPECT_EQ(err, c.error);
    // The thread is ended and its handle cleared even when a servo command is refused.
    EXPECT_EQ(t.m_hRealtimeThread, nullptr) << "the thread is gone";
    EXPECT_EQ(f->Log().Count("StopRTDataTransmission"), 1);
    EXPECT_EQ(f->Log().LastArgs("setStatus"), std::vector<double>{2});
  }
}

TEST_F(InitializationTest, ClosingAPausedStreamTerminatesTheThreadAndFreesTheLock) {
  class Probe : public InitProbe {
   public:
    using CTracker2::m_cs;
  } t;
  t.GimbalSW(true);
  bool done = false;
  int err = 0;
  char prm[] = "";
  ASSERT_TRUE(RunSteps([&] { return t.TrackerInitialization(&done, false, "COM1", 115200, prm, prm, &err); }, &done));
  ASSERT_EQ(t.m_systemState, 1);
  // The wait for the parked thread makes sure closing meets a paused stream rather than a running
  // one.
  t.PauseRtStream();
  auto thread = static_cast<plat::ThreadHandle>(t.m_hRealtimeThread);
  ASSERT_EQ(plat::WaitThreadParked(thread, plat::kInfinite), plat::WaitResult::kSignaled);
  const std::uint64_t start = plat::Clock::Instance().NowMs();
  EXPECT_TRUE(t.TrackerClosingOperation(&err));
  // Because a paused thread never sees the stop event, closing waits at least 2000 ms before
  // ending the thread.
  EXPECT_GE(plat::Clock::Instance().NowMs() - start, 2000u) << "a paused thread never sees the stop event";
  EXPECT_EQ(t.m_hRealtimeThread, nullptr);
  auto* lock = static_cast<plat::RecursiveLock*>(t.m_cs);
  // try_lock must succeed once the thread has been ended; the unlock balances it.
  ASSERT_TRUE(lock->try_lock()) << "the lock is free after the forced termination";
  lock->unlock();
}

TEST_F(InitializationTest, EnvironmentSettingChecks) {
  InitProbe t;
  FakeController* f = Fake(t);
  struct Case {
    float p, t, h;
    bool ok;
  } cases[] = {{0, 0, 50, true},           {800, 45, 100, true},   {580, 5, 1, true},      {800.01f, 20, 50, false},
               {760, 45.01f, 50, false},   {760, 20, 0, false},    {760, 4.9f, 50, false}, {579, 20, 50, false},
               {760, 20, 100.5f, false}};
  for (const Case& c : cases) {
    // Clearing the log makes the count refer to this call only.
    f->Log().Clear();
    int err = 0;
    EXPECT_EQ(t.TrackerSetEnvironment(c.p, c.t, c.h, &err), c.ok) << c.p << " " << c.t << " " << c.h;
    EXPECT_EQ(err, c.ok ? 0 : 31);
    EXPECT_EQ(f->Log().Count("SetEnvironmentVariables"), c.ok ? 1 : 0);
    if (c.ok) {
      // On success, the values reach the controller in the order pressure, temperature, humidity.
      EXPECT_EQ(f->Log().LastArgs("SetEnvironmentVariables"), (std::vector<double>{c.p, c.t, c.h}));
    }
  }
}

TEST_F(InitializationTest, EnvironmentIntervalForm) {
  class Probe : public InitProbe {
   public:
    using CTracker2::m_envInterval;
  } t;
  int err = 0;
  // An interval of 61 is refused and leaves the interval at 0; 30 is stored as 30000.
  EXPECT_FALSE(t.TrackerSetEnvironment(61, 760, 20, 50, &err));
  EXPECT_EQ(err, 31);
  EXPECT_EQ(t.m_envInterval, 0);
  err = 0;
  EXPECT_FALSE(t.TrackerSetEnvironment(30, 760, 20, 0, &err));
  EXPECT_EQ(err, 31);
  EXPECT_EQ(t.m_envInterval, 30000) << "the interval stays set although the humidity fails";
}

TEST_F(InitializationTest, EnvironmentReading) {
  InitProbe t;
  FakeController* f = Fake(t);
  float p = 0, temp = 0, h = 0;
  int err = 0;
  // The fake's sensor vector holds temperature first and pressure second.
  f->sensors = FVECTOR4{{21.5f, 755.0f, 0, 0}};
  EXPECT_TRUE(t.TrackerGetEnvironment(&p, &temp, &h, &err));
  EXPECT_EQ(temp, 21.5f);
  EXPECT_EQ(p, 755.0f);
  // Humidity is not read from the sensors and is reported as -1.
  EXPECT_EQ(h, -1.0f);
  f->sensors = FVECTOR4{{22.0f, 900.0f, 0, 0}};
  EXPECT_FALSE(t.TrackerGetEnvironment(&p, &temp, &h, &err));
  EXPECT_EQ(err, 44);
  EXPECT_EQ(temp, 22.0f) << "the temperature is stored before the pressure is checked";
  EXPECT_EQ(p, 755.0f);
  f->sensors = FVECTOR4{{4.0f, 760.0f, 0, 0}};
  // A temperature of 4 is out of range and is not stored, unlike the in-range 22 that came with a
  // bad pressure.
  EXPECT_FALSE(t.TrackerGetEnvironment(&p, &temp, &h, &err));
  EXPECT_EQ(temp, 22.0f);
}

}  // namespace
