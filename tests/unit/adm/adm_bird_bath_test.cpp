// The ADM referencing at the bird bath (step byte 16): 50 ADM distances gathered by the monitoring
// cycle, the 5 lowest and 5 highest dropped, the mean of the rest against the interferometer.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "platform/clock.h"
#include "support/ready_tracker.h"

namespace {

// Each test gets a fresh ReadyTracker (factory, probe and fake) and its own outputs from the
// referencing call.
class AdmBirdBathTest : public ::testing::Test, public kavtest::ReadyTracker {
 protected:
  void SetUp() override {
    // On the manual clock at 0, time stands still until a test calls Advance, so timeouts happen
    // only where a test asks for them. TearDown restores the real clock.
    plat::Clock::Instance().SetManual(0);
    // Both factors start at 40, so a test can see step 0 switch the live factor to 1 and a
    // finished run restore 40.
    t.m_filterFactorNormal = 40.0f;
    t.m_filterFactor = 40.0f;
    // The interferometer reads 250. With the samples at 254 and a target offset of 1.5, the
    // expected result is 254 + 1.5 − 250 = 5.5.
    t.m_rtLive.distance = 250.0f;
    t.m_rtLive.timeStamp = 100;
    // The tests expect this signal to become both m_admCalibThermalValue and m_admBBThermal when
    // the run succeeds.
    t.m_rtLive.admSignal2 = 1.75f;
    t.m_rtLive.admRecalNeeded = 1;
    t.m_admTargetOffset = 1.5f;
    // Without the calibration switch, step 0 stores this value as the bird bath offset.
    t.m_admParam[3] = 0.3f;
  }
  void TearDown() override { plat::Clock::Instance().SetReal(); }

  // The referencing keeps its current step in byte 16 of m_busy.
  int Step() const { return t.m_busy[16]; }
  bool Call(bool stop = false) {
    // Keeps the last return in result, and the outputs in done, value and err, for
    // ExpectEndedBadly to check.
    result = t.AdmBBCalibration(&done, stop, &value, &err);
    return result;
  }
  // Runs steps 0 and 1: sampling starts with a buffer of the tracker's own.
  void StartSampling() {
    ASSERT_TRUE(Call());
    EXPECT_EQ(t.m_filterFactor, 1.0f);
    ASSERT_TRUE(Call());
    ASSERT_EQ(Step(), 1) << "waits for a sample 5 ms on";
    t.m_rtLive.timeStamp += 5;
    ASSERT_TRUE(Call());
    ASSERT_EQ(Step(), 2);
    ASSERT_NE(t.m_admSampleBuf, nullptr);
    EXPECT_EQ(t.m_admSampling, 1);
    EXPECT_EQ(t.m_admSampleCount, 0u);
  }
  // What the monitoring cycle does: 40 values at 254 +- 0.25 between 5 low and 5 high outliers.
  void FillSamples(float spread) {
    // Indices 3, 13, 23, 33 and 43 become 100, and 6, 16, 26, 36 and 46 become 900: exactly 5 lows
    // and 5 highs for the trim to drop. Of the 40 left, 20 odd indices are 254 + spread/2 and 20
    // even ones are 254 − spread/2. Their mean is exactly 254 and their spread equals spread.
    for (std::uint32_t i = 0; i < 50; ++i) {
      float v = 254.0f + ((i % 2) ? spread / 2 : -spread / 2);
      if (i % 10 == 3) v = 100.0f;
      if (i % 10 == 6) v = 900.0f;
      t.m_admSampleBuf[i] = v;
    }
    // Count 50 with sampling off is how the monitoring cycle leaves the buffer when it is full.
    t.m_admSampleCount = 50;
    t.m_admSampling = 0;
  }
  void ExpectEndedBadly() {
    EXPECT_FALSE(result);
    EXPECT_TRUE(done);
    EXPECT_EQ(value, 0.0f);
    EXPECT_EQ(Step(), 0);
    EXPECT_EQ(t.m_rtLive.admRecalNeeded, 1);
    EXPECT_EQ(t.m_admSampleBuf, nullptr);
    EXPECT_EQ(t.m_admSampling, 0);
    EXPECT_EQ(t.m_filterFactor, 40.0f) << "a failed run leaves the filter as it found it";
  }

