// The ADM distance model: warm-up phases, the intensity and distance curves, and their inverse.

#include <gtest/gtest.h>

#include <cstring>

#include "numeric/adm_model.h"

namespace {

using namespace kav::numeric;

// Builds the calibration set the curve tests share: intensity at or below band[0] (0.4) selects
// row 0 of intensityCurve, up to band[1] (1.2) row 1, and above that row 2. Each row holds cubic
// coefficients from the highest power down, and the cross term uses the three cross values. Tests
// zero parts of the set to isolate one term.
AdmCurves Curves() {
  AdmCurves c{};
  c.band[0] = 0.4f;
  c.band[1] = 1.2f;
  const float curves[3][4] = {{0.0f, 0.0f, -0.05f, 0.03f}, {0.0f, 0.01f, -0.02f, 0.01f}, {0.0f, 0.0f, 0.002f, -0.004f}};
  std::memcpy(c.intensityCurve, curves, sizeof curves);
  c.cross[0] = 1e-6f;
  c.cross[1] = 2000.0f;
  c.cross[2] = 0.8f;
  const float distance[4] = {0.0f, 1e-12f, 2e-6f, 0.005f};
  std::memcpy(c.distanceCurve, distance, sizeof distance);
  c.targetOffset = 0.0f;
  c.param[0] = 0.002f;
  c.param[1] = 1e-6f;
  c.bbRef = 254.01f;
  c.bbRefFactory = 254.0f;
  return c;
}

// Thermal settings for the warm-up tests: reference 2.0 V, so the warm branch begins at 1.6 V (80
// %); a cold slope of 0.05 and a warm slope of 0.02; and a bird-bath value of 1.9 V that the drift
// limits (0.25 cold, 0.1 warm) are measured against.
AdmThermalParams Thermal() {
  AdmThermalParams p{};
  p.thermalRef = 2.0f;
  p.modelAvailable = true;
  p.channelLimit = 0.03f;
  p.warmupHours = 1.0f;
  p.coldSlope = 0.05f;
  p.warmSlope = 0.02f;
  p.bbThermal = 1.9f;
  p.driftLimitCold = 0.25f;
  p.driftLimitWarm = 0.1f;
  return p;
}

TEST(AdmCurves, NoSignalLeavesOnlyTheConstantTerms) {
  const AdmCurves c = Curves();
  // Only the constant terms survive. With these values x is -0.005, the param pair takes about
  // 0.002 and the bird-bath difference about 0.01, so expected is about -0.017 for a 3000 input at
  // either intensity.
  const double x = -c.distanceCurve[3] - c.targetOffset;
  const double expected = x - (c.param[1] * x + c.param[0]) - (c.bbRef - c.bbRefFactory);
  EXPECT_NEAR(AdmCompensatedDistance(c, 3000.0, 0.15), expected, 1e-9);
  EXPECT_NEAR(AdmCompensatedDistance(c, 3000.0, 0.0), expected, 1e-9);
}

TEST(AdmCurves, IntensityBandSelectsTheCurve) {
  AdmCurves c = Curves();
  // Zeroing cross[0] removes the cross term and zeroing the distance curve leaves d minus the
  // chosen intensity polynomial alone.
  c.cross[0] = 0.0f;
  std::memset(c.distanceCurve, 0, sizeof c.distanceCurve);
  const struct {
    double s;
    int curve;
  } cases[] = {{0.2, 0}, {0.4, 0}, {0.41, 1}, {1.2, 1}, {1.21, 2}, {3.0, 2}};
  for (const auto& k : cases) {
    const float* q = c.intensityCurve[k.curve];
    // Horner form of q0·s³ + q1·s² + q2·s + q3. For example, s = 0.2 on curve 0 gives -0.05·0.2 +
    // 0.03 = 0.02, so 999.98 is expected.
    const double curve = ((q[0] * k.s + q[1]) * k.s + q[2]) * k.s + q[3];
    EXPECT_NEAR(AdmCurveDistance(c, 1000.0, k.s), 1000.0 - curve, 1e-9) << k.s;
  }
}

TEST(AdmCurves, CrossTermScalesWithIntensityAndDistance) {
  AdmCurves c = Curves();
  std::memset(c.intensityCurve, 0, sizeof c.intensityCurve);
  std::memset(c.distanceCurve, 0, sizeof c.distanceCurve);
  const double d = 5000.0;
  const double s = 1.0;
  // (1 - 0.8)·(5000 - 2000)·1e-6 is about 0.0006, so the expected result is about 4999.9994.
  const double expected = d - (s - c.cross[2]) * (d - c.cross[1]) * c.cross[0];
  EXPECT_NEAR(AdmCurveDistance(c, d, s), expected, 1e-9);
}

TEST(AdmCurves, InverseRecoversTheCorrectedDistance) {
  const AdmCurves c = Curves();
  // A round trip through the inverse and the forward model must return d within 1e-8, from 150 to
  // 60000 and with one intensity in each band.
  for (double d : {150.0, 254.0, 2000.0, 15000.0, 60000.0}) {
    for (double s : {0.3, 0.8, 2.0}) {
      const double corrected = InvertAdmCurves(c, d, s);
      EXPECT_NEAR(AdmCompensatedDistance(c, corrected, s), d, 1e-8) << d << " at " << s;
    }
  }
}

TEST(AdmThermal, ColdUntilTheModelStarts) {
  AdmThermalState s;
  const AdmThermalParams p = Thermal();
  bool recal = false;
  // Arguments are the state, the settings, the time in ms, the thermal channel, the auxiliary
  // channel, the raw distance and the recalibration flag. At 1000 ms the model is in phase 1 and
  // applies the cold slope: 500 - (1 - 2)·0.05 = 500.05.
  const double corrected = AdmThermalCorrection(s, p, 1000, 1.0, 0.0, 500.0, &recal);
  EXPECT_EQ(s.phase, 1);
  EXPECT_NEAR(corrected, 500.0 - (1.0 - 2.0) * 0.05, 1e-6);
  EXPECT_TRUE(recal) << "0.9 V from the bird-bath value is beyond the cold limit";
}

TEST(AdmThermal, WarmingThenWarmWithAFrozenStep) {
  AdmThermalState s;
  AdmThermalParams p = Thermal();
  bool recal = false;
  // After 310 s, with the auxiliary channel below its limit, the warming phase starts.
  AdmThermalCorrection(s, p, 310001, 1.2, 0.0, 500.0, &recal);
  // At 310001 ms the warming phase has begun and its start is recorded.
  EXPECT_EQ(s.phase, 2);
  EXPECT_TRUE(s.phaseStarted);
  // The thermal channel reaches 80 % of its reference: the warm branch, continuous at the switch.
  const double v = 1.6;
  const double cold = 500.0 - (v - 2.0) * p.coldSlope;
  const double warm = AdmThermalCorrection(s, p, 400000, v, 0.0, 500.0, &recal);
  EXPECT_EQ(s.phase, 0);
  EXPECT_TRUE(s.stepDone);
  EXPECT_NEAR(warm, cold, 1e-5);
  // Later the warm slope applies with the step kept.
  const double later = AdmThermalCorrection(s, p, 500000, 1.9, 0.0, 500.0, &recal);
  // At 1.9 V this gives 500 + 0.002 + 0.012, about 500.014.
  EXPECT_NEAR(later, 500.0 - (1.9 - 2.0) * p.warmSlope - s.stepOffset, 1e-6);
  // Never back to an earlier phase.
  AdmThermalCorrection(s, p, 600000, 0.5, 0.5, 500.0, &recal);
  EXPECT_EQ(s.phase, 0);
}

TEST(AdmThermal, WarmUpEndsAfterItsHours) {
  AdmThermalState s;
  const AdmThermalParams p = Thermal();
  bool recal = false;
  AdmThermalCorrection(s, p, 320000, 1.0, 0.0, 500.0, &recal);
  EXPECT_EQ(s.phase, 2);
  // startHours is in hours. The warm-up lasts 1.0 h, and 0.01 h more gives a margin before
  // converting to ms at 3,600,000 per hour. The thermal channel stays at 1.0 V, so only elapsed
  // time ends the warm-up.
  const std::uint32_t afterWarmUp = static_cast<std::uint32_t>((s.startHours + 1.01) * 3600000.0);
  AdmThermalCorrection(s, p, afterWarmUp, 1.0, 0.0, 500.0, &recal);
  EXPECT_EQ(s.phase, 0);
}

TEST(AdmThermal, DriftFlagUsesThePhaseLimit) {
  AdmThermalParams p = Thermal();
  p.bbThermal = 1.3f;  // below 80 % of the reference, so the ADM is warm only when the state says so
  const struct {
    double v;
    bool warm;
    bool expected;
  } cases[] = {{1.06, false, false}, {1.04, false, true}, {1.21, true, false}, {1.19, true, true}};
  for (const auto& c : cases) {
    AdmThermalState s;
    s.warm = c.warm;
    bool recal = false;
    // A fresh state at 1000 ms, so only the preset warm flag chooses the limit.
    AdmThermalCorrection(s, p, 1000, c.v, 0.0, 500.0, &recal);
    EXPECT_EQ(recal, c.expected) << c.v << (c.warm ? " warm" : " cold");
  }
}

}  // namespace
