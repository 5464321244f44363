/*
 * Tests the process-wide plat::Clock in its three modes: real, scaled by a factor, and manual,
 * where time moves only through Advance or a sleep. The PlatClockTest fixture starts each test in
 * real mode with no tick offset and restores that afterwards. The checks cover NowMs, TickCount,
 * ProcessMs and NowMsPrecise moving together, mode switches never moving time backwards, how
 * scaled mode turns clock spans into real durations and deadlines, refusal of bad factors, the
 * 32-bit tick wrap, and readers on other threads during rapid mode changes.
 */
#include <atomic>
#include <chrono>
#include <cmath>
#include <limits>
#include <thread>
#include <vector>

#include "clock_fixture.h"
#include "platform/wait.h"

namespace plat_test {
namespace {

using Mode = plat::Clock::Mode;

TEST_F(PlatClockTest, ManualTimeMovesOnlyByAdvanceAndSleep) {
  clock().SetManual();
  EXPECT_EQ(clock().mode(), Mode::kManual);
  EXPECT_EQ(clock().Factor(), 0.0);
  const uint64_t start = clock().NowMs();
  const uint32_t ticks = clock().TickCount();
  const uint32_t process = clock().ProcessMs();
  const double precise = clock().NowMsPrecise();

  EXPECT_EQ(clock().NowMs(), start);  // no real time leaks in
  EXPECT_TRUE(clock().Advance(250));
  plat::SleepMs(1234);  // returns at once, having moved the clock
  // 250 ms from Advance plus 1234 ms from the sleep gives 1484, and every reading (NowMs,
  // TickCount, ProcessMs, NowMsPrecise) moved by exactly that amount.
  EXPECT_EQ(clock().NowMs(), start + 1484);
  EXPECT_EQ(plat::TickCount() - ticks, 1484u);
  EXPECT_EQ(plat::ProcessMs() - process, 1484u);
  EXPECT_NEAR(plat::NowMsPrecise() - precise, 1484.0, 1e-6);
}

TEST_F(PlatClockTest, AdvanceIsRefusedOutsideManualMode) {
  const uint64_t before = clock().NowMs();
  // The clock is real here, so Advance must fail; a jump of a million ms would show, since real
  // time cannot pass that much during the test.
  EXPECT_FALSE(clock().Advance(1000000));
  EXPECT_LT(clock().NowMs(), before + 1000000);
}

TEST_F(PlatClockTest, ManualStartNeverMovesTimeBackwards) {
  clock().SetManual();
  const uint64_t now = clock().NowMs();
  // A start ahead of the current reading is taken as given.
  clock().SetManual(now + 5000);
  EXPECT_EQ(clock().NowMs(), now + 5000);
  clock().SetManual(0);  // behind the clock: continues from where it is
  EXPECT_EQ(clock().NowMs(), now + 5000);
}

TEST_F(PlatClockTest, ModeSwitchesKeepTimeContinuousAndMonotonic) {
  uint64_t last = clock().NowMs();
  const auto expectNotBefore = [&last](uint64_t now) {
    EXPECT_GE(now, last);
    last = now;
  };
  ASSERT_TRUE(clock().SetScaled(1000.0));
  const uint64_t beforeSleep = clock().NowMs();
  expectNotBefore(beforeSleep);
  // At factor 1000 the 2000 ms clock sleep lasts about 2 real ms, yet the frozen reading below
  // must still show at least the full 2000 ms.
  plat::SleepMs(2000);  // about 2 real ms: the clock runs fast
  expectNotBefore(clock().NowMs());
  clock().SetManual();
  const uint64_t frozen = clock().NowMs();
  expectNotBefore(frozen);
  EXPECT_GE(frozen, beforeSleep + 2000);
  EXPECT_EQ(clock().NowMs(), frozen);
  clock().SetReal();
  expectNotBefore(clock().NowMs());
  ASSERT_TRUE(clock().SetScaled(0.5));
  expectNotBefore(clock().NowMs());
}

TEST_F(PlatClockTest, ScaledModeConvertsClockTimeToRealTimeByTheFactor) {
  ASSERT_TRUE(clock().SetScaled(10.0));
  EXPECT_EQ(clock().mode(), Mode::kScaled);
  EXPECT_EQ(clock().Factor(), 10.0);
  // Factor 10 divides clock spans by ten: 1000 ms becomes 100 real ms, and 25 ms becomes 2500 µs,
  // so the conversion keeps sub-millisecond precision.
  EXPECT_EQ(clock().ToRealDuration(1000), std::chrono::milliseconds(100));
  EXPECT_EQ(clock().ToRealDuration(25), std::chrono::microseconds(2500));

  const auto before = std::chrono::steady_clock::now();
  const plat::Clock::WaitDeadline deadline = clock().DeadlineFor(1000);
  const auto after = std::chrono::steady_clock::now();
  EXPECT_FALSE(deadline.infinite);
  EXPECT_FALSE(deadline.manual);
  // The deadline is now plus 100 real ms, so it must fall between the two steady_clock readings
  // taken around DeadlineFor, each plus 100 ms.
  EXPECT_GE(deadline.real, before + std::chrono::milliseconds(100));
  EXPECT_LE(deadline.real, after + std::chrono::milliseconds(100));
  EXPECT_TRUE(clock().DeadlineFor(plat::kInfinite).infinite);

  clock().SetReal();
  EXPECT_EQ(clock().ToRealDuration(1000), std::chrono::milliseconds(1000));
  clock().SetManual();
  // In manual mode a timed deadline is flagged manual.
  EXPECT_TRUE(clock().DeadlineFor(1000).manual);
}

TEST_F(PlatClockTest, ScaledSleepMovesClockTimeByAtLeastTheRequestedSpan) {
  ASSERT_TRUE(clock().SetScaled(1000.0));
  const uint64_t before = clock().NowMs();
  plat::SleepMs(3000);  // about 3 real ms
  EXPECT_GE(clock().NowMs() - before, 3000u);
}

TEST_F(PlatClockTest, InvalidScaleFactorsAreRefused) {
  // Zero, negative, NaN and infinite factors are each refused, and the clock stays in the real
  // mode the fixture set.
  for (const double factor : {0.0, -2.0, std::nan(""), std::numeric_limits<double>::infinity()}) {
    EXPECT_FALSE(clock().SetScaled(factor)) << factor;
    EXPECT_EQ(clock().mode(), Mode::kReal);
  }
}

TEST_F(PlatClockTest, TickCountWrapsAtThirtyTwoBits) {
  clock().SetManual();
  // Starting 99 below the 32-bit maximum, 200 ms passes 0xFFFFFFFF: (2^32 - 100) + 200 wraps to
  // 100.
  clock().SetTickCount(0xFFFFFFFFu - 99);
  const uint32_t start = plat::TickCount();
  EXPECT_EQ(start, 0xFFFFFFFFu - 99);
  clock().Advance(200);
  EXPECT_EQ(plat::TickCount(), 100u);
  EXPECT_EQ(plat::TickCount() - start, 200u);  // unsigned differences stay right across the wrap

  clock().SetTickOffset(7);
  EXPECT_EQ(clock().TickOffset(), 7u);
  // With offset 7, TickCount is the low 32 bits of NowMs plus 7.
  EXPECT_EQ(plat::TickCount(), static_cast<uint32_t>(clock().NowMs()) + 7);
}

TEST_F(PlatClockTest, ProcessClockCountsElapsedTimeNotCpuTime) {
  // Manual mode: the process clock moves with the clock and not with work done.
  clock().SetManual();
  const uint32_t before = plat::ProcessMs();
  // volatile keeps this CPU-heavy loop from being optimised away; in manual mode it must leave
  // ProcessMs unchanged.
  volatile double sink = 0;
  for (int i = 0; i < 2000000; ++i) sink = sink + std::sqrt(static_cast<double>(i));
  EXPECT_EQ(plat::ProcessMs(), before);
  clock().Advance(40);
  EXPECT_EQ(plat::ProcessMs(), before + 40);

  // Real mode: sleeping spends no CPU, yet the process clock moves by at least the sleep.
  clock().SetReal();
  const uint32_t realBefore = plat::ProcessMs();
  plat::SleepMs(30);
  EXPECT_GE(plat::ProcessMs() - realBefore, 30u);
}

// Three readers compare each reading with their previous one while the main thread cycles the four
// modes 300 times. Any step back in NowMs or NowMsPrecise is counted, and the count must end at
// zero.
TEST_F(PlatClockTest, ConcurrentReadersNeverSeeTimeRunBackwardsWhileModesChange) {
  std::atomic<bool> stop{false};
  std::atomic<int> backwards{0};
  std::vector<std::thread> readers;
  readers.reserve(3);
  for (int r = 0; r < 3; ++r) {
    readers.emplace_back([&] {
      uint64_t last = plat::NowMs();
      double lastPrecise = plat::NowMsPrecise();
      while (!stop.load()) {
        const uint64_t now = plat::NowMs();
        const double precise = plat::NowMsPrecise();
        if (now < last || precise < lastPrecise) backwards.fetch_add(1);
        last = now;
        lastPrecise = precise;
      }
    });
  }
  for (int i = 0; i < 300; ++i) {
    switch (i % 4) {
      case 0:
        clock().SetScaled(50.0);
        break;
      case 1:
        clock().SetManual();
        clock().Advance(3);
        break;
      case 2:
        clock().SetScaled(0.25);
        break;
      default:
        clock().SetReal();
        break;
    }
  }
  stop.store(true);
  for (auto& reader : readers) reader.join();
  EXPECT_EQ(backwards.load(), 0);
}

}  // namespace
}  // namespace plat_test
