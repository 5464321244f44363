// The step machine that the incremental jogs share: start checks, the completion-flag rule, stop
// requests, waiting and the in-position check with its success counts, spacing and time limit.

#include "unit/motion/jog_fixture.h"

namespace {

using kavtest::JogTest;

TEST_F(JogTest, JogWithoutWaitingCompletesRightAfterTheCommand) {
  const JogCall jog = Extended(true, false, 30.0f, 5.0f);
  for (int step = 1; step <= 4; ++step) {
    ASSERT_TRUE(Call(jog));
    EXPECT_EQ(err, 0);
    EXPECT_FALSE(done);
    EXPECT_EQ(Step(), step);
  }
  EXPECT_EQ(fake->Log().Count("TckServo"), 1) << "live status 2 is not servo mode";
  EXPECT_EQ(Moves(), 1);
  EXPECT_TRUE(Call(jog));
  EXPECT_TRUE(done);
  EXPECT_EQ(Step(), 0);
  EXPECT_EQ(Moves(), 1);
}

TEST_F(JogTest, ServoModeIsRequestedOnlyWhenNotAlreadyInIt) {
  t.m_rtLive.status = 1;
  const JogCall jog = Extended(true, false, 30.0f, 5.0f);
  while (!done) ASSERT_TRUE(Call(jog));
  EXPECT_EQ(fake->Log().Count("TckServo"), 0);
  EXPECT_EQ(Moves(), 1);
}

TEST_F(JogTest, StartChecksFailTheFirstStep) {
  const struct {
    const char* name;
    bool doneIn;
    std::uint8_t state;
    bool controller;
    bool params;
    int error;
  } cases[] = {
      {"completion flag left true", true, 1, true, true, 27}, {"flag true outranks not ready", true, 0, true, true, 27},
      {"not initialised", false, 0, true, true, 5},           {"failed state", false, 2, true, true, 5},
      {"controller detached", false, 1, false, true, 5},      {"no parameter record", false, 1, true, false, 6},
  };
  float* params = t.m_pParams;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    t.m_systemState = c.state;
    t.m_pTracker = c.controller ? fake : nullptr;
    t.m_pParams = c.params ? params : nullptr;
    done = c.doneIn;
    err = -1;
    EXPECT_FALSE(Call(Extended(true, true, 30.0f, 5.0f)));
    EXPECT_EQ(err, c.error);
    EXPECT_TRUE(done);
    EXPECT_EQ(Step(), 0);
  }
  t.m_pParams = params;
  t.m_pTracker = fake;
  EXPECT_EQ(Moves() + fake->Log().Count("TckServo"), 0);

  // A later run starts cleanly and clears the error number.
  t.m_systemState = 1;
  done = false;
  EXPECT_TRUE(Call(Extended(true, true, 30.0f, 5.0f)));
  EXPECT_EQ(err, 0);
  EXPECT_EQ(Step(), 1);
}

TEST_F(JogTest, JogExRefusesRelativeTargets) {
  EXPECT_FALSE(Call(JogEx(false, false, 1.0f, 1.0f)));
  EXPECT_EQ(err, 5);
  EXPECT_TRUE(done);
  EXPECT_FALSE(Call(JogEx(false, false, 1.0f, 1.0f)));
  EXPECT_EQ(err, 27) << "the completion flag is still true";
}

TEST_F(JogTest, MissingRecordOrFlagIsAnArgumentError) {
  EXPECT_FALSE(t.TrackerJoggingMotion(&done, false, static_cast<TARGET_EXTENDED*>(nullptr), &err));
  EXPECT_EQ(err, 36);
  EXPECT_TRUE(done);
  TARGET_EXTENDED record = {true, false, 0.0f, 0.0f};
  EXPECT_FALSE(t.TrackerJoggingMotion(nullptr, false, &record, &err));
  EXPECT_EQ(err, 36);
  EXPECT_FALSE(t.TrackerJoggingMotion(static_cast<TARGET*>(nullptr), &err));
  EXPECT_EQ(err, 36);
}

// A stop request ends the run at the end of the call, whatever the step; the step itself still runs
// (a stop at step 3 still commands the move: stopping never halts the gimbal).
TEST_F(JogTest, StopRequestEndsTheRunAtEveryStep) {
  for (int step = 0; step <= 7; ++step) {
    SCOPED_TRACE(testing::Message() << "stop at step " << step);
    fake->Log().Clear();
    done = false;
    Live(1000, 5.0, 30.0);
    const JogCall jog = Extended(true, true, 30.0f, 5.0f);
    RunTo(jog, step);
    if (step >= 5) Advance(11);
    EXPECT_TRUE(Call(jog, true));
    EXPECT_EQ(err, 0);
    EXPECT_TRUE(done);
    EXPECT_EQ(Step(), 0);
    EXPECT_EQ(Moves(), step >= 3 ? 1 : 0);

    // The next run starts again at step 0.
    done = false;
    EXPECT_TRUE(Call(jog));
    EXPECT_EQ(Step(), 1);
    t.m_busy[kStepByte] = 0;
  }
}

