#pragma once
// Checks of a parsed parameter file that the numeric code relies on, kept apart from the parse: a
// file can be read in full and still hold values that would divide by zero or search a table that
// is not sorted.

#include <cstdint>

#include "params/parameter_file.h"

namespace kav::params {

enum ValidationIssue : std::uint32_t {
  kEncoderAzNotAscending = 1u << 0,   // item 26 angles not strictly ascending
  kEncoderElNotAscending = 1u << 1,   // item 27 angles not strictly ascending
  kLevelKnotsNotAscending = 1u << 2,  // a level table's abscissae not strictly ascending (the spline
                                      // divides by their spacing)
  kLevelDivisorZero = 1u << 3,        // a level table's divisor for outside values is 0
  kEncoderTermScaleZero = 1u << 4,    // item 18 number 5 or 6 is 0 (the eccentricity terms divide by them)
  kSoftLimitsInverted = 1u << 5,      // a maximum below its minimum (items 10, lines 4 and 5)
  kToleranceNotPositive = 1u << 6,    // item 8, numbers 5 or 6 not above 0
};

// The issues found among the values that were read, or-ed together; 0 when there is none.
std::uint32_t ValidateParameterFile(const ParameterFile& file);

}  // namespace kav::params
