/*
 * Checks how parsed parameter values reach the record array R and the calibration array K.
 * MapStaging is fed a staging array of distinct values, and each record entry is compared with a
 * row table of copies, negations and truncated integers. MapFile is run on fixtures and must match
 * MapStaging of the same file's staging values bit for bit. Arrays are filled with a sentinel
 * first, so an entry the mapping never wrote still holds it. The remaining tests cover default
 * substitution for small settings, ADM and motion settings read from fixtures, and the validator
 * on fixtures spoiled one field at a time.
 */
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <set>
#include <vector>

#include "fixture_text.h"
#include "params/mapping.h"
#include "params/settings.h"
#include "params/validate.h"

namespace kav::params {
namespace {

using test::FixtureText;

// Every output array is filled with this before a mapping call; an entry that still holds it
// afterwards was not written by that call.
constexpr float kSentinel = -12345.5f;
// Expected values multiply a float by this double and only then narrow to float, so the exact
// comparisons below match a mapping that computes the same way.
constexpr double kD = 0.01745329251994;

// How a record row takes its staging value: copied, copied with its sign flipped, or truncated to
// a 32-bit integer whose bits are stored in the float slot and read back through RecordInteger.
enum class Op { kCopy, kNegate, kInteger };
// r is the record index written, a the staging index read.
struct RecordRow {
  int r;
  int a;
  Op op;
};

// The mapping into the record, row by row as the file's documentation gives it.
std::vector<RecordRow> RecordRows() {
  std::vector<RecordRow> rows;
  // Four blocks of twelve entries; inside each block, entries 0..3 and 6..9 swap places. For
  // example, k = 1, j = 2 gives R[20] = A[14] and R[14] = A[20].
  for (int k = 0; k < 4; ++k) {
    for (int j = 0; j < 4; ++j) {
      rows.push_back({12 * k + 6 + j, 12 * k + j, Op::kCopy});
      rows.push_back({12 * k + j, 12 * k + 6 + j, Op::kCopy});
    }
  }
  // Rows that follow no pattern, including the negated pairs and the integer entries 99 to 106.
  const RecordRow fixed[] = {
      {62, 56, Op::kCopy},     {58, 57, Op::kCopy},      {70, 58, Op::kCopy},      {66, 59, Op::kCopy},
      {76, 60, Op::kCopy},     {77, 61, Op::kCopy},      {79, 62, Op::kNegate},    {78, 63, Op::kNegate},
      {83, 64, Op::kCopy},     {82, 65, Op::kCopy},      {81, 81, Op::kNegate},    {80, 82, Op::kNegate},
      {85, 83, Op::kCopy},     {84, 84, Op::kCopy},      {86, 122, Op::kCopy},     {101, 94, Op::kInteger},
      {99, 95, Op::kInteger},  {105, 96, Op::kInteger},  {103, 97, Op::kInteger},  {102, 98, Op::kInteger},
      {100, 99, Op::kInteger}, {106, 100, Op::kInteger}, {104, 101, Op::kInteger}, {107, 102, Op::kCopy},
      {115, 133, Op::kCopy},   {116, 134, Op::kCopy},    {118, 132, Op::kCopy},    {122, 128, Op::kCopy},
      {123, 110, Op::kCopy},   {124, 111, Op::kCopy},
  };
  rows.insert(rows.end(), std::begin(fixed), std::end(fixed));
  // Three contiguous runs: R[87..96] from A[71..80], R[108..114] from A[103..109], and R[119..121]
  // from A[129..131].
  for (int i = 0; i < 10; ++i) rows.push_back({87 + i, 71 + i, Op::kCopy});
  for (int i = 0; i < 7; ++i) rows.push_back({108 + i, 103 + i, Op::kCopy});
  for (int i = 0; i < 3; ++i) rows.push_back({119 + i, 129 + i, Op::kCopy});
  return rows;
}

// Raw bit pattern of a float, so entries holding integer bits or NaN compare exactly rather than
// by float equality.
std::uint32_t Bits(float value) {
  std::uint32_t bits = 0;
  std::memcpy(&bits, &value, sizeof bits);
  return bits;
}

// Record entries MapStaging sets to zero without reading any staging value; they count as named,
// so the sentinel check skips them.
const int kZeroedEntries[] = {56, 57, 59, 60, 61, 63, 64, 65, 67, 68, 69, 71, 117};

// Distinct values with a fraction and alternating sign, so truncation and negation show.
std::array<float, kStagingSize> DistinctStaging() {
  std::array<float, kStagingSize> a{};
  // Odd indices are negative. For example, i = 95 gives -95.75, so truncation (-95) and flooring
  // (-96) give different answers, and a lost negation shows as a sign change.
  for (int i = 0; i < kStagingSize; ++i) a[i] = (i % 2 == 1 ? -1.0f : 1.0f) * (static_cast<float>(i) + 0.75f);
  return a;
}

// Each mapped row must hold its value, each zeroed entry 0, and every other record entry the
// sentinel, so a stray write anywhere in R fails the test.
TEST(MapStaging, WritesEveryRecordRowAndNothingElse) {
  const auto A = DistinctStaging();
  std::array<float, kRecordSize> R;
  std::array<float, kCalParamSize> K;
  R.fill(kSentinel);
  K.fill(kSentinel);
  MapStaging(A.data(), R.data(), K.data());

  // Collects every entry the mapping is allowed to write: the zeroed ones here, and the row
  // targets as the loop goes.
  std::set<int> named(std::begin(kZeroedEntries), std::end(kZeroedEntries));
  for (const RecordRow& row : RecordRows()) {
    SCOPED_TRACE(row.r);
    named.insert(row.r);
    switch (row.op) {
      case Op::kCopy:
        EXPECT_EQ(R[row.r], A[row.a]);
        break;
      case Op::kNegate:
        EXPECT_EQ(R[row.r], -A[row.a]);
        break;
      case Op::kInteger:
        // An integer row must also be known as one to IsIntegerEntry, or readers would take its
        // bits as a float.
        EXPECT_TRUE(IsIntegerEntry(row.r));
        // Truncated toward zero: -95.75 gives -95, not -96.
        EXPECT_EQ(RecordInteger(R.data(), row.r), static_cast<std::int32_t>(std::trunc(A[row.a])));
        break;
    }
  }
  for (const int r : kZeroedEntries) EXPECT_EQ(R[r], 0.0f) << r;
  for (int r = 0; r < kRecordSize; ++r) {
    if (named.count(r) == 0) {
      EXPECT_EQ(R[r], kSentinel) << "entry " << r << " is not named by the mapping";
    }
  }
  EXPECT_EQ(R[98], kSentinel);  // item 17 is not part of the staging array
}

// Checks each K entry MapStaging derives from staging values. Entries 15 to 20 must keep the
// sentinel, because MapStaging does not write them.
TEST(MapStaging, GeometricModelEntries) {
  const auto A = DistinctStaging();
  std::array<float, kRecordSize> R{};
  std::array<float, kCalParamSize> K;
  K.fill(kSentinel);
  MapStaging(A.data(), R.data(), K.data());
  struct Case {
    int k;
    float expected;
  };
  // Some entries are products of two staging values with the sign flipped. For example, K[7] =
  // -(A[103] * A[73]) = -((-103.75) * (-73.75)) = -7651.5625.
  const Case cases[] = {
      {0, A[113]},
      {1, A[114]},
      {2, A[70]},
      {3, static_cast<float>(A[93] * kD)},
      {4, A[116]},
      {5, A[117]},
      {6, static_cast<float>(A[119] * kD)},
      {7, -(A[103] * A[73])},
      {8, -(A[105] * A[74])},
      {9, -(A[107] * A[75])},
      {10, -(A[109] * A[76])},
      {11, A[115]},
      {12, A[118]},
      {13, A[120]},
      {14, A[112]},
      {21, A[124]},
      {22, static_cast<float>(A[125] * kD)},
      {23, static_cast<float>(A[123] * kD)},
  };
  for (const Case& c : cases) EXPECT_EQ(K[c.k], c.expected) << "K[" << c.k << "]";
  for (int k = 15; k <= 20; ++k) EXPECT_EQ(K[k], kSentinel) << "K[" << k << "] comes from item 18";
}

// Each value goes through TruncateToInt32 directly and through MapStaging at staging index 95.
// Out-of-range values clamp to the int32 limits, and NaN becomes 0.
TEST(MapStaging, IntegerEntriesTruncateTowardZeroAndSaturate) {
  struct Case {
    float value;
    std::int32_t expected;
  };
  const Case cases[] = {
      {2500.7f, 2500},
      {-2.7f, -2},
      {0.99f, 0},
      {-0.99f, 0},
      {4718592.0f, 4718592},
      {3.0e9f, std::numeric_limits<std::int32_t>::max()},
      {-3.0e9f, std::numeric_limits<std::int32_t>::min()},
      {std::numeric_limits<float>::quiet_NaN(), 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(TruncateToInt32(c.value), c.expected);
    std::array<float, kStagingSize> A{};
    A[95] = c.value;  // goes to entry 99
    std::array<float, kRecordSize> R{};
    std::array<float, kCalParamSize> K{};
    MapStaging(A.data(), R.data(), K.data());
    EXPECT_EQ(RecordInteger(R.data(), 99), c.expected);
    // The same integer must also be the raw bits of R[99], not a float conversion of it.
    std::int32_t bits = 0;
    std::memcpy(&bits, &R[99], sizeof bits);
    EXPECT_EQ(bits, c.expected);
  }
}

// MapFile must agree with MapStaging on StagingValues of the same file in every entry except item
// 17's, which MapStaging leaves alone and MapFile fills.
TEST(MapFile, FixtureGivesTheHomePositionAndModel) {
  const ParseResult parsed = ParseParameterFile(FixtureText("adm_tracker.prm"));
  ASSERT_TRUE(parsed.ok());
  std::array<float, kRecordSize> R;
  std::array<float, kCalParamSize> K;
  R.fill(kSentinel);
  K.fill(kSentinel);
  MapFile(parsed.file, R.data(), K.data());

  std::array<float, kRecordSize> plainR;
  std::array<float, kCalParamSize> plainK;
  plainR.fill(kSentinel);
  plainK.fill(kSentinel);
  const auto A = StagingValues(parsed.file);
  MapStaging(A.data(), plainR.data(), plainK.data());
  for (int r = 0; r < kRecordSize; ++r) {
    if (r != record::kItem17) {
      EXPECT_EQ(Bits(R[r]), Bits(plainR[r])) << r;  // bit for bit: some entries hold integers
    }
  }
  EXPECT_FLOAT_EQ(R[record::kItem17], 6.3299137e-04f);

  const std::array<float, 4> home = HomePosition(R.data());
  EXPECT_FLOAT_EQ(home[0], -0.08431f);  // elevation zero offset = -A[63]
  EXPECT_FLOAT_EQ(home[1], 0.13752f);   // azimuth zero offset = -A[62]
  EXPECT_EQ(home[2], 0.0f);
  EXPECT_EQ(home[3], 0.0f);
  EXPECT_FLOAT_EQ(R[record::kIntensityThreshold], 0.4f);
  EXPECT_FLOAT_EQ(R[record::kPhotoReferenceA], 2.45f);
  EXPECT_FLOAT_EQ(R[record::kPhotoReferenceB], 2.38f);
  EXPECT_FLOAT_EQ(R[record::kBeamScaleFirst], 0.245f);
  EXPECT_FLOAT_EQ(R[record::kBeamScaleSecond], 0.252f);
  // Integer entries read from the file come back whole through RecordInteger, here a count of
  // 4718592 that would not survive a careless float round trip.
  EXPECT_EQ(RecordInteger(R.data(), 101), 4718592);
  EXPECT_EQ(RecordInteger(R.data(), 102), 2800);

  EXPECT_FLOAT_EQ(K[calparam::kTvDistance], 0.0112f);
  EXPECT_FLOAT_EQ(K[calparam::kSquareness], static_cast<float>(0.00048 * kD));
  EXPECT_FLOAT_EQ(K[calparam::kBeamBiasFirst], -(0.245f * 0.0412f));
  EXPECT_FLOAT_EQ(K[calparam::kBeamBiasSecond], -(0.252f * -0.0275f));
  EXPECT_FLOAT_EQ(K[calparam::kBirdBathOffset], 0.0042f);
  EXPECT_FLOAT_EQ(K[calparam::kZBeamDeviation], static_cast<float>(-0.00041 * kD));
  const float item18[] = {0.00014f, -0.00009f, 0.00011f, 0.00006f, 50.75f, 38.125f};
  // The six numbers of item 18 land in K[15..20] in file order.
  for (int i = 0; i < 6; ++i) EXPECT_FLOAT_EQ(K[15 + i], item18[i]);
}

// Parsing stops after item 12, so MapFile writes only entries whose sources were read, plus the
// zeroed ones. Each entry listed as kept depends on a later item and must keep the sentinel.
TEST(MapFile, ValuesNotReadLeaveTheirEntriesAsTheyWere) {
  // The short file ends after item 12.
  const ParseResult parsed = ParseParameterFile(FixtureText("short_file.prm"));
  ASSERT_EQ(parsed.itemsComplete, 12);
  std::array<float, kRecordSize> R;
  std::array<float, kCalParamSize> K;
  R.fill(kSentinel);
  K.fill(kSentinel);
  MapFile(parsed.file, R.data(), K.data());
  EXPECT_FLOAT_EQ(R[108], 0.245f);             // item 12
  EXPECT_FLOAT_EQ(K[7], -(0.245f * 0.0412f));  // both sources read
  EXPECT_FLOAT_EQ(K[2], 0.0112f);              // item 9
  EXPECT_EQ(R[56], 0.0f);                      // zeroed entries are always written
  struct Kept {
    bool record;
    int index;
  };
  const Kept kept[] = {{true, 123}, {true, 124}, {true, 86},  {true, 98},  {true, 122}, {false, 14},
                       {false, 4},  {false, 15}, {false, 20}, {false, 22}, {false, 23}};
  for (const Kept& k : kept) {
    SCOPED_TRACE(k.index);
    EXPECT_EQ(k.record ? R[k.index] : K[k.index], kSentinel);
  }
}

// A magnitude of 1e-20 or below, signed zero included, counts as not set and takes the default 9.
// A magnitude of 1e-19 or above passes through unchanged.
TEST(Settings, SmallValuesAreSubstituted) {
  struct Case {
    float value;
    float expected;
  };
  const Case cases[] = {{0.0f, 9.0f},     {-0.0f, 9.0f}, {1e-21f, 9.0f},  {-1e-20f, 9.0f},
                        {1e-19f, 1e-19f}, {0.5f, 0.5f},  {-0.25f, -0.25f}};
  for (const Case& c : cases) EXPECT_EQ(SubstituteIfNotSet(c.value, 9.0f), c.expected) << c.value;
}

// The level fixture holds zeros in the ADM items, so defaults are substituted. The ADM fixture's
// own values come through unchanged.
TEST(Settings, AdmValuesOfBothFixtures) {
  AdmSettings level;
  ApplyAdmSettings(ParseParameterFile(FixtureText("level_tracker.prm")).file, &level);
  // The tracker without ADM has zeros there: the load substitutes the defaults.
  EXPECT_EQ(level.driftLimitCold, 0.25f);
  EXPECT_EQ(level.driftLimitWarm, 0.1f);
  EXPECT_EQ(level.channelLimit, 0.03f);
  EXPECT_EQ(level.warmupHours, 1.0f);
  EXPECT_EQ(level.coldSlope, 0.0f);

  AdmSettings adm;
  ApplyAdmSettings(ParseParameterFile(FixtureText("adm_tracker.prm")).file, &adm);
  EXPECT_FLOAT_EQ(adm.driftLimitCold, 0.2f);
  EXPECT_FLOAT_EQ(adm.driftLimitWarm, 0.08f);
  EXPECT_FLOAT_EQ(adm.tables[18], 0.2f);
  EXPECT_FLOAT_EQ(adm.cross[0], 0.000001f);
  EXPECT_FLOAT_EQ(adm.band[1], 1.2f);
  EXPECT_FLOAT_EQ(adm.distanceCurve[2], 1.8e-07f);
  EXPECT_FLOAT_EQ(adm.searchParam[1], 0.0009f);   // azimuth: first number of item 33
  EXPECT_FLOAT_EQ(adm.searchParam[0], -0.0006f);  // elevation
  EXPECT_FLOAT_EQ(adm.bbRefFactory, 254.015625f);
  EXPECT_FLOAT_EQ(adm.thermalRef, 2.35f);
  EXPECT_FLOAT_EQ(adm.thermalRefFactory, 2.35f);
  EXPECT_EQ(adm.param[1], 0.0f);
  EXPECT_FLOAT_EQ(adm.channelLimit, 0.03f);
  EXPECT_FLOAT_EQ(adm.warmSlope, 0.004f);
}

// Applying a file that ended early changes only the fields its read items reach. Fields set
// beforehand survive, and a later apply from a full file fills them in.
TEST(Settings, MotionValuesAndFieldsNotRead) {
  MotionSettings motion;
  motion.elHomeOffset = 7.0;
  ApplyMotionSettings(ParseParameterFile(FixtureText("short_file.prm")).file, &motion);
  EXPECT_FLOAT_EQ(static_cast<float>(motion.azTolerance), 0.003f);
  EXPECT_FLOAT_EQ(static_cast<float>(motion.elTolerance), 0.0025f);
  EXPECT_EQ(motion.softLimits, (std::array<double, 4>{270.0, -270.0, 250.0, -60.0}));
  EXPECT_EQ(motion.elHomeOffset, 7.0);  // item 15 was not reached

  ApplyMotionSettings(ParseParameterFile(FixtureText("adm_tracker.prm")).file, &motion);
  EXPECT_EQ(motion.elHomeOffset, -36.25);
  EXPECT_EQ(motion.birdBathDistance, 254.0);
  EXPECT_FLOAT_EQ(static_cast<float>(motion.expansionCoef), 23.1f);
  EXPECT_EQ(motion.refTemperature, 20.0);

  AdmSettings adm;
  // Preset so the check below shows the early-ending file did not touch this field.
  adm.coldSlope = 5.0f;
  ApplyAdmSettings(ParseParameterFile(FixtureText("short_file.prm")).file, &adm);
  EXPECT_EQ(adm.coldSlope, 5.0f);
  EXPECT_EQ(adm.driftLimitCold, 0.0f);  // not read: no substitution either
}

// Both sound fixtures validate to 0. Each case then spoils one field of a freshly parsed file and
// expects exactly its one issue flag, with no other flag set.
TEST(Validate, FixturesAreSoundAndFaultsAreFound) {
  for (const char* name : {"adm_tracker.prm", "level_tracker.prm"}) {
    EXPECT_EQ(ValidateParameterFile(ParseParameterFile(FixtureText(name)).file), 0u) << name;
  }
  struct Case {
    const char* what;
    const char* file;
    std::function<void(ParameterFile&)> spoil;
    std::uint32_t issue;
  };
  const Case cases[] = {
      {"azimuth table out of order", "adm_tracker.prm", [](ParameterFile& f) { f.encoderAz.pairs[3].angle = 1000.0f; },
       kEncoderAzNotAscending},
      {"repeated elevation angle", "adm_tracker.prm",
       [](ParameterFile& f) { f.encoderEl.pairs[5].angle = f.encoderEl.pairs[4].angle; }, kEncoderElNotAscending},
      {"repeated knot", "level_tracker.prm",
       [](ParameterFile& f) { f.levelTables[1].abscissae[2] = f.levelTables[1].abscissae[1]; },
       kLevelKnotsNotAscending},
      {"divisor zero", "level_tracker.prm", [](ParameterFile& f) { f.levelTables[0].trailing[2].value = 0.0f; },
       kLevelDivisorZero},
      {"eccentricity scale zero", "adm_tracker.prm", [](ParameterFile& f) { f.encoderTerms[5].value = 0.0f; },
       kEncoderTermScaleZero},
      {"elevation limits inverted", "adm_tracker.prm", [](ParameterFile& f) { f.staging[87].value = -70.0f; },
       kSoftLimitsInverted},
      {"tolerance zero", "adm_tracker.prm", [](ParameterFile& f) { f.staging[67].value = 0.0f; },
       kToleranceNotPositive},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Parsed again for each case, so one case's change cannot carry into the next.
    ParameterFile f = ParseParameterFile(FixtureText(c.file)).file;
    c.spoil(f);
    EXPECT_EQ(ValidateParameterFile(f), c.issue);
  }
}

}  // namespace
}  // namespace kav::params
