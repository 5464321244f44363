// Changing the geometric model and writing it back into the parameter file.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "qvc_update_fixture.h"

namespace {

namespace fs = std::filesystem;
using qvctest::QvcUpdateTest;
using qvctest::ReadText;
using kavtest::TrackerProbe;
using kav::params::ParseParameterFile;
using kav::params::ParseResult;

// Degrees per radian. The model holds angles in radians, while item 29 of the file holds them in
// degrees.
constexpr double kRadToDeg = 57.29577951308;

TEST_F(QvcUpdateTest, AppliesTheVerificationResultOnceAndKeepsItInTheFile) {
  const float result[6] = {0.0012f, 0.021f, -0.034f, 0.00051f, -0.00042f, 0.0155f};
  std::copy(result, result + 6, t.m_qvcResult);
  // Without this flag the update is refused with 33, as the second call below shows.
  t.m_qvcReady = 1;
  int err = -1;
  ASSERT_TRUE(t.TrackerQvcUpdate(&err));
  EXPECT_EQ(err, 0);
  EXPECT_EQ(t.m_qvcReady, 0);
  EXPECT_FLOAT_EQ(t.m_calParams[3], 0.0012f * 0.01745329251994f) << "squareness in radians";
  EXPECT_FLOAT_EQ(t.m_calParams[4], 0.021f);
  EXPECT_FLOAT_EQ(t.m_calParams[5], -0.034f);
  EXPECT_FLOAT_EQ(t.m_calParams[6], 0.00051f * 0.01745329251994f);
  EXPECT_FLOAT_EQ(t.m_calParams[23], -0.00042f * 0.01745329251994f);
  EXPECT_FLOAT_EQ(t.m_calParams[2], 0.0155f);

  // The file receives the result values as given, in degrees, with six decimals. They go to item
  // 9, item 11, and item 14 at ordinals 5, 6, 8 and 10.
  EXPECT_EQ(Token(9, 1), "0.015500");
  EXPECT_EQ(Token(11, 1), "0.001200");
  EXPECT_EQ(Token(14, 5), "0.021000");
  EXPECT_EQ(Token(14, 6), "-0.034000");
  EXPECT_EQ(Token(14, 8), "0.000510");
  EXPECT_EQ(Token(14, 10), "-0.000420");
  // The rewrite leaves only tracker.prm in the folder.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator{}), 1) << "no temporary file left";

  // A later load of the file gives the same model.
  TrackerProbe again;
  std::string base = (dir / "tracker").string();
  ASSERT_TRUE(again.TrackerParametersSetup(base.data(), &err));
  // Loading the file again and converting back to radians gives the same model within 1e-6.
  for (int entry : {2, 3, 4, 5, 6, 23}) EXPECT_NEAR(again.m_calParams[entry], t.m_calParams[entry], 1e-6) << entry;

  // The result is applied only once.
  const std::string after = ReadText(prm());
  EXPECT_FALSE(t.TrackerQvcUpdate(&err));
  EXPECT_EQ(err, 33);
  // The refused call leaves the file byte for byte as it was.
  EXPECT_EQ(ReadText(prm()), after);
}

// A waiting result is checked whole before anything changes: one value that is not a number, or
// that no tracker can have, refuses the update with error 95 and leaves the model and the file.
TEST_F(QvcUpdateTest, ResultsNoTrackerCanHaveAreNeitherAppliedNorWritten) {
  const float nan = std::nanf("");
  const float inf = INFINITY;
  struct Case {
    int index;  // squareness, T offset, Z offset, T beam, Z beam, T-V distance
    float value;
  };
  // Indices 0, 3 and 4 are bounded by 1 in magnitude, and indices 1, 2 and 5 by 10. Each case
  // pushes one value just past its bound or makes it non-finite, while the other five stay
  // plausible.
  const Case cases[] = {{0, nan}, {1, inf},    {2, -inf},  {3, nan},   {4, -1.01f},
                        {5, inf}, {1, 10.01f}, {2, -10.01f}, {3, 1.01f}, {0, -1.01f}, {5, 10.01f}};
  float model[24];
  // A copy of the 24 model entries, compared after every refusal.
  std::copy(t.m_calParams, t.m_calParams + 24, model);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "value " << c.index << " = " << c.value);
    const float plausible[6] = {0.0012f, 0.021f, -0.034f, 0.00051f, -0.00042f, 0.0155f};
    std::copy(plausible, plausible + 6, t.m_qvcResult);
    t.m_qvcResult[c.index] = c.value;
    t.m_qvcReady = 1;
    int err = -1;
    EXPECT_FALSE(t.TrackerQvcUpdate(&err));
    EXPECT_EQ(err, 95) << t.errorMsg(err);
    for (int i = 0; i < 24; ++i) EXPECT_EQ(t.m_calParams[i], model[i]) << i;
    EXPECT_EQ(ReadText(prm()), original);
  }
  // The bounds themselves still pass.
  const float atBounds[6] = {-1.0f, 10.0f, -10.0f, 1.0f, -1.0f, 10.0f};
  std::copy(atBounds, atBounds + 6, t.m_qvcResult);
  // m_qvcReady is still 1 from the last case, because a refusal does not clear it, so this call is
  // accepted.
  int err = -1;
  EXPECT_TRUE(t.TrackerQvcUpdate(&err)) << t.errorMsg(err);
  EXPECT_FLOAT_EQ(t.m_calParams[4], 10.0f);
}

