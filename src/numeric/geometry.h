#pragma once
// Geometric compensation of the tracker: axis offsets, beam deviations, squareness and encoder
// eccentricity applied to the distance and the two angles.
//
// K is the 24-float geometric model of the parameter file. Entries used: 2 T-V distance (mm),
// 3 squareness (rad), 4 T-axis offset (mm), 5 Z-axis offset (mm), 6 T-axis beam deviation (rad),
// 15 to 20 the encoder eccentricity terms (15, 16 azimuth, scaled by 19; 17, 18 elevation, scaled
// by 20), 23 Z-axis beam deviation (rad). Angles are in radians, h the azimuth and v the elevation,
// the distance in mm. Neither forward function allocates: they run once per sample.

namespace kav::numeric {

// Corrects the distance and both angles in place. Every term is computed from the values on entry;
// the writes go v, h, d. Distances near 0 and v near +-90 degrees are not guarded (divisions by
// d and cos v): callers pass tracked distances.
void CalibrationProcedure(float* distance, double* h, double* v, const float* K);

// The same model with the distance kept in double, for the simulator and the inverse.
void CalibrationProcedure(double* distance, double* h, double* v, const float* K);

// Given the compensated distance and angles, replaces them with the raw ones whose
// CalibrationProcedure() gives them back (angles to about 1e-13 rad, the distance to about 1e-12 of
// itself). Returns false, leaving the values unchanged, for non-finite input; returns false with the
// last iterate when the iteration does not settle (only for unphysical parameters).
bool InvertCalibrationProcedure(double* distance, double* h, double* v, const float* K);

}  // namespace kav::numeric
