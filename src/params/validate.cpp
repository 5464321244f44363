/*
 * Collects into a bit mask the conditions of a parsed file that would make later arithmetic divide
 * by zero or search an unsorted table. Values that were not read are skipped. Level tables are
 * checked only when level calibration was loaded.
 */
#include "params/validate.h"

#include <vector>

namespace kav::params {
namespace {

bool EncoderAscending(const EncoderTable& table) {
  for (std::size_t i = 1; i < table.pairs.size(); ++i) {
    // The ascent must be strict, and a NaN angle fails because the comparison is false; tables of
    // zero or one pair pass.
    if (!(table.pairs[i - 1].angle < table.pairs[i].angle)) return false;
  }
  return true;
}

bool KnotsAscending(const std::vector<float>& knots) {
  for (std::size_t i = 1; i < knots.size(); ++i) {
    if (!(knots[i - 1] < knots[i])) return false;
  }
  return true;
}

bool Inverted(const Value& maximum, const Value& minimum) {
  // Only a pair with both values read can be inverted.
  return maximum.read && minimum.read && maximum.value < minimum.value;
}

}  // namespace

std::uint32_t ValidateParameterFile(const ParameterFile& file) {
  std::uint32_t issues = 0;
  if (!EncoderAscending(file.encoderAz)) issues |= kEncoderAzNotAscending;
  if (!EncoderAscending(file.encoderEl)) issues |= kEncoderElNotAscending;
  if (file.levelCalLoaded()) {
    for (const LevelTable& table : file.levelTables) {
      if (!KnotsAscending(table.abscissae)) issues |= kLevelKnotsNotAscending;
      // Only an exact 0 in a read divisor of a table with knots counts.
      if (table.knotCount > 0 && table.trailing[2].read && table.trailing[2].value == 0.0f) {
        issues |= kLevelDivisorZero;
      }
    }
  }
  for (const std::size_t i : {4u, 5u}) {
    if (file.encoderTerms[i].read && file.encoderTerms[i].value == 0.0f) issues |= kEncoderTermScaleZero;
  }
  const auto& A = file.staging;
  if (Inverted(A[85], A[86]) || Inverted(A[87], A[88]) || Inverted(A[89], A[90]) || Inverted(A[91], A[92])) {
    issues |= kSoftLimitsInverted;
  }
  for (const std::size_t i : {66u, 67u}) {
    // Flags 0, negative values and NaN.
    if (A[i].read && !(A[i].value > 0.0f)) issues |= kToleranceNotPositive;
  }
  return issues;
}

}  // namespace kav::params
