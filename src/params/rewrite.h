#pragma once
// Writing a parameter file anew with some of its numbers changed.
//
// The file is written item by item in the tracker's own layout and formats: text tokens one a line,
// numbers with six decimals (item 17 in exponent notation, items 31 and 32 in their own formats),
// the lines as the layout lists them. The values come from the parse of the same text, so a file
// that is already in these formats comes back byte for byte, apart from the changed numbers.
// Whatever follows the last rewritten item is copied unchanged (after the blanks that end the last
// line, which the writer writes itself, so that repeated rewrites do not grow the file).

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "params/number_text.h"
#include "params/parameter_file.h"

namespace kav::params {

struct NumberChange {
  int item = 0;               // 1 to 35
  std::uint32_t ordinal = 0;  // 1-based number inside the item ("item 14, number 5")
  double value = 0.0;
};

// How far the rewrite reformats: the whole file, or items 1 to 29 with everything after item 29
// copied character by character (the distance calibration leaves the ADM items as they stand).
enum class RewriteExtent : std::uint8_t { kAllItems, kThroughItem29 };

enum class RewriteStatus : std::uint8_t {
  kOk,
  kIncomplete,    // the parse did not read all 35 items: the layout of the rest is unknown
  kNoSuchNumber,  // the change names a text token, a count or a number the item does not have
  kDuplicate,     // two changes name the same number
  kBadValue,      // the value is not finite or does not fit its format
  kTextMismatch,  // the positions do not fit the text (not the parse of this text)
};

const char* ToString(RewriteStatus status);

// Writes the file anew with the changes applied into *out. On any status but kOk, *out is left
// alone.
RewriteStatus RewriteParameterFile(std::string_view original, const ParameterFile& parsed, const NumberChange* changes,
                                   std::size_t changeCount, RewriteExtent extent, std::string* out);

}  // namespace kav::params
