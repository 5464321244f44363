#pragma once
// Values of the parameter file that go to fields of the tracker object rather than to the
// parameter record: the motion settings of items 8, 10, 15, 16 and the ADM model of items 24 to 35.
//
// The Apply functions write only the values that were read, so the fields of numbers that could not
// be read keep what they held.

#include <array>

#include "params/parameter_file.h"

namespace kav::params {

// A value whose magnitude is at most this counts as "not set" for the substitutions below.
inline constexpr float kNotSetMagnitude = 1e-20f;
inline constexpr float kDefaultAdmDriftLimitCold = 0.25f;  // V
inline constexpr float kDefaultAdmDriftLimitWarm = 0.1f;   // V
inline constexpr float kDefaultAdmChannelLimit = 0.03f;    // V
inline constexpr float kDefaultAdmWarmupHours = 1.0f;      // hours

// `fallback` when |value| <= 1e-20, else `value`. The load substitutes the two drift limits, the
// ADM channel limit and the warm-up hours this way; the rewrite of the file does not.
float SubstituteIfNotSet(float value, float fallback);

// Fields filled from items 8, 10, 15 and 16 (doubles in the tracker object).
struct MotionSettings {
  double azTolerance = 0.0;             // A[66], degrees
  double elTolerance = 0.0;             // A[67], degrees
  std::array<double, 4> softLimits{};   // A[85..88]: max az, min az, max el, min el
  std::array<double, 4> softLimits2{};  // A[89..92]: the same for the second axes
  double elHomeOffset = 0.0;            // A[121], degrees
  double birdBathDistance = 0.0;        // A[122], mm
  double expansionCoef = 0.0;           // A[126], ppm per degree Celsius
  double refTemperature = 0.0;          // A[127], degrees Celsius
};

void ApplyMotionSettings(const ParameterFile& file, MotionSettings* settings);

// The ADM model's parameter-file members, named after them.
struct AdmSettings {
  std::array<float, 24> tables{};                        // m_admTables (item 24)
  float driftLimitCold = 0.0f;                           // item 24, group 3 entry 0 [0.25]
  float driftLimitWarm = 0.0f;                           // item 24, group 3 entry 1 [0.1]
  std::array<float, 3> cross{};                          // m_admCross: factor, distance reference, intensity reference
  std::array<float, 3> crossKept{};                      // item 25, numbers 4 to 6
  std::array<float, 2> band{};                           // m_admBand, V
  std::array<std::array<float, 4>, 3> intensityCurve{};  // rows of s^3, s^2, s, 1 (mm)
  std::array<float, 4> distanceCurve{};                  // d^3, d^2, d, 1 (mm)
  std::array<float, 2> searchParam{};                    // m_admSearchParam: elevation, azimuth offset (degrees)
  float targetOffset = 0.0f;                             // mm
  float bbRefFactory = 0.0f;                             // mm
  float thermalRefFactory = 0.0f;                        // V
  float thermalRef = 0.0f;                               // V, copied from the factory value by the load
  std::array<float, 2> param{};                          // m_admParam entries 0 (offset, mm) and 1 (scale)
  float channelLimit = 0.0f;                             // V [0.03]
  float warmupHours = 0.0f;                              // hours [1.0]
  float coldSlope = 0.0f;                                // mm/V
  float warmSlope = 0.0f;                                // mm/V
};

// As the load does it: with the substitutions of small values and the copy of the thermal reference.
void ApplyAdmSettings(const ParameterFile& file, AdmSettings* settings);

}  // namespace kav::params
