#pragma once
// Conventions of the face change shared by the checking and backsight operations.

namespace kav::calibration {

constexpr double kHalfTurn = 180.0;

// The horizontal half turn that reaches the back face: -180 degrees from a front face at a
// non-negative azimuth, else +180, so that the azimuth stays near the middle of its range.
inline double HorizontalHalfTurn(bool hNonNeg) { return hNonNeg ? -kHalfTurn : kHalfTurn; }

}  // namespace kav::calibration
