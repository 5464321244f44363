#pragma once
// Numbers of the parameter file as text, both ways, independent of the locale.
//
// Reading accepts what C's formatted float input accepts for a decimal number ("1.5e-07", "-0.25",
// "+3", ".5", "7."), but a token must be a number as a whole: "1.5abc" is refused, and so are
// values that are not finite (inf, nan) or lie outside the float range. Hexadecimal floats are not
// accepted: no parameter file is written with them.

#include <cstddef>
#include <string_view>

namespace kav::params {

// The float value of a whole token, rounded as C's formatted input rounds it. False when the token
// is not a finite decimal number within the float range (values that underflow become 0 or
// subnormal, as with C's input).
bool ParseFloatToken(std::string_view token, float* value);

// An integer count: optional sign and decimal digits only. False for anything else or for values
// outside the int range.
bool ParseCountToken(std::string_view token, int* value);

// How a replaced number is written, after the rewrite's own formats.
enum class NumberStyle {
  kFixed6,     // "%f": six decimals (items 5-16, 18-30, 33-35)
  kExponent7,  // "%.7e": item 17
  kFixed8,     // "%.8f": item 31
  kExponent6,  // "%e": item 32
  kForItem,    // the one of the above that the rewrite uses for the item
};

NumberStyle StyleForItem(int item);

// Writes `value` in `style` (kForItem is taken as kFixed6) into out[0..capacity), without a
// terminating zero. Returns the length, or 0 when the value is not finite or does not fit.
std::size_t FormatNumber(double value, NumberStyle style, char* out, std::size_t capacity);

}  // namespace kav::params
