#pragma once
// The six geometric parameters of a quick verification (QVC), from one cycle of the two-face
// measurement table. Pure arithmetic: the log entries and the verification share it.

namespace kav::calibration {

// One cycle of the table: points A, B, C, D, each five floats in this order.
constexpr int kQvcPoints = 4;
constexpr int kQvcFieldsPerPoint = 5;
constexpr int kQvcCycleFloats = kQvcPoints * kQvcFieldsPerPoint;
constexpr int kQvcCycles = 3;

enum QvcField {
  kQvcDistance = 0,  // mean front-face distance, mm
  kQvcFrontV = 1,    // mean front-face vertical angle, radians
  kQvcFrontH = 2,    // mean front-face horizontal angle, radians
  kQvcBackV = 3,     // mean of (the vertical half turn - back-face vertical angle), radians
  kQvcBackH = 4,     // mean of (back-face horizontal angle - the azimuth turn), radians
};

enum QvcPoint { kQvcPointA = 0, kQvcPointB = 1, kQvcPointC = 2, kQvcPointD = 3 };

// Order of the six values, as hosts receive them.
enum QvcValue {
  kQvcSquareness = 0,  // degrees
  kQvcTOffset = 1,     // T-axis offset, mm
  kQvcZOffset = 2,     // Z-axis offset, mm
  kQvcTBeam = 3,       // T-axis beam deviation, degrees
  kQvcZBeam = 4,       // Z-axis beam deviation, degrees
  kQvcTvDistance = 5,  // T-V distance, mm
  kQvcValueCount = 6,
};

// Computes the six values from `cycle` (kQvcCycleFloats floats). A and B must lie at different
// distances (QvcDistancesDistinct); equal ones give offsets that are not finite.
void QvcParameters(const float* cycle, float* values);

// Points A and B of a cycle lie far enough apart in distance for the offsets to be separated from
// the beam deviations: the formulas divide by 1/dA - 1/dB.
constexpr double kQvcMinDistanceSeparationMm = 1.0;
bool QvcDistancesDistinct(const float* cycle);

// Results no real tracker has: offsets and the T-V distance beyond 10 mm, beam deviations and
// squareness beyond 1 degree. A result outside them (or not finite) comes from a fault of the
// measurement (a wrong face, a lost count, a degenerate geometry), never from the instrument.
constexpr double kQvcMaxLengthMm = 10.0;
constexpr double kQvcMaxAngleDeg = 1.0;
bool QvcValuesFinite(const float* values);
bool QvcValuesPlausible(const float* values);

}  // namespace kav::calibration
