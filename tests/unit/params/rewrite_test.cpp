#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "fixture_text.h"
#include "params/rewrite.h"

namespace kav::params {
namespace {

using test::FixtureText;

std::string_view TokenText(std::string_view text, const Token& token) {
  return text.substr(token.span.offset, token.span.length);
}

// The numbers that the QVC update, the default recovery and the distance calibration replace.
const NumberChange kQvcChanges[] = {
    {14, 1, 0.0123},     // bird-bath offset
    {9, 1, 0.0151},      // T-V distance
    {11, 1, -0.00071},   // squareness
    {14, 5, 0.0111},     // T-axis offset
    {14, 6, -0.0222},    // Z-axis offset
    {14, 8, 0.000333},   // T-axis beam deviation
    {14, 10, 0.001234},  // Z-axis beam deviation
    {17, 1, 6.33e-4},    // exponent notation
};

TEST(ReplaceNumbers, RoundTripChangesOnlyTheChosenNumbers) {
  for (const char* name : {"adm_tracker.prm", "level_tracker.prm"}) {
    SCOPED_TRACE(name);
    const std::string original = FixtureText(name);
    const ParseResult before = ParseParameterFile(original);
    ASSERT_TRUE(before.ok());
    std::string rewritten;
    ASSERT_EQ(ReplaceNumbers(original, before.file, kQvcChanges, std::size(kQvcChanges), &rewritten),
              RewriteStatus::kOk);
    const ParseResult after = ParseParameterFile(rewritten);
    ASSERT_TRUE(after.ok());
    ASSERT_EQ(after.file.tokens.size(), before.file.tokens.size());

    for (const NumberChange& c : kQvcChanges) {
      const Token* token = after.file.FindToken(c.item, c.ordinal);
      ASSERT_NE(token, nullptr);
      float value = 0.0f;
      ASSERT_TRUE(ParseFloatToken(TokenText(rewritten, *token), &value));
      EXPECT_NEAR(value, c.value, std::fabs(c.value) * 1e-6 + 5e-7) << c.item << "/" << c.ordinal;
    }
    EXPECT_EQ(TokenText(rewritten, *after.file.FindToken(14, 1)), "0.012300");
    EXPECT_EQ(TokenText(rewritten, *after.file.FindToken(17, 1)), "6.3300000e-04");
    const int a123 = StagingIndexOf(14, 10);
    EXPECT_FLOAT_EQ(after.file.staging[a123].value, 0.001234f);

    // Every other token is the same text, and so is everything between the tokens.
    std::size_t changed = 0;
    for (std::size_t i = 0; i < before.file.tokens.size(); ++i) {
      const Token& b = before.file.tokens[i];
      const Token& a = after.file.tokens[i];
      ASSERT_EQ(a.item, b.item);
      ASSERT_EQ(a.ordinal, b.ordinal);
      bool isChanged = false;
      for (const NumberChange& c : kQvcChanges) isChanged |= (c.item == b.item && c.ordinal == b.ordinal);
      if (isChanged) {
        ++changed;
      } else {
        EXPECT_EQ(TokenText(rewritten, a), TokenText(original, b));
      }
      const std::size_t gapBefore =
          i == 0 ? 0 : before.file.tokens[i - 1].span.offset + before.file.tokens[i - 1].span.length;
      const std::size_t gapAfter =
          i == 0 ? 0 : after.file.tokens[i - 1].span.offset + after.file.tokens[i - 1].span.length;
      EXPECT_EQ(rewritten.substr(gapAfter, a.span.offset - gapAfter),
                original.substr(gapBefore, b.span.offset - gapBefore));
    }
    EXPECT_EQ(changed, std::size(kQvcChanges));
    EXPECT_EQ(rewritten.substr(after.file.endOfItems), original.substr(before.file.endOfItems));
  }
}

TEST(ReplaceNumbers, EveryNumberRewrittenWithItsOwnValueGivesTheSameFile) {
  // The fixtures are written in the rewrite's own formats, so they are fixed points of it.
  for (const char* name : {"adm_tracker.prm", "level_tracker.prm"}) {
    SCOPED_TRACE(name);
    const std::string original = FixtureText(name);
    const ParseResult parsed = ParseParameterFile(original);
    ASSERT_TRUE(parsed.ok());
    std::vector<NumberChange> changes;
    for (const Token& token : parsed.file.tokens) {
      if (token.kind != TokenKind::kNumber) continue;
      float value = 0.0f;
      ASSERT_TRUE(ParseFloatToken(TokenText(original, token), &value));
      changes.push_back({token.item, token.ordinal, value});
    }
    std::string rewritten;
    ASSERT_EQ(ReplaceNumbers(original, parsed.file, changes.data(), changes.size(), &rewritten), RewriteStatus::kOk);
    EXPECT_EQ(rewritten, original);
  }
}

TEST(ReplaceNumbers, RefusedChangesLeaveTheOutputAlone) {
  const std::string original = FixtureText("adm_tracker.prm");
  const ParseResult parsed = ParseParameterFile(original);
  const ParseResult shortParse = ParseParameterFile(FixtureText("short_file.prm"));
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    const char* what;
    std::vector<NumberChange> changes;
    const ParameterFile* file;
    std::string_view text;
    RewriteStatus status;
  };
  const Case cases[] = {
      {"a text token", {{3, 1, 1.0}}, &parsed.file, original, RewriteStatus::kNoSuchNumber},
      {"a count", {{26, 1, 3.0}}, &parsed.file, original, RewriteStatus::kNoSuchNumber},
      {"past the item's numbers", {{11, 2, 3.0}}, &parsed.file, original, RewriteStatus::kNoSuchNumber},
      {"an item the parse did not reach", {{14, 1, 1.0}}, &shortParse.file, original, RewriteStatus::kNoSuchNumber},
      {"the same number twice", {{9, 1, 1.0}, {9, 1, 2.0}}, &parsed.file, original, RewriteStatus::kDuplicate},
      {"not a number", {{9, 1, nan}}, &parsed.file, original, RewriteStatus::kBadValue},
      {"infinite", {{9, 1, std::numeric_limits<double>::infinity()}}, &parsed.file, original, RewriteStatus::kBadValue},
      {"positions of another text",
       {{35, 4, 1.0}},
       &parsed.file,
       std::string_view(original).substr(0, 100),
       RewriteStatus::kTextMismatch},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string out = "untouched";
    EXPECT_EQ(ReplaceNumbers(c.text, *c.file, c.changes.data(), c.changes.size(), &out), c.status);
    EXPECT_EQ(out, "untouched");
  }
}

TEST(ReplaceNumbers, StylesFollowTheItem) {
  struct Case {
    int item;
    double value;
    const char* text;
  };
  const Case cases[] = {
      {9, 1.23456789, "1.234568"},     {17, 1.5e-07, "1.5000000e-07"}, {31, 0.0123, "0.01230000"},
      {32, -2.5e-12, "-2.500000e-12"}, {35, 1.0, "1.000000"},
  };
  for (const Case& c : cases) {
    char out[64];
    const std::size_t n = FormatNumber(c.value, StyleForItem(c.item), out, sizeof out);
    EXPECT_EQ(std::string(out, n), c.text) << c.item;
  }
  char tiny[4];
  EXPECT_EQ(FormatNumber(1234.5, NumberStyle::kFixed6, tiny, sizeof tiny), 0u);
}

}  // namespace
}  // namespace kav::params