// Recovery loads the six factory values of item 29 into model entries 2, 3, 4, 5, 6 and 23. The
// second, fifth and sixth are converted from degrees to radians, and the changes made just before
// are overwritten.
TEST_F(QvcUpdateTest, DefaultRecoveryRestoresTheFactoryValuesOfTheFile) {
  const ParseResult parsed = ParseParameterFile(original);
  const auto& item29 = parsed.file.factoryGeometry;
  t.m_calParams[2] = 99.0f;
  t.m_calParams[23] = 1.0f;
  int err = -1;
  ASSERT_TRUE(t.TrackerDefaultRecovery(&err));
  EXPECT_EQ(err, 0);
  EXPECT_FLOAT_EQ(t.m_calParams[2], item29[0].value);
  EXPECT_NEAR(t.m_calParams[3] * kRadToDeg, item29[1].value, 1e-9);
  EXPECT_FLOAT_EQ(t.m_calParams[4], item29[2].value);
  EXPECT_FLOAT_EQ(t.m_calParams[5], item29[3].value);
  EXPECT_NEAR(t.m_calParams[6] * kRadToDeg, item29[4].value, 1e-9);
  EXPECT_NEAR(t.m_calParams[23] * kRadToDeg, item29[5].value, 1e-9);
  // Items 9, 11 and 14 now hold the item-29 values, with six decimals.
  const auto token29 = [&](unsigned n) {
    const kav::params::Token* token = parsed.file.FindToken(29, n);
    // The expected tokens are item 29's text exactly as written in the file, not reformatted
    // values.
    return original.substr(token->span.offset, token->span.length);
  };
  EXPECT_EQ(Token(9, 1), token29(1));
  EXPECT_EQ(Token(11, 1), token29(2));
  EXPECT_EQ(Token(14, 5), token29(3));
  EXPECT_EQ(Token(14, 6), token29(4));
  EXPECT_EQ(Token(14, 8), token29(5));
  EXPECT_EQ(Token(14, 10), token29(6));
}

// One-point deviations set model entries 6 and 23 in radians and never write the file; a null
// pointer changes nothing. Any pair with a non-finite value, or a value beyond 1 in magnitude, is
// refused, so the first pair stays in place.
TEST_F(QvcUpdateTest, OnePointDeviationsChangeTheModelButNotTheFile) {
  const float deviations[2] = {0.0021f, -0.0013f};
  t.UpdateOnePointQVC(deviations);
  EXPECT_FLOAT_EQ(t.m_calParams[6], 0.0021f * 0.01745329251994f);
  EXPECT_FLOAT_EQ(t.m_calParams[23], -0.0013f * 0.01745329251994f);
  t.UpdateOnePointQVC(nullptr);
  EXPECT_EQ(ReadText(prm()), original);
  // Deviations no tracker has leave the model as it is.
  const float refused[][2] = {{std::nanf(""), 0.001f}, {0.001f, INFINITY}, {-INFINITY, 0.0f}, {1.5f, 0.0f}, {0.0f, -1.01f}};
  for (const auto& pair : refused) {
    t.UpdateOnePointQVC(pair);
    EXPECT_FLOAT_EQ(t.m_calParams[6], 0.0021f * 0.01745329251994f) << pair[0] << " " << pair[1];
    EXPECT_FLOAT_EQ(t.m_calParams[23], -0.0013f * 0.01745329251994f) << pair[0] << " " << pair[1];
  }
}