TEST_F(JogTest, SettlingNeedsFourPassesTenMillisecondsApart) {
  Live(1000, 0.0, 0.0);
  const JogCall jog = Extended(true, true, 30.0f, 5.0f);
  RunTo(jog, 5);
  Advance(10);
  Call(jog);
  EXPECT_EQ(Step(), 5) << "the move gets more than 10 ms to begin";
  Advance(1);
  Call(jog);
  ASSERT_EQ(Step(), 6);

  Live(1009, 5.0, 30.0);  // on target, but only 9 ms after the stamp taken at step 0
  Call(jog);
  EXPECT_EQ(t.m_settleCount, 0);
  for (std::uint32_t pass = 1; pass <= 3; ++pass) {
    Live(1000 + 10 * pass, 5.0, 30.0);
    Call(jog);
    EXPECT_EQ(t.m_settleCount, static_cast<int>(pass));
    Call(jog);  // the same sample again does not count
    EXPECT_EQ(t.m_settleCount, static_cast<int>(pass));
  }
  Live(1040, 5.0, 30.0);
  Call(jog);
  ASSERT_EQ(Step(), 7) << "fourth pass";
  EXPECT_FALSE(done);
  Advance(10);
  Call(jog);
  EXPECT_FALSE(done);
  Advance(1);
  EXPECT_TRUE(Call(jog));
  EXPECT_TRUE(done);
  EXPECT_EQ(err, 0);
  EXPECT_EQ(Step(), 0);
}

TEST_F(JogTest, DeviationEqualToTheToleranceFails) {
  t.m_elTolerance = 0.25;
  t.m_azTolerance = 0.5;
  Live(0, 0.0, 0.0);
  const JogCall jog = Extended(true, true, 30.0f, 5.0f);
  RunTo(jog, 5);
  Advance(11);
  Call(jog);
  ASSERT_EQ(Step(), 6);
  const struct {
    double el, az;
    bool passes;
  } cases[] = {{5.25, 30.0, false}, {4.75, 30.0, false},     {5.0, 30.5, false},
               {5.0, 29.5, false},  {5.2499, 30.4999, true}, {4.7501, 29.5001, true}};
  std::uint32_t time = 0;
  int passes = 0;
  for (const auto& c : cases) {
    Live(time += 10, c.el, c.az);
    Call(jog);
    passes += c.passes ? 1 : 0;
    EXPECT_EQ(t.m_settleCount, passes) << c.el << " / " << c.az;
  }
}

TEST_F(JogTest, GimbalThatNeverSettlesCompletesAfterTenSecondsWithoutError) {
  for (bool jogEx : {false, true}) {
    SCOPED_TRACE(jogEx ? "TrackerJogEx" : "TARGET_EXTENDED");
    done = false;
    Live(0, 0.0, 0.0);
    const JogCall jog = jogEx ? JogEx(true, true, 30.0f, 5.0f) : Extended(true, true, 30.0f, 5.0f);
    RunTo(jog, 5);
    Advance(11);
    Call(jog);
    ASSERT_EQ(Step(), 6);
    std::uint32_t time = 0;
    for (int ms = 0; ms < 10000; ms += 500) {
      Live(time += 10, 1.0, 1.0);
      ASSERT_TRUE(Call(jog));
      ASSERT_EQ(Step(), 6);
      Advance(500);
    }
    Call(jog);
    EXPECT_EQ(Step(), 6) << "exactly at the limit";
    Advance(1);
    EXPECT_TRUE(Call(jog));
    EXPECT_EQ(Step(), 7);
    Advance(11);
    EXPECT_TRUE(Call(jog));
    EXPECT_TRUE(done);
    EXPECT_EQ(err, 0);
  }
}