  bool done = false;
  int err = -1;
  bool result = false;
  float value = -1.0f;
};

TEST_F(AdmBirdBathTest, TrimmedMeanAgainstTheInterferometer) {
  t.m_admBirdBathOffset = 7.0f;
  StartSampling();
  EXPECT_EQ(t.m_admBirdBathOffset, 0.3f) << "without the calibration switch, the stored offset";
  ASSERT_TRUE(Call());
  EXPECT_EQ(Step(), 2) << "waits for 50 samples";
  FillSamples(0.5f);  // spread exactly the limit: accepted
  ASSERT_TRUE(Call());
  ASSERT_EQ(Step(), 3);
  // Set after sampling has started, so the test can check that the next step clears it.
  t.m_admCalibSwitch = 1;
  ASSERT_TRUE(Call());
  ASSERT_EQ(Step(), 4);
  EXPECT_FLOAT_EQ(value, 254.0f + 1.5f - 250.0f);
  EXPECT_EQ(t.m_admSampleCount, 40u);
  EXPECT_EQ(t.m_admCalibSwitch, 0);
  EXPECT_DOUBLE_EQ(t.m_bbSum, 40 * 254.0);
  ASSERT_TRUE(Call());
  EXPECT_TRUE(done);
  EXPECT_EQ(err, -1) << "the error number is left alone";
  EXPECT_EQ(Step(), 0);
  EXPECT_EQ(t.m_admSampleBuf, nullptr);
  EXPECT_EQ(t.m_admCalibThermalValue, 1.75f);
  EXPECT_EQ(t.m_admBBThermal, 1.75f) << "the reference the drift warning compares with";
  EXPECT_EQ(t.m_rtLive.admRecalNeeded, 0);
  EXPECT_EQ(t.m_filterFactor, 40.0f);
  EXPECT_FLOAT_EQ(value, 5.5f);
}

TEST_F(AdmBirdBathTest, CalibrationSwitchKeepsTheOffsetItSet) {
  t.m_admCalibSwitch = 1;
  t.m_admBirdBathOffset = 7.0f;
  StartSampling();
  EXPECT_EQ(t.m_admBirdBathOffset, 7.0f);
}

TEST_F(AdmBirdBathTest, RunsEndBadlyAndReleaseTheBuffer) {
  struct Case {
    const char* name;
    std::function<void()> arrange;  // at step 2 with the buffer held
    bool stop;
    int error;  // -1: none set
  };
  const Case cases[] = {
      {"spread above the limit", [this] { FillSamples(0.5f), t.m_admSpreadLimit = 0.4999f; }, false, -1},
      {"reflector moving", [this] { t.m_rtLive.speed = 0.4f; }, false, -1},
      {"stop request", [] {}, true, -1},
      {"samples too slow", [] { plat::Clock::Instance().Advance(5001); }, false, 53},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    done = false;
    err = -1;
    // Earlier cases change the speed and spread limit, so both are reset for each case.
    t.m_rtLive.speed = 0.0f;
    t.m_admSpreadLimit = 0.5f;
    StartSampling();
    c.arrange();
    // Calls at most three times, stopping at the first false return; every case ends within that.
    for (int i = 0; i < 3 && Call(c.stop); ++i) {
    }
    ExpectEndedBadly();
    EXPECT_EQ(err, c.error);
  }
}

TEST_F(AdmBirdBathTest, NoFreshSampleTimesOutBeforeSampling) {
  ASSERT_TRUE(Call());
  // 5000 ms without a fresh sample is still accepted; one more ms fails with error 53.
  plat::Clock::Instance().Advance(5000);
  ASSERT_TRUE(Call());
  plat::Clock::Instance().Advance(1);
  EXPECT_FALSE(Call());
  EXPECT_EQ(err, 53);
  ExpectEndedBadly();
}

// The monitoring cycle stores one ADM distance every 20 ms of sample time into the buffer that the
// referencing owns, and stops at 50.
TEST_F(AdmBirdBathTest, MonitoringCycleFillsTheReferencingBuffer) {
  t.m_hUpdateEvent = nullptr;
  StartSampling();
  std::uint32_t time = t.m_rtLive.timeStamp;
  for (int i = 0; i < 120 && t.m_admSampling; ++i) {
    // Samples come 10 ms apart and the cycle stores one every 20 ms, so filling 50 takes about 100
    // of the 120 samples allowed.
    time += 10;
    fake->PushSample(Tracking(time, 0.0f, 0.0f, 10.0f));
    t.MonitoringCycle();
  }
  EXPECT_EQ(t.m_admSampling, 0);
  EXPECT_EQ(t.m_admSampleCount, 50u);
  ASSERT_TRUE(Call());
  ASSERT_TRUE(Call());
  ASSERT_TRUE(Call());
  EXPECT_TRUE(done);
  EXPECT_EQ(t.m_admSampleBuf, nullptr);
}

}  // namespace
