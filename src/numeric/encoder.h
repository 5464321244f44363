#pragma once
// Encoder error correction by table interpolation.
//
// A table holds n pairs of floats (angle in degrees, error in arc-seconds), ascending by angle.
// The error is subtracted from the raw angle inside the table's span; outside it (and with no table)
// the raw angle passes unchanged. None of these functions allocates: they run once per sample.

namespace kav::numeric {

// Corrected angle in degrees, kept in double. The float result of calibrate_encoder() rounds the
// angle to about 3e-5 degree at 270 degrees; the simulator and the inverse need the full value.
double calibrate_encoder_precise(double angle, int n, const float* table);

// Corrected angle in degrees, as the tracker object returns it.
float calibrate_encoder(double angle, int n, const float* table);

// The raw angle whose calibrate_encoder_precise() is `corrected` (to better than 1e-9 degree).
// Where no raw angle maps there exactly (a table whose end errors are not zero leaves a step at its
// ends), the raw angle whose correction comes closest is returned.
double invert_encoder(double corrected, int n, const float* table);

}  // namespace kav::numeric
