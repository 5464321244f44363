// The small ADM settings: what they store, what they refuse and which controller calls they make.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "support/ready_tracker.h"

namespace {

using kavtest::ReadyTracker;

TEST(AdmSettings, FlyCriteriaAreClampedToTheirRanges) {
  ReadyTracker r;
  // NaN compares false against every bound, so this case shows it is still replaced by the lower
  // bound rather than stored.
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const struct {
    float a, b;
    float expectA, expectB;
  } cases[] = {
      {0.4f, 0.0001f, 0.4f, 0.0001f},   {2.0f, 0.01f, 1.0f, 0.001f},          {0.7f, 0.0005f, 0.7f, 0.0005f},
      {-3.0f, -1.0f, 0.4f, 0.0001f},    {1.0f, 0.001f, 1.0f, 0.001f},         {nan, nan, 0.4f, 0.0001f},
      {0.39f, 0.00009f, 0.4f, 0.0001f}, {0.999f, 0.00099f, 0.999f, 0.00099f},
  };
  for (const auto& c : cases) {
    // Labels a failing case with its two inputs.
    SCOPED_TRACE(testing::Message() << c.a << ", " << c.b);
    r.t.SetAdmflyCriteria(c.a, c.b);
    EXPECT_EQ(r.t.m_admFlyCriteria1, c.expectA);
    EXPECT_EQ(r.t.m_admFlyCriteria2, c.expectB);
  }
}

TEST(AdmSettings, TargetOffsetIsStoredOnlyOnAnAdmTracker) {
  ReadyTracker r;
  // With major revision 3 the setter ignores the offset and the getter still gives 0. With
  // revision 4 the offset is stored and m_admAvailable is set as well.
  r.fake->majorRevision = 3;
  r.t.SetAdmTargetOffset(12.5f);
  EXPECT_EQ(r.t.GetAdmTargetOffset(), 0.0f);
  r.fake->majorRevision = 4;
  r.t.SetAdmTargetOffset(12.5f);
  EXPECT_EQ(r.t.GetAdmTargetOffset(), 12.5f);
  EXPECT_EQ(r.t.m_admAvailable, 1);
}

// With m_admAvailable at 0 the switch returns false, the fly state stays off and no UseADM call
// reaches the controller. With it at 1, switching on makes exactly one UseADM call and switching
// off makes one UseIFM call.
TEST(AdmSettings, FlySwitchNeedsAnAdm) {
  ReadyTracker r;
  r.t.m_admAvailable = 0;
  EXPECT_FALSE(r.t.AdmFlySwitch(true));
  EXPECT_FALSE(r.t.AdmFlyState());
  EXPECT_EQ(r.fake->Log().Count("UseADM"), 0);

  r.t.m_admAvailable = 1;
  EXPECT_TRUE(r.t.AdmFlySwitch(true));
  EXPECT_TRUE(r.t.AdmFlyState());
  EXPECT_EQ(r.fake->Log().Count("UseADM"), 1);
  EXPECT_TRUE(r.t.AdmFlySwitch(false));
  EXPECT_FALSE(r.t.AdmFlyState());
  EXPECT_EQ(r.fake->Log().Count("UseIFM"), 1);
}

// Four values go in and come back unchanged. A null output makes GetAdmParam return false. A null
// input leaves the stored values as they were, which is checked here through the last one.
TEST(AdmSettings, ParametersCalibrationSwitchAndBirdBathOffset) {
  ReadyTracker r;
  float in[4] = {0.1f, 0.002f, 3.0f, -0.75f};
  r.t.UpdateAdmParam(in);
  float out[4] = {};
  EXPECT_TRUE(r.t.GetAdmParam(out));
  for (int i = 0; i < 4; ++i) EXPECT_EQ(out[i], in[i]);
  EXPECT_FALSE(r.t.GetAdmParam(nullptr));
  r.t.UpdateAdmParam(nullptr);
  EXPECT_EQ(r.t.m_admParam[3], -0.75f);

  r.t.m_admBirdBathOffset = 9.0f;
  // Turning calibration off keeps the bird-bath offset at 9.0. Turning it on copies m_admParam[3]
  // into the offset, giving -0.75 here.
  r.t.AdmCalibrationSwitch(false);
  EXPECT_EQ(r.t.m_admCalibSwitch, 0);
  EXPECT_EQ(r.t.m_admBirdBathOffset, 9.0f);
  r.t.AdmCalibrationSwitch(true);
  EXPECT_EQ(r.t.m_admCalibSwitch, 1);
  EXPECT_EQ(r.t.m_admBirdBathOffset, -0.75f);

  // Sets the member directly, and the getter reads that same value back.
  r.t.UpdateBirdBathCalib(0.125f);
  EXPECT_EQ(r.t.GetBirdBathOffset(), 0.125f);
  EXPECT_EQ(r.t.m_birdBathOffset, 0.125f);
}

}  // namespace