// The 32-bit process clock turns negative as a signed value after 24.8 days and wraps after 49.7;
// waits across either point last exactly as long as anywhere else.
TEST_F(JogTest, WaitsLastTheSameAcrossTheClockWrap) {
  for (std::uint64_t boundary : {std::uint64_t{1} << 31, std::uint64_t{1} << 32}) {
    SCOPED_TRACE(boundary);
    const std::uint64_t now = plat::Clock::Instance().NowMs() % (std::uint64_t{1} << 32);
    Advance((boundary - 5 - now) % (std::uint64_t{1} << 32));
    done = false;
    Live(0, 0.0, 0.0);
    const JogCall jog = Extended(true, true, 30.0f, 5.0f);
    RunTo(jog, 5);
    Advance(10);
    Call(jog);
    EXPECT_EQ(Step(), 5);
    Advance(1);
    Call(jog);
    ASSERT_EQ(Step(), 6);
    Advance(10000);
    Call(jog);
    EXPECT_EQ(Step(), 6);
    Advance(1);
    Call(jog);
    EXPECT_EQ(Step(), 7) << "the settling limit ends after 10 s";
    t.m_busy[kStepByte] = 0;
  }
}

TEST_F(JogTest, PassesAfterTheTimeLimitDoNotCount) {
  Live(0, 0.0, 0.0);
  const JogCall jog = Extended(true, true, 30.0f, 5.0f);
  RunTo(jog, 5);
  Advance(11);
  Call(jog);
  Advance(10000);  // exactly at the limit: in position, but no longer in time
  Live(10, 5.0, 30.0);
  Call(jog);
  EXPECT_EQ(t.m_settleCount, 0);
  EXPECT_EQ(Step(), 6);
}

// The four-axis and point jogs want six passes 1 ms apart, restart the spacing after a miss, and
// wait without a time limit.
TEST_F(JogTest, FourAxisAndPointJogsNeedSixPassesAndWaitWithoutLimit) {
  const struct {
    const char* name;
    JogCall jog;
    double el, az;  // where the target lies relative to home
  } cases[] = {
      {"TARGET_EX", Ex(true, true, 30.0f, 5.0f, 1.0f, 2.0f), 5.0, 30.0},
      {"TARGET_Cartesian", Cartesian(true, -1000.0f, 0.0f, 0.0f), 0.0, 90.0},
      {"TARGET_Polar", Polar(true, -45.0f, 20.0f, 2000.0f), 20.0, -45.0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    done = false;
    Live(500, 0.0, 0.0);
    RunTo(c.jog, 5);
    Advance(11);
    Live(600, 0.0, 0.0);
    Call(c.jog);
    ASSERT_EQ(Step(), 6);
    EXPECT_EQ(t.m_stepStamp, 600) << "step 5 stamps the sample time";

    Advance(60000);  // far beyond any time limit: still waiting
    Live(600, c.el, c.az);
    Call(c.jog);
    EXPECT_EQ(t.m_settleCount, 0) << "needs a newer sample";
    std::uint32_t time = 600;
    for (int pass = 1; pass <= 3; ++pass) {
      Live(++time, c.el, c.az);
      Call(c.jog);
      EXPECT_EQ(t.m_settleCount, pass);
    }
    Live(time + 5, c.el + 1.0, c.az);  // a miss keeps the count and restamps
    Call(c.jog);
    EXPECT_EQ(t.m_settleCount, 3);
    EXPECT_EQ(t.m_stepStamp, static_cast<std::int32_t>(time + 5));
    time += 5;
    Live(time, c.el, c.az);
    Call(c.jog);
    EXPECT_EQ(t.m_settleCount, 3) << "same sample as the miss";
    for (int pass = 4; pass <= 5; ++pass) {
      Live(++time, c.el, c.az);
      Call(c.jog);
      EXPECT_EQ(t.m_settleCount, pass);
    }
    EXPECT_EQ(Step(), 6);
    Live(++time, c.el, c.az);
    Call(c.jog);
    EXPECT_EQ(Step(), 7) << "sixth pass";
    Advance(11);
    EXPECT_TRUE(Call(c.jog));
    EXPECT_TRUE(done);
  }
}

TEST_F(JogTest, RelativeJogWaitsForTheCurrentPositionPlusTheOffset) {
  Live(0, 3.0, -40.0);
  const JogCall jog = Extended(false, true, -1.0f, 2.0f);
  RunTo(jog, 4);
  EXPECT_DOUBLE_EQ(t.m_jogWaitTarget[0], 5.0);
  EXPECT_DOUBLE_EQ(t.m_jogWaitTarget[1], -41.0);
}

TEST_F(JogTest, AllIncrementalJogsShareOneStepByte) {
  Live(0, 0.0, 0.0);
  const JogCall first = Extended(true, false, 30.0f, 5.0f);
  RunTo(first, 2);
  // Another form called now continues the same run at step 2 instead of starting its own.
  const JogCall other = Ex(true, false, 1.0f, 1.0f, 0.0f, 0.0f);
  ASSERT_TRUE(Call(other));
  EXPECT_EQ(Step(), 3);
}

}  // namespace
