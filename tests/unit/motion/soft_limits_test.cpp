// The soft-limit check that every jog runs before it commands anything.

#include <limits>

#include "unit/motion/jog_fixture.h"

namespace {

using kavtest::JogTest;

// A NaN fails every comparison and is reported as the first error of its axis: 39 for azimuth, 41
// for elevation.
const float kNaN = std::numeric_limits<float>::quiet_NaN();

// Serves both absolute targets and offsets: az and el are either an end point or what is added to
// the current position.
struct LimitCase {
  float az, el;
  int error;  // 0 = accepted
};

// Limits: azimuth -170..170, elevation -60..80 (inclusive); the first failure in the order 39-42.
const LimitCase kTwoAxisCases[] = {
    {170.0f, 80.0f, 0},   {-170.0f, -60.0f, 0},  {170.0001f, 0.0f, 39}, {-170.0001f, 0.0f, 40},
    {0.0f, 80.0001f, 41}, {0.0f, -60.0001f, 42}, {171.0f, 81.0f, 39},   {-171.0f, 81.0f, 40},
    {0.0f, 81.0f, 41},    {kNaN, 0.0f, 39},      {0.0f, kNaN, 41},
};

// The first call is step 0; the second runs the check. A refusal sets done and resets the step
// before any servo command. Since 171 / 81 gives 39, azimuth is checked before elevation.
TEST_F(JogTest, AbsoluteTargetsAreCheckedInclusivelyInOrder) {
  for (const LimitCase& c : kTwoAxisCases) {
    SCOPED_TRACE(testing::Message() << "az " << c.az << " el " << c.el);
    fake->Log().Clear();
    done = false;
    const JogCall jog = Extended(true, false, c.az, c.el);
    ASSERT_TRUE(Call(jog));  // step 0
    EXPECT_EQ(Call(jog), c.error == 0);
    EXPECT_EQ(err, c.error);
    EXPECT_EQ(done, c.error != 0);
    if (c.error) {
      EXPECT_EQ(Step(), 0);
      EXPECT_EQ(fake->Log().Count("TckServo"), 0);
    } else {
      // An accepted case leaves the run part way, so the step is cleared by hand for the next
      // case.
      t.m_busy[kStepByte] = 0;
    }

    // The direct jog applies the same check before taking any action.
    TARGET direct = {true, c.az, c.el};
    int directErr = -1;
    EXPECT_EQ(t.TrackerJoggingMotion(&direct, &directErr), c.error == 0);
    EXPECT_EQ(directErr, c.error);
    if (c.error) {
      EXPECT_EQ(Moves(), 0);
    }
  }
}

TEST_F(JogTest, RelativeTargetsAreCheckedWhereTheyEnd) {
  // The gimbal sits at elevation -55 and azimuth 165. An azimuth offset of 5 ends exactly at 170,
  // and -335 ends exactly at -170; 5.001 and -5.01 end past a limit.
  Live(0, -55.0, 165.0);
  const struct {
    float az, el;
    int error;
  } cases[] = {{5.0f, 0.0f, 0}, {5.001f, 0.0f, 39}, {-335.0f, 0.0f, 0}, {0.0f, -5.0f, 0}, {0.0f, -5.01f, 42}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "offset az " << c.az << " el " << c.el);
    done = false;
    const JogCall jog = Extended(false, false, c.az, c.el);
    Call(jog);
    EXPECT_EQ(Call(jog), c.error == 0);
    EXPECT_EQ(err, c.error);
    t.m_busy[kStepByte] = 0;
  }
}

// A relative direct jog is checked at the current position plus the offset, like the incremental
// jogs: checking the bare offset against position limits would let it drive through a limit.
TEST_F(JogTest, DirectRelativeJogIsCheckedAtCurrentPositionPlusOffset) {
  TARGET offset = {false, 5.0f, 0.0f};
  int error = -1;
  Live(0, 0.0, 0.0);
  // From azimuth 0, the offset ends at 5 and is moved. From azimuth 168, it would end at 173 and
  // is refused.
  EXPECT_TRUE(t.TrackerJoggingMotion(&offset, &error));
  EXPECT_EQ(error, 0);
  Live(0, 0.0, 168.0);
  EXPECT_FALSE(t.TrackerJoggingMotion(&offset, &error));
  EXPECT_EQ(error, 39);
  EXPECT_EQ(fake->Log().Count("TckServoMoveBy"), 1) << "only the first jog moved";
}

