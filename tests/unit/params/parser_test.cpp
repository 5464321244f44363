/*
 * Checks ParseParameterFile on synthetic NumberedFile texts, whose numbers count up in file order
 * so each parsed value tells where it stood, and on sound and malformed fixtures. The tests pin
 * how items fill the staging array and the other value groups, and how counts size the encoder and
 * level tables. They also pin where parsing stops on a fault and what it keeps, how long text
 * fields are cut, and that each token's span covers its text. ParseFloatToken and ParseCountToken
 * are tested on their own, including the rule that a failed read leaves the output untouched.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fixture_text.h"
#include "params/number_text.h"
#include "params/parameter_file.h"

namespace kav::params {
namespace {

using test::FixtureText;
using test::NumberedFile;

// Position in file order (1-based, counting numbers only, not counts) of the first number of each item
// of a NumberedFile, for the items before the tables.
int FirstNumberOf(int item) {
  // Item 5 begins the numbers, so FirstNumberOf(5) is 1. Each later item adds the sizes of the
  // items before it; for example, item 6 starts at 1 + FixedItemSize(5).
  int position = 1;
  for (int i = 5; i < item; ++i) position += FixedItemSize(i);
  return position;
}

TEST(ParameterFile, ItemsFiveToThirteenFillTheStagingArrayInFileOrder) {
  const ParseResult result = ParseParameterFile(NumberedFile(":::"));
  ASSERT_TRUE(result.ok()) << ToString(result.status);
  // Staging entry a holds the (a+1)th number of the file, so any skipped or reordered number
  // shifts the values and fails.
  for (int a = 0; a <= 111; ++a) {
    SCOPED_TRACE(a);
    EXPECT_TRUE(result.file.staging[a].read);
    EXPECT_EQ(result.file.staging[a].value, static_cast<float>(a + 1));
  }
}

TEST(ParameterFile, ItemsFourteenToTwentyFollowTheStagingNumbering) {
  struct Case {
    int a;
    int item;
    int ordinal;
  };
  // From item 14 on, staging indices no longer follow file order. For example, item 14's tenth
  // number goes to 123, while 121 and 122 come from item 15.
  const Case cases[] = {
      {112, 14, 1},  {113, 14, 2}, {116, 14, 5}, {119, 14, 8}, {120, 14, 9}, {123, 14, 10},
      {124, 14, 11}, {121, 15, 1}, {122, 15, 2}, {126, 16, 1}, {127, 16, 2}, {125, 19, 1},
      {128, 20, 1},  {129, 21, 1}, {131, 21, 3}, {132, 22, 1}, {133, 23, 1}, {134, 23, 2},
  };
  const ParseResult result = ParseParameterFile(NumberedFile(":::"));
  ASSERT_TRUE(result.ok());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.a);
    EXPECT_EQ(StagingIndexOf(c.item, c.ordinal), c.a);
    EXPECT_EQ(result.file.staging[c.a].value, static_cast<float>(FirstNumberOf(c.item) + c.ordinal - 1));
  }
  // Items 17, 18, 24 and 25 go to fields of their own instead of the staging array.
  EXPECT_EQ(result.file.recordEntry98.value, static_cast<float>(FirstNumberOf(17)));
  for (int i = 0; i < 6; ++i) EXPECT_EQ(result.file.encoderTerms[i].value, static_cast<float>(FirstNumberOf(18) + i));
  EXPECT_EQ(result.file.admTables[0].value, static_cast<float>(FirstNumberOf(24)));
  EXPECT_EQ(result.file.admCross[5].value, static_cast<float>(FirstNumberOf(25) + 5));
  // Items outside the staging array give -1, and so do an ordinal past the item's size and ordinal
  // 0, since ordinals start at 1.
  for (const int item : {1, 4, 17, 18, 24, 26, 29, 35}) EXPECT_EQ(StagingIndexOf(item, 1), -1) << item;
  EXPECT_EQ(StagingIndexOf(14, 12), -1);
  EXPECT_EQ(StagingIndexOf(5, 0), -1);
}

TEST(ParameterFile, AdmTrackerFixtureReadsInFull) {
  const std::string text = FixtureText("adm_tracker.prm");
  const ParseResult result = ParseParameterFile(text);
  ASSERT_TRUE(result.ok()) << ToString(result.status) << " at " << result.faultOffset;
  const ParameterFile& f = result.file;
  // All 35 items finish, the file uses the fixed table instead of level tables, and every staging
  // value is read.
  EXPECT_EQ(result.itemsComplete, 35);
  EXPECT_EQ(f.layout, Layout::kFixedTable);
  EXPECT_FALSE(f.levelCalLoaded());
  EXPECT_EQ(f.description.text, "KAV-LT500_ADM_calibrated_2024-03-18");
  EXPECT_EQ(f.deviceName.text, "LT500-ADM");
  EXPECT_EQ(f.serialText.text, "12345");
  for (const Value& v : f.staging) EXPECT_TRUE(v.read);
  EXPECT_FLOAT_EQ(f.staging[62].value, -0.13752f);
  EXPECT_FLOAT_EQ(f.staging[63].value, 0.08431f);
  EXPECT_FLOAT_EQ(f.staging[122].value, 254.0f);
  EXPECT_FLOAT_EQ(f.recordEntry98.value, 6.3299137e-04f);
  EXPECT_FLOAT_EQ(f.encoderTerms[4].value, 50.75f);
  ASSERT_TRUE(f.encoderAz.complete());
  ASSERT_TRUE(f.encoderEl.complete());
  EXPECT_EQ(f.encoderAz.count, 29);
  EXPECT_EQ(f.encoderEl.count, 34);
  EXPECT_FLOAT_EQ(f.encoderAz.pairs.front().angle, -280.0f);
  EXPECT_FLOAT_EQ(f.encoderEl.pairs.back().angle, 260.0f);
  EXPECT_FLOAT_EQ(f.fixedTable[0].value, -160.0f);
  EXPECT_TRUE(f.fixedTable.back().read);
  EXPECT_FLOAT_EQ(f.factoryGeometry[0].value, 0.0108f);
  EXPECT_FLOAT_EQ(f.admDistanceCurve[0].value, 1.2e-17f);
  EXPECT_FLOAT_EQ(f.admThermal[3].value, 0.004f);
  // Nothing but the final line break follows item 35.
  EXPECT_EQ(f.endOfItems, text.size() - 2);
}

// This layout has two spline tables in place of the fixed table, so the fixed table stays unread
// while later items are still read.
TEST(ParameterFile, LevelTrackerFixtureHasTwoSplineTables) {
  const ParseResult result = ParseParameterFile(FixtureText("level_tracker.prm"));
  ASSERT_TRUE(result.ok()) << ToString(result.status) << " at " << result.faultOffset;
  const ParameterFile& f = result.file;
  EXPECT_TRUE(f.levelCalLoaded());
  EXPECT_EQ(f.serialText.text, "23456");
  struct Expected {
    int knots;
    float firstX;
    float divisor;
    const char* label;
  };
  const Expected expected[] = {{9, -28000.0f, 5.0f, "LevelA"}, {11, -30000.0f, 5.1f, "LevelB"}};
  for (int t = 0; t < 2; ++t) {
    SCOPED_TRACE(t);
    const LevelTable& table = f.levelTables[t];
    ASSERT_TRUE(table.complete());
    EXPECT_EQ(table.knotCount, expected[t].knots);
    EXPECT_EQ(table.abscissae.size(), static_cast<std::size_t>(expected[t].knots));
    EXPECT_EQ(table.values.size(), static_cast<std::size_t>(expected[t].knots));
    EXPECT_FLOAT_EQ(table.abscissae.front(), expected[t].firstX);
    EXPECT_FLOAT_EQ(table.trailing[2].value, expected[t].divisor);
    EXPECT_LT(table.trailing[0].value, table.trailing[1].value);
    EXPECT_EQ(table.label.text, expected[t].label);
  }
  EXPECT_FALSE(f.fixedTable[0].read);
  EXPECT_TRUE(f.admThermal[3].read);
}

// Each malformed fixture ends with its own status and the number of items finished before the
// fault, and faultOffset never points past the text.
TEST(ParameterFile, MalformedFilesEndCleanlyWithTheValuesReadSoFar) {
  struct Case {
    const char* file;
    ParseStatus status;
    int itemsComplete;
  };
  const Case cases[] = {
      {"bad_marker.prm", ParseStatus::kWrongFormat, 0},      {"bad_number.prm", ParseStatus::kBadNumber, 4},
      {"short_file.prm", ParseStatus::kEndOfText, 12},       {"truncated_table.prm", ParseStatus::kEndOfText, 25},
      {"negative_count.prm", ParseStatus::kWrongFormat, 26}, {"absurd_count.prm", ParseStatus::kWrongFormat, 27},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const std::string text = FixtureText(c.file);
    ASSERT_FALSE(text.empty());
    const ParseResult result = ParseParameterFile(text);
    EXPECT_EQ(result.status, c.status);
    EXPECT_EQ(result.itemsComplete, c.itemsComplete);
    EXPECT_LE(result.faultOffset, text.size());
    // The values read are exactly those before the fault.
    for (const Token& token : result.file.tokens) EXPECT_LT(token.span.offset, result.faultOffset);
  }
}

TEST(ParameterFile, FaultDetailsOfTheMalformedFixtures) {
  {
    const std::string text = FixtureText("bad_number.prm");
    const ParseResult r = ParseParameterFile(text);
    // faultOffset points at the first character of the token that failed to read as a number.
    EXPECT_EQ(text.substr(r.faultOffset, 8), "0.O15000");
    EXPECT_TRUE(r.file.staging[12].read);  // item 5, line 3, number 1
    EXPECT_FALSE(r.file.staging[13].read);
  }
  {
    const ParseResult r = ParseParameterFile(FixtureText("short_file.prm"));
    // The short file's last read value is staging 109; the next entry and item 17 stay unread.
    EXPECT_TRUE(r.file.staging[109].read);
    EXPECT_FALSE(r.file.staging[110].read);
    EXPECT_FALSE(r.file.recordEntry98.read);
  }
  {
    const ParseResult r = ParseParameterFile(FixtureText("truncated_table.prm"));
    const EncoderTable& az = r.file.encoderAz;
    EXPECT_TRUE(az.countRead);
    EXPECT_EQ(az.count, 29);
    EXPECT_EQ(az.pairs.size(), 10u);  // the eleventh angle was read, its error was not
    EXPECT_FALSE(az.complete());
    EXPECT_NE(r.file.FindToken(26, 22), nullptr);
    EXPECT_FALSE(r.file.encoderEl.countRead);
  }
  {
    const ParseResult r = ParseParameterFile(FixtureText("negative_count.prm"));
    EXPECT_TRUE(r.file.encoderAz.complete());
    // A rejected count leaves the table's count unread and adds no pairs.
    EXPECT_FALSE(r.file.encoderEl.countRead);
    EXPECT_TRUE(r.file.encoderEl.pairs.empty());
  }
  {
    const ParseResult r = ParseParameterFile(FixtureText("absurd_count.prm"));
    EXPECT_FALSE(r.file.levelTables[0].countRead);
    EXPECT_EQ(r.file.levelTables[0].abscissae.capacity(), 0u);  // nothing was sized by the count
  }
}

// Writes `count` in place of the single character "2"; at + 1 skips the line break the search
// matched before it.
std::string WithEncoderCount(const std::string& count) {
  std::string text = NumberedFile(":::");
  // The first encoder count of a NumberedFile is the line "2" after item 25.
  const std::string marker = "\n2\n";
  const auto at = text.find(marker);
  return text.replace(at + 1, 1, count);
}

// A count above 255 must be held in full, both as the count and as the number of pairs read.
TEST(ParameterFile, EncoderTablesMayHoldMoreThan255Pairs) {
  const ParseResult result = ParseParameterFile(NumberedFile(":::", 300));
  ASSERT_TRUE(result.ok()) << ToString(result.status);
  EXPECT_EQ(result.file.encoderAz.count, 300);
  EXPECT_EQ(result.file.encoderEl.pairs.size(), 300u);
}

// Only the exact three-colon marker at the very start is accepted. CRLF line ends, trailing tokens
// and a missing final line break still parse. A count the remaining text cannot satisfy gives
// kWrongFormat, while one in float notation or too large for int fails as a number.
TEST(ParameterFile, SmallEdgesOfTheText) {
  struct Case {
    const char* what;
    std::string text;
    ParseStatus status;
  };
  const std::string good = NumberedFile(":::");
  std::string longDescription = good;
  longDescription.replace(longDescription.find("description"), 11, std::string(45, 'd'));
  const Case cases[] = {
      {"empty text", "", ParseStatus::kWrongFormat},
      {"only whitespace", " \n\t\r\n", ParseStatus::kWrongFormat},
      {"marker with a fourth colon", "::::\n", ParseStatus::kWrongFormat},
      {"byte-order mark before the marker", "\xEF\xBB\xBF" + good, ParseStatus::kWrongFormat},
      {"marker alone", ":::", ParseStatus::kEndOfText},
      {"windows line ends",
       [&] {
         // The same file with every LF turned into CRLF.
         std::string t;
         for (const char c : good) {
           if (c == '\n') t += '\r';
           t += c;
         }
         return t;
       }(),
       ParseStatus::kOk},
      {"tokens after item 35", good + "trailing words 1 2 3\n", ParseStatus::kOk},
      {"no final line break", good.substr(0, good.size() - 1), ParseStatus::kOk},
      {"encoder count 255 but little text", WithEncoderCount("255"), ParseStatus::kWrongFormat},
      {"encoder count 256 but little text", WithEncoderCount("256"), ParseStatus::kWrongFormat},
      {"encoder count -1", WithEncoderCount("-1"), ParseStatus::kWrongFormat},
      {"encoder count in float notation", WithEncoderCount("2.0"), ParseStatus::kBadNumber},
      {"encoder count with a plus", WithEncoderCount("+2"), ParseStatus::kOk},
      {"encoder count beyond int", WithEncoderCount("99999999999"), ParseStatus::kBadNumber},
      {"long description", longDescription, ParseStatus::kOk},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(ParseParameterFile(c.text).status, c.status);
  }
}

// Over-long text fields are cut to 39, 15 and 15 characters, with a truncated flag on each.
TEST(ParameterFile, LongTextTokensAreCutToTheirFieldAndFlagged) {
  std::string text = NumberedFile(":::");
  text.replace(text.find("description"), 11, std::string(45, 'd'));
  text.replace(text.find("device"), 6, "ABCDEFGHIJKLMNOPQRSTUVWXYZ");
  text.replace(text.find("12345"), 5, "1234567890123456");
  const ParseResult result = ParseParameterFile(text);
  ASSERT_TRUE(result.ok());
  EXPECT_EQ(result.file.description.text, std::string(39, 'd'));
  EXPECT_TRUE(result.file.description.truncated);
  EXPECT_EQ(result.file.deviceName.text, "ABCDEFGHIJKLMNO");
  EXPECT_TRUE(result.file.deviceName.truncated);
  EXPECT_EQ(result.file.serialText.text, "123456789012345");
  EXPECT_TRUE(result.file.serialText.truncated);
  // A truncated serial never matches, even a string equal to the kept text, and a shorter string
  // does not match as a prefix.
  EXPECT_FALSE(SerialMatches(result.file, "123456789012345"));
  EXPECT_TRUE(SerialMatches(ParseParameterFile(NumberedFile(":::")).file, "12345"));
  EXPECT_FALSE(SerialMatches(ParseParameterFile(NumberedFile(":::")).file, "1234"));
  // The position still covers the whole token.
  EXPECT_EQ(result.file.FindToken(4, 1)->span.length, 16u);
}

// Spans run in file order without overlap, each number token reads again from its own text, and
// FindToken returns that very token, so each (item, ordinal) pair is unique.
TEST(ParameterFile, EveryTokenSpanHoldsItsValue) {
  const std::string text = FixtureText("level_tracker.prm");
  const ParseResult result = ParseParameterFile(text);
  ASSERT_TRUE(result.ok());
  std::size_t previousEnd = 0;
  for (const Token& token : result.file.tokens) {
    const std::string_view piece = std::string_view(text).substr(token.span.offset, token.span.length);
    EXPECT_GE(token.span.offset, previousEnd);
    previousEnd = token.span.offset + token.span.length;
    float value = 0.0f;
    if (token.kind == TokenKind::kNumber) {
      EXPECT_TRUE(ParseFloatToken(piece, &value)) << piece;
    }
    EXPECT_EQ(result.file.FindToken(token.item, token.ordinal), &token);
  }
  EXPECT_EQ(text.substr(result.file.FindToken(14, 5)->span.offset, 9), "-0.006300");
  // The span ends right at the number, so the next character is the line break.
  EXPECT_EQ(text.substr(result.file.FindToken(28, 1)->span.offset, 2), "9\n");
  // An item's span runs from its first token to its last and includes the separators between them.
  const TokenSpan item15 = result.file.itemSpans[15];
  EXPECT_EQ(text.substr(item15.offset, item15.length), "-36.250000\t254.000000");
}

TEST(NumberText, FloatTokensReadLikeFormattedInput) {
  struct Case {
    const char* token;
    bool ok;
    float value;
  };
  // Accepted: a sign, a leading or trailing dot, and an exponent; underflow gives 0. Rejected:
  // overflow past float range, inf, nan, hex, doubled signs, a comma and a bare exponent.
  const Case cases[] = {
      {"1.5e-07", true, 1.5e-07f}, {"-0.25", true, -0.25f}, {"+3", true, 3.0f},
      {".5", true, 0.5f},          {"7.", true, 7.0f},      {"1E3", true, 1000.0f},
      {"-0", true, -0.0f},         {"1e-50", true, 0.0f},   {"0.000000", true, 0.0f},
      {"1.5abc", false, 0},        {"inf", false, 0},       {"-nan", false, 0},
      {"0x1p3", false, 0},         {"1e39", false, 0},      {"+-1", false, 0},
      {"--1", false, 0},           {"+", false, 0},         {"", false, 0},
      {"1,5", false, 0},           {"e5", false, 0},        {"1.5e", false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.token);
    // Any value other than a case's result, so a failed read that wrote to the output would show.
    float value = 42.0f;
    EXPECT_EQ(ParseFloatToken(c.token, &value), c.ok);
    EXPECT_EQ(value, c.ok ? c.value : 42.0f);
  }
}

TEST(NumberText, CountTokensAreDecimalIntegers) {
  struct Case {
    const char* token;
    bool ok;
    int value;
  };
  // Only decimal digits after one optional sign; leading zeros are allowed. 2147483648, one past
  // the int maximum, is rejected rather than wrapped.
  const Case cases[] = {
      {"29", true, 29},  {"+3", true, 3},          {"-34", true, -34}, {"007", true, 7},
      {"2.0", false, 0}, {"0x10", false, 0},       {"1e2", false, 0},  {"-", false, 0},
      {"", false, 0},    {"2147483648", false, 0}, {"+-2", false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.token);
    int value = -7;
    EXPECT_EQ(ParseCountToken(c.token, &value), c.ok);
    EXPECT_EQ(value, c.ok ? c.value : -7);
  }
}

}  // namespace
}  // namespace kav::params
