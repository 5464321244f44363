#pragma once
// The ADM distance model: thermal (warm-up) correction of the raw ADM distance, then the intensity
// curves, the intensity-distance cross term, the distance curve, the reflector offset and the linear
// correction. Shared by the real-time calculation, the capture retrieval and the simulator (which
// inverts it).

#include <cstdint>

namespace kav::numeric {

// Below this smoothed intensity (V) the ADM has no usable signal.
constexpr double kAdmMinIntensity = 0.15;

struct AdmCurves {
  float band[2];                // intensity limits between the three intensity curves
  float intensityCurve[3][4];   // coefficients of s^3, s^2, s, 1
  float cross[3];               // factor, distance reference, intensity reference
  float distanceCurve[4];       // coefficients of d^3, d^2, d, 1
  float targetOffset;           // mm
  float param[2];               // linear correction: offset, scale
  float bbRef;                  // current bird-bath reference, mm
  float bbRefFactory;           // factory bird-bath reference, mm
};

struct AdmThermalParams {
  float thermalRef;      // thermal channel of a warmed-up ADM, V
  bool modelAvailable;   // the warm-up model may run
  float channelLimit;    // limit on the auxiliary channel, V
  float warmupHours;
  float coldSlope;       // mm/V
  float warmSlope;       // mm/V
  float bbThermal;       // thermal channel at the last bird-bath calibration, V
  float driftLimitCold;  // V
  float driftLimitWarm;  // V
};

// Warm-up state; it only moves forward (cold, warming, warm) for the life of the tracker.
struct AdmThermalState {
  bool warm = false;
  bool phaseStarted = false;
  bool stepDone = false;
  float stepOffset = 0.0f;
  float startHours = 0.0f;
  std::int32_t phase = 1;  // 1 cold, 2 warming, 0 warm
};

// Thermal correction of the raw distance r (mm) at sample time t (ms) with thermal channel v and
// auxiliary channel a (V). Updates the state; sets *recalNeeded (never clears it) when the thermal
// channel has drifted from its bird-bath value by the phase's limit.
double AdmThermalCorrection(AdmThermalState& state, const AdmThermalParams& p, std::uint32_t t, double v, double a,
                            double r, bool* recalNeeded);

// Intensity curve, cross term, distance curve and reflector offset: the distance x before the
// linear correction, from the thermally corrected distance and the smoothed intensity s.
double AdmCurveDistance(const AdmCurves& c, double corrected, double s);

// The linear correction and the bird-bath reference change applied to x.
double AdmLinearCorrection(const AdmCurves& c, double x);

// Whole curve part: AdmLinearCorrection(AdmCurveDistance(...)).
inline double AdmCompensatedDistance(const AdmCurves& c, double corrected, double s) {
  return AdmLinearCorrection(c, AdmCurveDistance(c, corrected, s));
}

// The thermally corrected distance whose compensated distance is `distance` at intensity s
// (s above kAdmMinIntensity); iterates to well below a micrometre.
double InvertAdmCurves(const AdmCurves& c, double distance, double s);

}  // namespace kav::numeric
