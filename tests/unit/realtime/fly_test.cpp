// Automatic ADM re-referencing: after a beam break the interferometer is re-initialised from the
// ADM, then a still target is re-referenced by an ADM search.

#include <gtest/gtest.h>

#include "platform/clock.h"
#include "support/ready_tracker.h"

namespace {

using kavtest::ReadyTracker;
using kavtest::SampleBuilder;

constexpr float kCountsPerVolt = 65536.0f / 5.0f;

class FlyTest : public ::testing::Test, public ReadyTracker {
 protected:
  void SetUp() override {
    plat::Clock::Instance().SetManual(0);
    // An ADM whose model leaves the raw distance as it is.
    t.m_admAvailable = 1;
    t.m_admFly = 1;
    t.m_admBand[0] = 0.4f;
    t.m_admBand[1] = 1.2f;
    t.m_admDriftLimitCold = t.m_admDriftLimitWarm = 100.0f;
    t.m_distanceBase = 1000.0f;
    t.m_smoothCount = 1;
  }
  void TearDown() override { plat::Clock::Instance().SetReal(); }

  SampleBuilder Sample(std::uint8_t state, float ifm, float adm) {
    SampleBuilder s = Tracking(++time, 0, 0, ifm);
    s.State(state).Put<float>(172, 0.8f * kCountsPerVolt).Put<float>(180, adm);
    if (state != 2) s.Status(0);
    return s;
  }
  void Step(std::uint8_t state, float ifm, float adm, std::uint32_t advanceMs = 1) {
    plat::Clock::Instance().Advance(advanceMs);
    Cycle(Sample(state, ifm, adm));
  }

  std::uint32_t time = 0;
};

TEST_F(FlyTest, ReacquisitionReinitialisesTheInterferometerFromTheAdm) {
  for (int i = 0; i < 5; ++i) Step(2, 0.0f, 1000.0f);
  ASSERT_NEAR(t.m_rtLive.admDistance, 1000.0f, 1e-3);

  // Lost: nominal distance on every lost cycle.
  Step(3, 0.0f, 0.0f);
  EXPECT_EQ(fake->Log().LastArgs("SetTckInitTrackDistance"), std::vector<double>{25000.0});
  EXPECT_EQ(t.m_distanceBase, 25000.0f);
  const int resetsWhileLost = fake->Log().Count("TckResetLaser");
  Step(3, 0.0f, 0.0f);
  EXPECT_EQ(fake->Log().Count("TckResetLaser"), resetsWhileLost + 1);

  // Found again, the reflector now 12 mm further than before the break: wait at least 500 ms.
  Step(2, 0.0f, 1012.0f);
  EXPECT_EQ(t.m_flyWaiting, 1);
  EXPECT_EQ(t.m_admFlyBusy, 1);
  fake->Log().Clear();
  Step(2, 0.0f, 1012.0f, 100);
  EXPECT_EQ(fake->Log().Count("SetTckInitTrackDistance"), 0) << "too early";

  Step(2, 0.0f, 1012.0f, 500);
  EXPECT_EQ(fake->Log().LastArgs("SetTckInitTrackDistance"), std::vector<double>{1012.0});
  EXPECT_EQ(fake->Log().Count("TckResetLaser"), 1);
  EXPECT_EQ(t.m_distanceBase, 1012.0f);
  EXPECT_EQ(t.m_flyWaiting, 1) << "still waiting until the two agree";

  // The interferometer now reads the ADM's distance: the wait ends, the lamp shows it is pending.
  Step(2, 0.0f, 1012.0f);
  EXPECT_EQ(t.m_flyWaiting, 0);
  EXPECT_EQ(t.m_flyMonitoring + t.m_flySettling, 1);
  EXPECT_EQ(t.m_ledStatus, 4);
}

TEST_F(FlyTest, MovingTargetNeverReachesTheSearch) {
  Step(2, 0.0f, 1000.0f);
  Step(3, 0.0f, 0.0f);
  Step(2, 0.0f, 1000.0f);
  Step(2, 0.0f, 1000.0f, 600);
  // Moving at about 100 mm/s, far above 0.4 + 0.0001 x distance.
  float ifm = 0.0f;
  for (int i = 0; i < 3000; ++i) {
    ifm += 0.1f;
    Step(2, ifm, 1000.0f + ifm);
    ASSERT_EQ(t.m_flySearch, 0) << "cycle " << i;
  }
  EXPECT_EQ(t.m_admFlyBusy, 1);
  EXPECT_EQ(t.m_rtLive.distanceError, 1) << "still waiting for a re-reference";
}

TEST_F(FlyTest, StillTargetStartsTheSearchAfterASecond) {
  Step(2, 0.0f, 1000.0f);
  Step(3, 0.0f, 0.0f);
  Step(2, 0.0f, 1000.0f);
  Step(2, 0.0f, 1000.0f, 600);
  Step(2, 0.0f, 1000.0f);
  for (int i = 0; i < 100 && !t.m_flySettling; ++i) Step(2, 0.0f, 1000.0f, 10);
  ASSERT_EQ(t.m_flySettling, 1);
  ASSERT_EQ(t.m_rtLive.distanceError, 1);
  for (int i = 0; i < 1000 && t.m_admFlyBusy; ++i) Step(2, 0.0f, 1000.0f, 10);
  // The ADM search ran step by step from the cycle and re-referenced the distance: the distance
  // error is gone.
  EXPECT_EQ(t.m_admFlyBusy, 0);
  EXPECT_EQ(t.m_flySearch, 0);
  EXPECT_GE(fake->Log().Count("SetTckInitTrackDistance"), 1);
  EXPECT_EQ(t.m_rtLive.distanceError, 0);
}

TEST_F(FlyTest, NothingHappensWithTheSwitchOff) {
  t.m_admFly = 0;
  Step(2, 0.0f, 1000.0f);
  Step(3, 0.0f, 0.0f);
  Step(2, 0.0f, 1012.0f, 1000);
  Step(2, 0.0f, 1012.0f, 1000);
  EXPECT_EQ(fake->Log().Count("SetTckInitTrackDistance"), 0);
  EXPECT_EQ(t.m_admFlyBusy, 0);
}

}  // namespace
