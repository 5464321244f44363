// Smoothing filter, sorting and the trimmed ADM averaging.

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "platform/clock.h"
#include "support/ready_tracker.h"

namespace {

using kavtest::ReadyTracker;

// The clock runs in manual mode from 0 so tests advance time explicitly, and TearDown returns it
// to real time for later tests.
class FilterTest : public ::testing::Test, public ReadyTracker {
 protected:
  void SetUp() override { plat::Clock::Instance().SetManual(0); }
  void TearDown() override { plat::Clock::Instance().SetReal(); }
};

// Each case resets the channel to 0 and takes one step towards 100. Channels 0 and 13 move by
// 1/count, with 0 treated as 1 and 150 giving the same 1.0 as 100. Channels 4 and 5 move by 1/8
// whatever the count.
TEST_F(FilterTest, ExponentialFilterWeights) {
  const struct {
    int channel, count;
    double expected;  // from state 0 towards 100
  } cases[] = {
      {0, 0, 100.0}, {0, 1, 100.0}, {0, 4, 25.0}, {0, 150, 1.0}, {4, 50, 12.5}, {5, 2, 12.5}, {13, 100, 1.0},
  };
  for (const auto& c : cases) {
    t.exponential_filter(c.channel, true, 0.0, 10);
    EXPECT_DOUBLE_EQ(t.exponential_filter(c.channel, false, 100.0, c.count), c.expected)
        << "channel " << c.channel << " count " << c.count;
  }
  t.m_filterFactor = 40.0f;
  t.exponential_filter(6, true, 0.0, 10);
  EXPECT_DOUBLE_EQ(t.exponential_filter(6, false, 100.0, 10), 2.5) << "channel 6 divides by the filter factor";
  EXPECT_DOUBLE_EQ(t.exponential_filter(3, true, 42.0, 10), 42.0) << "a reset takes the value";
}

// Qsort takes inclusive bounds. Random sizes from 1 to 5000 are checked, once with distinct values
// and once with only five values repeated, and a reverse-ordered run of 1000 is checked as well.
TEST_F(FilterTest, QsortMatchesAReferenceSort) {
  std::mt19937 rng(7);
  for (unsigned n : {1u, 2u, 17u, 18u, 25u, 100u, 250u, 5000u}) {
    for (int duplicates = 0; duplicates < 2; ++duplicates) {
      std::vector<float> v(n);
      std::uniform_real_distribution<float> uniform(-1000.0f, 1000.0f);
      for (float& x : v) x = duplicates ? static_cast<float>(rng() % 5) : uniform(rng);
      std::vector<float> expected = v;
      std::sort(expected.begin(), expected.end());
      t.Qsort(v.data(), 0, n - 1);
      EXPECT_EQ(v, expected) << n << (duplicates ? " with duplicates" : "");
    }
  }
  std::vector<float> sorted(1000);
  for (unsigned i = 0; i < sorted.size(); ++i) sorted[i] = static_cast<float>(sorted.size() - i);
  t.Qsort(sorted.data(), 0, 999);
  EXPECT_TRUE(std::is_sorted(sorted.begin(), sorted.end()));
  EXPECT_EQ(t.cmpfun(1.0f, 2.0f), -1);
  EXPECT_EQ(t.cmpfun(2.0f, 2.0f), 0);
  EXPECT_EQ(t.cmpfun(3.0f, 2.0f), 1);
}

// Factors outside 1–10 are refused and leave the default of 25 places. An accepted factor sets 25
// places per step, so 10 gives 250.
TEST_F(FilterTest, AveragingFactorIsRangeChecked) {
  EXPECT_FALSE(t.SetADMAvgNumber(0));
  EXPECT_FALSE(t.SetADMAvgNumber(11));
  EXPECT_EQ(t.m_admAvgSize, 25u);
  EXPECT_TRUE(t.SetADMAvgNumber(10));
  EXPECT_EQ(t.m_admAvgSize, 250u);
  EXPECT_EQ(t.m_admAvgNumber, 10);
}

// Start clears the averaging state and stamps m_stepTicks with the current tick, from which the
// timeout is measured. Step writes the live values that ADMAverageProc reads.
struct Averaging : FilterTest {
  void Start() {
    t.m_stepTicks = plat::Clock::Instance().TickCount();
    t.m_admAvgIndex = 0;
    t.m_admAvgError = 0;
    t.m_admAvgFailed = 0;
    t.m_admAvgIdle = 0;
    t.m_admAvgLastTime = 0;
  }
  // One cycle of the averaging at sample time ms.
  void Step(std::uint32_t ms, float distance, float intensity) {
    t.m_rtLive.timeStamp = ms;
    t.m_rtLive.admDistance = distance;
    t.m_rtLive.admIntensity = intensity;
    t.ADMAverageProc();
  }
};

TEST_F(Averaging, TrimmedMeanOverTheMiddleSamples) {
  Start();
  // 25 samples 11 ms apart: 23 at 1000 mm, and an outlier at each end that the trim removes.
  std::uint32_t ms = 100;
  for (int i = 0; i < 25; ++i, ms += 11) {
    // The 900 and 1100 outliers sort to the two ends, so the trim removes them.
    const float distance = i == 3 ? 900.0f : i == 7 ? 1100.0f : 1000.0f + 0.001f * i;
    Step(ms, distance, 0.5f + 0.01f * i);
  }
  EXPECT_EQ(t.m_admAvgIdle, 1);
  EXPECT_EQ(t.m_admAvgError, 0);
  EXPECT_EQ(t.m_admAvgFailed, 0);
  // Sorted distances: 900, 1000.000..., 1100; k = 2 drops two from each end.
  std::vector<float> d;
  for (int i = 0; i < 25; ++i) d.push_back(i == 3 ? 900.0f : i == 7 ? 1100.0f : 1000.0f + 0.001f * i);
  std::sort(d.begin(), d.end());
  double sum = 0;
  for (int i = 2; i < 23; ++i) sum += d[i];
  EXPECT_NEAR(t.m_admAvgDistance, sum / 21, 1e-6);
  // 0.5 + 0.01·12 is both the mean and the middle of the 25 intensities.
  EXPECT_NEAR(t.m_admAvgIntensity, 0.5f + 0.01f * 12, 1e-5);
}

TEST_F(Averaging, SamplesCloserThanElevenMillisecondsAreSkipped) {
  Start();
  // Samples 10 ms apart are partly skipped, so fewer than 13 of the 24 are stored and the
  // averaging does not finish.
  for (std::uint32_t ms = 100; ms < 100 + 10 * 24; ms += 10) Step(ms, 1000.0f, 0.5f);
  EXPECT_LT(t.m_admAvgIndex, 13u);
  EXPECT_EQ(t.m_admAvgIdle, 0);
}

TEST_F(Averaging, FailuresEndTheAveraging) {
  const struct {
    float distance, intensity;
    bool timeout;
    int error;
  } cases[] = {{-0.1f, 0.5f, false, 74}, {1000.0f, 0.5f, true, 53}, {1000.0f, 0.149f, false, 52}};
  for (const auto& c : cases) {
    Start();
    std::uint32_t ms = 100;
    for (int i = 0; i < 10; ++i, ms += 11) Step(ms, 1000.0f, 0.5f);
    // The timeout follows the clock since m_stepTicks, not the sample time stamps, which keep
    // their 11 ms spacing.
    if (c.timeout) plat::Clock::Instance().Advance(2001);
    for (int i = 0; i < 15 && !t.m_admAvgIdle; ++i, ms += 11) Step(ms, c.distance, c.intensity);
    EXPECT_EQ(t.m_admAvgIdle, 1);
    EXPECT_EQ(t.m_admAvgFailed, 1);
    EXPECT_EQ(t.m_admAvgError, c.error);
  }
}

// Factor 4 gives 100 places, and 60 are filled. Dropping to 25 places resets the index so the
// collection starts over, and 25 fresh samples then complete it cleanly.
TEST_F(Averaging, ChangingTheFactorDuringAnAveragingRestartsTheCollection) {
  ASSERT_TRUE(t.SetADMAvgNumber(4));
  Start();
  std::uint32_t ms = 100;
  for (int i = 0; i < 60; ++i, ms += 11) Step(ms, 1000.0f, 0.5f);
  ASSERT_EQ(t.m_admAvgIndex, 60u);
  ASSERT_TRUE(t.SetADMAvgNumber(1));  // 25 places: nothing may be stored beyond them
  EXPECT_EQ(t.m_admAvgIndex, 0u);
  for (int i = 0; i < 25; ++i, ms += 11) Step(ms, 1000.0f, 0.5f);
  EXPECT_EQ(t.m_admAvgIdle, 1);
  EXPECT_EQ(t.m_admAvgError, 0);
}

}  // namespace
