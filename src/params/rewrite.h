#pragma once
// Replacing chosen numbers of a parameter file while keeping everything else byte for byte.
//
// The positions come from the parse of the same text; each replaced token takes the new value in the
// rewrite's format for its item (six decimals; item 17 in exponent notation), so the layout, the
// other numbers, the line breaks and whatever follows item 35 stay as they were.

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
  NumberStyle style = NumberStyle::kForItem;
};

enum class RewriteStatus : std::uint8_t {
  kOk,
  kNoSuchNumber,  // the parse did not reach that token, or it is a text token or a count
  kDuplicate,     // two changes name the same token
  kBadValue,      // the value is not finite
  kTextMismatch,  // the positions do not fit the text (not the parse of this text)
};

const char* ToString(RewriteStatus status);

// Writes the text with the changes applied into *out. On any status but kOk, *out is left alone.
RewriteStatus ReplaceNumbers(std::string_view original, const ParameterFile& parsed, const NumberChange* changes,
                             std::size_t changeCount, std::string* out);

}  // namespace kav::params
