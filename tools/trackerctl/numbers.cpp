/*
 * Reads decimal numbers strictly. DecimalSyntax first checks the whole text against a plain
 * grammar of sign, digits, fraction and exponent, and only then do strtod or strtoll convert it,
 * with out-of-range results refused. kNumber and kWhole wrap the two parsers for CLI11, returning
 * an empty string to accept and a message to refuse.
 */
#include "numbers.h"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>

namespace trackerctl {

namespace {

// Advances *i past a run of ASCII digits and reports whether at least one was consumed; the
// unsigned char cast keeps isdigit defined for bytes above 127.
bool Digits(const std::string& text, std::size_t* i) {
  const std::size_t start = *i;
  while (*i < text.size() && std::isdigit(static_cast<unsigned char>(text[*i])) != 0) ++*i;
  return *i > start;
}

// Optional sign, digits with an optional fraction, an optional exponent; nothing else.
bool DecimalSyntax(const std::string& text, bool whole) {
  std::size_t i = 0;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
  // Digits may stand before or after the point, but some must exist: "5." and ".5" pass, while "."
  // and "-" fail.
  bool digits = Digits(text, &i);
  if (!whole && i < text.size() && text[i] == '.') {
    ++i;
    digits = Digits(text, &i) || digits;
  }
  if (!digits) return false;
  // An exponent needs at least one digit: "1e5" and "1e-5" pass, "1e" and "1e+" fail.
  if (!whole && i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    if (!Digits(text, &i)) return false;
  }
  // Anything left over, such as a trailing space or "x", refuses the whole text.
  return i == text.size();
}

}  // namespace

bool ParseNumber(const std::string& text, double* value) {
  if (!DecimalSyntax(text, false)) return false;
  // errno is cleared so that an ERANGE left by an earlier call is not blamed on this one; "1e999"
  // overflows and is refused.
  errno = 0;
  const double v = std::strtod(text.c_str(), nullptr);
  if (errno == ERANGE || !std::isfinite(v)) return false;
  *value = v;
  return true;
}

bool ParseWhole(const std::string& text, long long* value) {
  if (!DecimalSyntax(text, true)) return false;
  errno = 0;
  // The syntax check already ruled out prefixes such as "0x", so strtoll sees only signed digits;
  // "9223372036854775808" exceeds LLONG_MAX, sets ERANGE and is refused.
  const long long v = std::strtoll(text.c_str(), nullptr, 10);
  if (errno == ERANGE) return false;
  *value = v;
  return true;
}

const CLI::Validator kNumber(
    [](std::string& text) {
      double v = 0.0;
      return ParseNumber(text, &v) ? std::string() : "'" + text + "' is not a finite decimal number";
    },
    "NUMBER");

const CLI::Validator kWhole(
    [](std::string& text) {
      long long v = 0;
      return ParseWhole(text, &v) ? std::string() : "'" + text + "' is not a whole number";
    },
    "WHOLE");

}  // namespace trackerctl