// The new distance is written into item 14's first token with six decimals, the tracker's
// bird-bath offset is left alone, and everything from item 30 on is kept byte for byte.
TEST_F(QvcUpdateTest, DistanceCalibrationWritesOnlyTheFileAndLeavesTheAdmItemsAsTheyStand) {
  const float before = t.GetBirdBathOffset();
  // Items after 29 in another hand than the writer's: they are copied as they stand.
  const ParseResult parsed = ParseParameterFile(original);
  const std::size_t item30 = parsed.file.itemSpans[30].offset;
  // The first line of item 30 is replaced, up to its line end, by tab- and space-separated text.
  // If this tail comes back unchanged, it was copied rather than reformatted.
  const std::string tail = "0.8\t1.2   " + original.substr(original.find('\n', item30));
  {
    std::ofstream out(prm(), std::ios::binary | std::ios::trunc);
    out << original.substr(0, item30) << tail;
  }
  t.DistanceCalibrationUpdate(5.5f);
  EXPECT_EQ(Token(14, 1), "5.500000");
  EXPECT_EQ(t.GetBirdBathOffset(), before);
  const std::string now = ReadText(prm());
  EXPECT_EQ(now.substr(now.size() - tail.size()), tail);
  // Before item 30, the only change is that one token.
  EXPECT_EQ(now.substr(0, item30), original.substr(0, item30).replace(parsed.file.FindToken(14, 1)->span.offset,
                                                                     parsed.file.FindToken(14, 1)->span.length,
                                                                     "5.500000"));
}

// A file cut in half fails to parse, is refused with error 1 and is left as it is. A missing file
// gives 54 for both the copy and the recovery, and neither call creates one.
TEST_F(QvcUpdateTest, RewriteFailuresLeaveTheFileAsItWas) {
  int err = -1;
  // A file that cannot be parsed to its end is not rewritten.
  const std::string broken = original.substr(0, original.size() / 2);
  // The temporary stream is written and closed at the end of this statement, before the call.
  std::ofstream(prm(), std::ios::binary | std::ios::trunc) << broken;
  EXPECT_FALSE(t.TrackerPrmFileCopy(&err));
  EXPECT_EQ(err, 1);
  EXPECT_EQ(ReadText(prm()), broken);

  // A file that cannot be written whole (a full disk): the POSIX cases' file.
  std::ofstream(prm(), std::ios::binary | std::ios::trunc) << original;

  // A missing file.
  fs::remove(prm());
  EXPECT_FALSE(t.TrackerPrmFileCopy(&err));
  EXPECT_EQ(err, 54);
  EXPECT_FALSE(t.TrackerDefaultRecovery(&err));
  EXPECT_EQ(err, 54);
  EXPECT_FALSE(fs::exists(prm()));
}

// With the file read-only, DistanceCalibrationUpdate leaves it as it was. TrackerPrmFileCopy adds
// owner write, rewrites the file and keeps its other permission bits.
TEST_F(QvcUpdateTest, ReadOnlyFileIsMadeWritableOnlyByTheModelRewrite) {
  fs::permissions(prm(), fs::perms::owner_read | fs::perms::group_read, fs::perm_options::replace);
  t.DistanceCalibrationUpdate(7.25f);
  EXPECT_EQ(ReadText(prm()), original) << "the distance calibration has no permission step";

  t.m_calParams[2] = 0.5f;
  int err = -1;
  EXPECT_TRUE(t.TrackerPrmFileCopy(&err));
  EXPECT_EQ(err, 0);
  EXPECT_EQ(Token(9, 1), "0.500000");
  const fs::perms perms = fs::status(prm()).permissions();
  EXPECT_NE(perms & fs::perms::owner_write, fs::perms::none);
  EXPECT_NE(perms & fs::perms::group_read, fs::perms::none) << "other permissions are kept";
}

}  // namespace
