/*
 * Corrects a raw ADM distance in stages. AdmThermalCorrection subtracts a cold or warm thermal
 * slope term, chosen from the sample time, the thermal and auxiliary channels and a warm-up state
 * that only moves forward. AdmCurveDistance and AdmLinearCorrection then apply the curve
 * corrections, and InvertAdmCurves undoes those by a secant search. The caller must pass the same
 * state on every sample.
 */
#include "numeric/adm_model.h"

#include <cmath>

namespace kav::numeric {
namespace {

// Milliseconds to hours as the model has always computed it (1/3600000 rounded to a float).
constexpr double kHoursPerMs = 2.7777778655035945e-07;
// Up to 310000 ms of sample time the warm-up model is skipped, and only the warm flag picks the
// branch.
constexpr std::uint32_t kModelStartMs = 310000;
// Once v reaches 80% of thermalRef the ADM stays warm: with a thermalRef of 2.0 V, that happens
// from v = 1.6 V on.
constexpr double kWarmFraction = 0.8;
constexpr double kLatestWarmupHours = 2.5;

double Cubic(const float* k, double x) { return ((k[0] * x + k[1]) * x + k[2]) * x + k[3]; }

double WarmBranch(AdmThermalState& s, const AdmThermalParams& p, double delta, double r) {
  if (!s.stepDone) {
    // This is set only once, so that the warm line starts where the cold one is. At this delta, r
    // - delta*warmSlope - (coldSlope - warmSlope)*delta equals r - delta*coldSlope, so the switch
    // leaves no jump.
    s.stepOffset = static_cast<float>((p.coldSlope - p.warmSlope) * delta);
    s.stepDone = true;
    s.warm = true;
  }
  s.phase = 0;
  return r - delta * p.warmSlope - s.stepOffset;
}

double ColdBranch(AdmThermalState& s, const AdmThermalParams& p, double delta, double r, std::int32_t phase) {
  s.phase = phase;
  return r - delta * p.coldSlope;
}

}  // namespace

double AdmThermalCorrection(AdmThermalState& s, const AdmThermalParams& p, std::uint32_t t, double v, double a,
                            double r, bool* recalNeeded) {
  const float hours = static_cast<float>(t * kHoursPerMs);
  if (v >= kWarmFraction * p.thermalRef) s.warm = true;
  const double delta = v - p.thermalRef;
  double corrected = 0.0;
  if (p.modelAvailable && t > kModelStartMs) {
    // Cold phase 1 can hold only before warming has started. startHours follows each such sample,
    // so the warm-up is timed from the last one.
    if (std::fabs(a) >= p.channelLimit && !s.phaseStarted && !s.warm) {
      s.startHours = hours;
      corrected = ColdBranch(s, p, delta, r, 1);
    } else {
      s.phaseStarted = true;
      // Warming phase 2 ends at whichever comes first: warmupHours after startHours, 2.5 hours of
      // sample time, or warm.
      if (hours - s.startHours <= p.warmupHours && hours <= kLatestWarmupHours && !s.warm) {
        corrected = ColdBranch(s, p, delta, r, 2);
      } else {
        corrected = WarmBranch(s, p, delta, r);
      }
    }
  } else if (s.warm) {
    corrected = WarmBranch(s, p, delta, r);
  } else {
    s.startHours = hours;
    corrected = ColdBranch(s, p, delta, r, 1);
  }
  const double limit = s.phase == 0 ? p.driftLimitWarm : p.driftLimitCold;
  if (recalNeeded && std::fabs(p.bbThermal - v) >= limit) *recalNeeded = true;
  return corrected;
}

double AdmCurveDistance(const AdmCurves& c, double corrected, double s) {
  double d = 0.0;
  if (s > kAdmMinIntensity) {
    // Example: an intensity at or below band[0] uses curve 0, one at or below band[1] uses curve
    // 1, and any higher one uses curve 2.
    const int curve = s <= c.band[0] ? 0 : s <= c.band[1] ? 1 : 2;
    d = corrected - Cubic(c.intensityCurve[curve], s);
    d -= (s - c.cross[2]) * (d - c.cross[1]) * c.cross[0];
  }
  // At or below the minimum intensity d stays 0, so the result is -distanceCurve[3] -
  // targetOffset.
  const double e = Cubic(c.distanceCurve, d);
  return d - e - c.targetOffset;
}

double AdmLinearCorrection(const AdmCurves& c, double x) {
  return x - (c.param[1] * x + c.param[0]) - (c.bbRef - c.bbRefFactory);
}

double InvertAdmCurves(const AdmCurves& c, double distance, double s) {
  // The curves are small corrections of a near-identity map: a secant iteration converges in a few
  // steps from the distance itself.
  double x0 = distance;
  double f0 = AdmCompensatedDistance(c, x0, s) - distance;
  double x1 = distance - f0;
  for (int i = 0; i < 50; ++i) {
    const double f1 = AdmCompensatedDistance(c, x1, s) - distance;
    if (std::fabs(f1) < 1e-9) return x1;
    const double slope = (f1 - f0) / (x1 - x0);
    // A flat or non-finite secant would make the next step meaningless, so the current iterate is
    // returned.
    if (!std::isfinite(slope) || slope == 0.0) return x1;
    x0 = x1;
    f0 = f1;
    x1 -= f1 / slope;
  }
  return x1;
}

}  // namespace kav::numeric
