#include "params/mapping.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace kav::params {
namespace {

// Staging values that are all there.
struct PlainSource {
  const float* a;
  bool Has(int) const { return true; }
  float At(int i) const { return a[i]; }
};

// Staging values of a parsed file: only those that were read.
struct ParsedSource {
  const ParameterFile& file;
  bool Has(int i) const { return file.staging[static_cast<std::size_t>(i)].read; }
  float At(int i) const { return file.staging[static_cast<std::size_t>(i)].value; }
};

// The mapping table, row by row. Every write first checks that its sources are present, so the
// same code serves the full mapping and the load of a partly read file.
template <typename Source>
void Map(const Source& A, float* R, float* K) {
  const auto copy = [&](float* dst, int index, int a) {
    if (A.Has(a)) dst[index] = A.At(a);
  };
  const auto negate = [&](float* dst, int index, int a) {
    if (A.Has(a)) dst[index] = -A.At(a);
  };
  const auto radians = [&](int index, int a) {
    if (A.Has(a)) K[index] = static_cast<float>(A.At(a) * kDegToRad);
  };
  const auto integer = [&](int index, int a) {
    if (A.Has(a)) SetRecordInteger(R, index, TruncateToInt32(A.At(a)));
  };
  // K[7..10]: the beam-offset bias, -(scale x raw zero) with the raw zero as mapped into R[89..92].
  const auto bias = [&](int index, int scale, int zero) {
    if (A.Has(scale) && A.Has(zero)) K[index] = -(A.At(scale) * A.At(zero));
  };

  // Item 5: of each pair of lines, the first line's first four numbers go to R[12k+6..12k+9] and
  // the second line's first four to R[12k..12k+3]; numbers 5 and 6 of every line are not used.
  for (int k = 0; k < 4; ++k) {
    for (int j = 0; j < 4; ++j) {
      copy(R, 12 * k + 6 + j, 12 * k + j);
      copy(R, 12 * k + j, 12 * k + 6 + j);
    }
  }
  copy(R, 62, 56);
  copy(R, 58, 57);
  copy(R, 70, 58);
  copy(R, 66, 59);
  for (const int zeroed : {56, 57, 59, 60, 61, 63, 64, 65, 67, 68, 69, 71}) R[zeroed] = 0.0f;
  copy(R, 76, 60);
  copy(R, 77, 61);
  negate(R, 79, 62);
  negate(R, 78, 63);
  copy(R, 83, 64);
  copy(R, 82, 65);
  for (int i = 0; i < 10; ++i) copy(R, 87 + i, 71 + i);
  negate(R, 81, 81);
  negate(R, 80, 82);
  copy(R, 85, 83);
  copy(R, 84, 84);
  copy(R, 86, 122);
  const int integerTargets[] = {101, 99, 105, 103, 102, 100, 106, 104};
  for (int i = 0; i < 8; ++i) integer(integerTargets[i], 94 + i);
  copy(R, 107, 102);
  for (int i = 0; i < 7; ++i) copy(R, 108 + i, 103 + i);
  copy(R, 115, 133);
  copy(R, 116, 134);
  R[117] = 0.0f;
  copy(R, 118, 132);
  for (int i = 0; i < 3; ++i) copy(R, 119 + i, 129 + i);
  copy(R, 122, 128);
  copy(R, 123, 110);
  copy(R, 124, 111);

  copy(K, 0, 113);
  copy(K, 1, 114);
  copy(K, 2, 70);
  radians(3, 93);
  copy(K, 4, 116);
  copy(K, 5, 117);
  radians(6, 119);
  bias(7, 103, 73);
  bias(8, 105, 74);
  bias(9, 107, 75);
  bias(10, 109, 76);
  copy(K, 11, 115);
  copy(K, 12, 118);
  copy(K, 13, 120);
  copy(K, 14, 112);
  copy(K, 21, 124);
  radians(22, 125);
  radians(23, 123);
}

}  // namespace

void MapStaging(const float A[kStagingSize], float R[kRecordSize], float K[kCalParamSize]) {
  Map(PlainSource{A}, R, K);
}

void MapFile(const ParameterFile& file, float R[kRecordSize], float K[kCalParamSize]) {
  Map(ParsedSource{file}, R, K);
  if (file.recordEntry98.read) R[record::kItem17] = file.recordEntry98.value;
  for (std::size_t i = 0; i < file.encoderTerms.size(); ++i) {
    if (file.encoderTerms[i].read) K[calparam::kFirstEncoderTerm + i] = file.encoderTerms[i].value;
  }
}

std::array<float, kStagingSize> StagingValues(const ParameterFile& file) {
  std::array<float, kStagingSize> values{};
  for (std::size_t i = 0; i < values.size(); ++i) values[i] = file.staging[i].value;
  return values;
}

std::int32_t TruncateToInt32(float value) {
  if (std::isnan(value)) return 0;
  // 2^31 is exact in float; every float below it in magnitude truncates into range.
  constexpr float kLimit = 2147483648.0f;
  if (value >= kLimit) return std::numeric_limits<std::int32_t>::max();
  if (value <= -kLimit) return std::numeric_limits<std::int32_t>::min();
  return static_cast<std::int32_t>(value);
}

bool IsIntegerEntry(int index) { return index >= record::kFirstInteger && index <= record::kLastInteger; }

std::int32_t RecordInteger(const float R[kRecordSize], int index) {
  std::int32_t value = 0;
  std::memcpy(&value, &R[index], sizeof value);
  return value;
}

void SetRecordInteger(float R[kRecordSize], int index, std::int32_t value) {
  std::memcpy(&R[index], &value, sizeof value);
}

std::array<float, 4> HomePosition(const float R[kRecordSize]) {
  return {R[record::kHomeElevation], R[record::kHomeAzimuth], R[record::kHomeThird], R[record::kHomeFourth]};
}

}  // namespace kav::params
