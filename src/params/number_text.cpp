/*
 * Turns number tokens of a parameter file into float or int values and formats replacement numbers
 * back into text, using from_chars and to_chars so the locale plays no part. ParseFloatToken
 * strips one '+', refuses any character outside digits, '.', 'e', 'E' and signs, then parses as
 * float, and falls back to a double parse to tell underflow from overflow. ParseCountToken checks
 * the digits itself before from_chars. FormatNumber picks fixed or scientific form and a precision
 * from the style that StyleForItem gives an item.
 */
#include "params/number_text.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <system_error>

namespace kav::params {
namespace {

// C's input takes one leading '+'; from_chars does not, so it is dropped here (but not "+-1").
bool StripPlus(std::string_view* token) {
  if (!token->empty() && token->front() == '+') {
    token->remove_prefix(1);
    // After one '+' is dropped, a token that is now empty or starts with another sign is refused,
    // so "+" and "+-1" fail.
    if (token->empty() || token->front() == '+' || token->front() == '-') return false;
  }
  return !token->empty();
}

// from_chars also reads "inf", "nan" and "infinity"; a parameter file has no use for them.
bool LooksDecimal(std::string_view token) {
  // Only the character set is checked here; a bad order such as "1e2e3" makes from_chars stop
  // early, and ParseFloatToken's end check then refuses it.
  for (const char c : token) {
    const bool ok = (c >= '0' && c <= '9') || c == '.' || c == 'e' || c == 'E' || c == '+' || c == '-';
    if (!ok) return false;
  }
  return true;
}

}  // namespace

bool ParseFloatToken(std::string_view token, float* value) {
  if (!StripPlus(&token) || !LooksDecimal(token)) return false;
  const char* first = token.data();
  const char* last = first + token.size();
  float parsed = 0.0f;
  const auto [end, ec] = std::from_chars(first, last, parsed, std::chars_format::general);
  if (end != last) return false;
  // Example: "1e-50" is below float range, the double parse gives 1e-50, which is not above float
  // max, and the cast yields 0. "1e50" parses as a double but is above float max and is refused.
  if (ec == std::errc::result_out_of_range) {
    // Either overflow (refused) or underflow, which C's input turns into 0 or a subnormal value.
    double wide = 0.0;
    const auto [wideEnd, wideEc] = std::from_chars(first, last, wide, std::chars_format::general);
    if (wideEnd != last || wideEc != std::errc() || std::fabs(wide) > std::numeric_limits<float>::max()) {
      return false;
    }
    parsed = static_cast<float>(wide);
  } else if (ec != std::errc()) {
    return false;
  }
  if (!std::isfinite(parsed)) return false;
  *value = parsed;
  return true;
}

bool ParseCountToken(std::string_view token, int* value) {
  if (!StripPlus(&token)) return false;
  // StripPlus left the token non-empty. A leading '-' stays in the token because from_chars reads
  // it, and only the characters after it are checked, so "-" alone and "--1" fail.
  const std::string_view digits = token.front() == '-' ? token.substr(1) : token;
  if (digits.empty()) return false;
  for (const char c : digits) {
    if (c < '0' || c > '9') return false;
  }
  int parsed = 0;
  const auto [end, ec] = std::from_chars(token.data(), token.data() + token.size(), parsed);
  // from_chars reports a value beyond the int range as an error, so "3000000000" is refused here.
  if (ec != std::errc() || end != token.data() + token.size()) return false;
  *value = parsed;
  return true;
}

NumberStyle StyleForItem(int item) {
  switch (item) {
    case 17:
      return NumberStyle::kExponent7;
    case 31:
      return NumberStyle::kFixed8;
    case 32:
      return NumberStyle::kExponent6;
    default:
      return NumberStyle::kFixed6;
  }
}

std::size_t FormatNumber(double value, NumberStyle style, char* out, std::size_t capacity) {
  if (!std::isfinite(value) || capacity == 0) return 0;
  std::chars_format format = std::chars_format::fixed;
  int precision = 6;
  switch (style) {
    case NumberStyle::kExponent7:
      format = std::chars_format::scientific;
      precision = 7;
      break;
    case NumberStyle::kFixed8:
      precision = 8;
      break;
    case NumberStyle::kExponent6:
      format = std::chars_format::scientific;
      break;
    case NumberStyle::kFixed6:
    case NumberStyle::kForItem:
      break;
  }
  // Example: 0.5 as kExponent7 gives "5.0000000e-01" and as kFixed6 gives "0.500000". If the
  // buffer is too small, to_chars reports an error and the length returned is 0.
  const auto [end, ec] = std::to_chars(out, out + capacity, value, format, precision);
  if (ec != std::errc()) return 0;
  return static_cast<std::size_t>(end - out);
}

}  // namespace kav::params