TEST_F(JogTest, SecondAxesAreCheckedAgainstTheirOwnLimitsWithTheFirstAxisErrors) {
  // Second axes: azimuth -90..90, elevation -45..45.
  const struct {
    float az, el, az2, el2;
    int error;
  } cases[] = {
      {0, 0, 90.0f, 45.0f, 0}, {0, 0, -90.0f, -45.0f, 0}, {0, 0, 90.001f, 0, 39},   {0, 0, -90.001f, 0, 40},
      {0, 0, 0, 45.001f, 41},  {0, 0, 0, -45.001f, 42},   {0, 81.0f, 91.0f, 0, 39}, {0, 0, -91.0f, 46.0f, 40},
      {100.0f, 0, 0, 0, 0},  // the first axes keep their own, wider limits
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.az << " " << c.el << " " << c.az2 << " " << c.el2);
    done = false;
    const JogCall jog = Ex(true, false, c.az, c.el, c.az2, c.el2);
    Call(jog);
    EXPECT_EQ(Call(jog), c.error == 0);
    EXPECT_EQ(err, c.error);
    t.m_busy[kStepByte] = 0;
  }
  // Relative four-axis targets add the current second-axis positions.
  t.m_curAz2 = 85.0f;
  t.m_curEl2 = -40.0f;
  for (const auto& c : {LimitCase{5.0f, 0.0f, 0}, LimitCase{5.01f, 0.0f, 39}, LimitCase{0.0f, -5.01f, 42}}) {
    done = false;
    const JogCall jog = Ex(false, false, 0.0f, 0.0f, c.az, c.el);
    Call(jog);
    EXPECT_EQ(Call(jog), c.error == 0);
    EXPECT_EQ(err, c.error) << "second-axis offsets " << c.az << " " << c.el;
    t.m_busy[kStepByte] = 0;
  }
}

TEST_F(JogTest, PointTargetsAreCheckedAsConvertedAngles) {
  const struct {
    bool polarForm;
    float a, b, c, az2, el2;
    int error;
  } runs[] = {
      {true, 169.0f, 0.0f, 1000.0f, 0, 0, 0},  {true, 171.0f, 0.0f, 1000.0f, 0, 0, 39},
      {true, 0.0f, -61.0f, 1000.0f, 0, 0, 42}, {true, 0.0f, 0.0f, 1000.0f, 0, 46.0f, 41},
      {false, 1000.0f, 0.0f, 0.0f, 0, 0, 0},   {false, 0.0f, 0.0f, -1000.0f, 0, 0, 42},
      {false, 0.0f, -1000.0f, 0.0f, 0, 0, 40},  // azimuth -180
  };
  for (const auto& r : runs) {
    SCOPED_TRACE(testing::Message() << (r.polarForm ? "polar " : "cartesian ") << r.a << " " << r.b << " " << r.c);
    done = false;
    const JogCall jog =
        r.polarForm ? Polar(false, r.a, r.b, r.c, r.az2, r.el2) : Cartesian(false, r.a, r.b, r.c, r.az2, r.el2);
    Call(jog);
    EXPECT_EQ(Call(jog), r.error == 0);
    EXPECT_EQ(err, r.error);
    t.m_busy[kStepByte] = 0;
  }
}

TEST_F(JogTest, JogExChecksTheRecordAfterEngagingTheServo) {
  const JogCall jog = JogEx(true, false, 171.0f, 0.0f);
  // The servo is engaged at step 1, before the record is checked at step 2. So a refused target
  // still leaves one TckServo but no move.
  ASSERT_TRUE(Call(jog));  // 0
  ASSERT_TRUE(Call(jog));  // 1: servo mode
  EXPECT_EQ(fake->Log().Count("TckServo"), 1);
  EXPECT_FALSE(Call(jog));  // 2: soft limits
  EXPECT_EQ(err, 39);
  EXPECT_TRUE(done);
  EXPECT_EQ(Moves(), 0);
}

TEST_F(JogTest, AzimuthOffsetTakesPartInTheCheckOfAbsoluteTargetsOnly) {
  // The offset is added to an absolute azimuth: 169 + 1.5 = 170.5 fails. The relative jog from 0
  // ends at 169 and passes.
  t.m_jogAzOffset = 1.5f;
  JogCall jog = ExtendedOffset(true, false, 169.0f, 0.0f);
  Call(jog);
  EXPECT_FALSE(Call(jog));
  EXPECT_EQ(err, 39) << "169 + 1.5 is beyond 170";

  done = false;
  Live(0, 0.0, 0.0);
  jog = ExtendedOffset(false, false, 169.0f, 0.0f);
  Call(jog);
  EXPECT_TRUE(Call(jog)) << "relative targets ignore the offset";
}

}  // namespace
