/*
 * Tests the parameter-file rewriter by parsing a fixture or generated text with
 * ParseParameterFile, handing the parsed positions and a list of number changes to
 * RewriteParameterFile, and parsing the output again so old and new tokens can be paired by index.
 * The checks cover five areas: the tracker fixtures come back byte for byte; only the chosen
 * numbers change text; each item is printed in the same layout snprintf gives for its format;
 * every refusal status leaves the output string as it was; and FormatNumber is tested directly
 * with StyleForItem. Each rewrite is meant to receive the parse of the very text it is given, and
 * breaking that pairing is itself one of the refusal cases.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

#include "fixture_text.h"
#include "params/rewrite.h"

namespace kav::params {
namespace {

using test::FixtureText;
using test::NumberedFile;

// Slices a token's characters out of the text it was parsed from; a span is only meaningful
// against that same text, so callers pair the original text with tokens parsed before and the
// rewritten text with tokens parsed after.
std::string_view TokenText(std::string_view text, const Token& token) {
  return text.substr(token.span.offset, token.span.length);
}

// The numbers that the QVC update, the default recovery and the distance calibration replace.
const NumberChange kModelChanges[] = {
    {14, 1, 0.0123},     // bird-bath offset
    {9, 1, 0.0151},      // T-V distance
    {11, 1, -0.00071},   // squareness
    {14, 5, 0.0111},     // T-axis offset
    {14, 6, -0.0222},    // Z-axis offset
    {14, 8, 0.000333},   // T-axis beam deviation
    {14, 10, 0.001234},  // Z-axis beam deviation
    {17, 1, 6.33e-4},    // exponent notation
};

// Linear search of kModelChanges by item and ordinal only; the new value is not consulted, so a
// change that happens to write the same number still counts as changed.
bool IsChanged(const Token& token) {
  for (const NumberChange& c : kModelChanges) {
    if (c.item == token.item && c.ordinal == token.ordinal) return true;
  }
  return false;
}

// Parses and rewrites in one step, recording any status other than kOk as a test failure but still
// returning out. With no changes passed, only reformatting by item style applies.
std::string Rewrite(const std::string& text, RewriteExtent extent, const NumberChange* changes = nullptr,
                    std::size_t count = 0) {
  const ParseResult parsed = ParseParameterFile(text);
  std::string out;
  EXPECT_EQ(RewriteParameterFile(text, parsed.file, changes, count, extent, &out), RewriteStatus::kOk);
  return out;
}

TEST(RewriteParameterFile, FilesInTheTrackersFormatAreFixedPoints) {
  // The fixtures are written in the rewrite's own formats; rewriting them again and again changes
  // nothing (no separator or blank line is added per run).
  for (const char* name : {"adm_tracker.prm", "level_tracker.prm"}) {
    // Both extents must be fixed points: for these fixtures, copying items past 29 as they stand
    // and reformatting them give the same bytes.
    for (const RewriteExtent extent : {RewriteExtent::kAllItems, RewriteExtent::kThroughItem29}) {
      SCOPED_TRACE(name);
      const std::string original = FixtureText(name);
      const std::string once = Rewrite(original, extent);
      EXPECT_EQ(once, original);
      EXPECT_EQ(Rewrite(once, extent), original);
    }
  }
}

TEST(RewriteParameterFile, ChangesTheChosenNumbersAndKeepsEveryOtherValue) {
  for (const char* name : {"adm_tracker.prm", "level_tracker.prm"}) {
    SCOPED_TRACE(name);
    const std::string original = FixtureText(name);
    const ParseResult before = ParseParameterFile(original);
    ASSERT_TRUE(before.ok());
    const std::string rewritten =
        Rewrite(original, RewriteExtent::kAllItems, kModelChanges, std::size(kModelChanges));
    const ParseResult after = ParseParameterFile(rewritten);
    ASSERT_TRUE(after.ok());
    // Same token count here, and the same item and ordinal at each index below, so tokens can be
    // paired by position; a rewrite that split or merged numbers stops the test at this point.
    ASSERT_EQ(after.file.tokens.size(), before.file.tokens.size());
    // Items 14 and 11 are written with six decimals, so 0.0123 becomes "0.012300" and -0.00071
    // becomes "-0.000710"; item 17 uses seven-decimal exponent form, so 6.33e-4 becomes
    // "6.3300000e-04".
    EXPECT_EQ(TokenText(rewritten, *after.file.FindToken(14, 1)), "0.012300");
    EXPECT_EQ(TokenText(rewritten, *after.file.FindToken(11, 1)), "-0.000710");
    EXPECT_EQ(TokenText(rewritten, *after.file.FindToken(17, 1)), "6.3300000e-04");
    // Checks the value the parser stores for item 14, ordinal 10, rather than its text, compared
    // as floats to within a few units in the last place.
    EXPECT_FLOAT_EQ(after.file.staging[StagingIndexOf(14, 10)].value, 0.001234f);
    for (std::size_t i = 0; i < before.file.tokens.size(); ++i) {
      const Token& b = before.file.tokens[i];
      const Token& a = after.file.tokens[i];
      ASSERT_EQ(a.item, b.item);
      ASSERT_EQ(a.ordinal, b.ordinal);
      // Every token outside the change list, text tokens included, must keep its exact characters,
      // so a rewrite touches only the chosen numbers.
      if (!IsChanged(b)) {
        EXPECT_EQ(TokenText(rewritten, a), TokenText(original, b)) << b.item << "/" << b.ordinal;
      }
    }
  }
}

TEST(RewriteParameterFile, WritesEveryItemInItsOwnFormat) {
  // A file in another hand: integers, odd spacing, many decimals, a comment after the last item.
  const std::string original = NumberedFile(":::") + "# checked 2026-01-12\n";
  const ParseResult parsed = ParseParameterFile(original);
  ASSERT_TRUE(parsed.ok());
  const std::string all = Rewrite(original, RewriteExtent::kAllItems);
  const ParseResult again = ParseParameterFile(all);
  ASSERT_TRUE(again.ok());
  ASSERT_EQ(again.file.tokens.size(), parsed.file.tokens.size());
  for (std::size_t i = 0; i < parsed.file.tokens.size(); ++i) {
    const Token& t = parsed.file.tokens[i];
    // Only number tokens are compared by value; other kinds have no float reading.
    if (t.kind != TokenKind::kNumber) continue;
    float was = 0.0f;
    float now = 0.0f;
    ASSERT_TRUE(ParseFloatToken(TokenText(original, t), &was));
    ASSERT_TRUE(ParseFloatToken(TokenText(all, again.file.tokens[i]), &now));
    // Exact equality: each style must print enough digits for the rewritten text to parse back to
    // the same float the original text gave.
    EXPECT_EQ(was, now) << t.item << "/" << t.ordinal;
  }
  // Each format checked against C's formatted output of the same value.
  const auto printed = [&](const char* format, int item, std::uint32_t ordinal) {
    float value = 0.0f;
    EXPECT_TRUE(ParseFloatToken(TokenText(original, *parsed.file.FindToken(item, ordinal)), &value));
    char text[80];
    std::snprintf(text, sizeof text, format, static_cast<double>(value));
    return std::string(text);
  };
  // Takes length characters of the full rewrite starting at the token's new offset, so the
  // expected text can include the separators that follow the number.
  const auto from = [&](int item, std::uint32_t ordinal, std::size_t length) {
    return all.substr(again.file.FindToken(item, ordinal)->span.offset, length);
  };
  // Item 7: the 20-character window must equal the two values printed with %-f, a tab after the
  // first and a newline after the second.
  EXPECT_EQ(from(7, 1, 20), printed("%-f\t", 7, 1) + printed("%-f\n", 7, 2));
  // Item 17 is left-justified exponent form with seven decimals in a 20-wide field, so the padding
  // spaces are part of the expected text.
  const std::string item17 = printed("%-20.7e\n", 17, 1);
  EXPECT_EQ(from(17, 1, item17.size()), item17);
  // Item 31 is compared from its item span rather than from a token: four %10.8f numbers, each
  // followed by a tab, then a newline to close the line.
  const std::string item31 = printed("%10.8f\t", 31, 1) + printed("%10.8f\t", 31, 2) + printed("%10.8f\t", 31, 3) +
                             printed("%10.8f\t", 31, 4) + "\n";
  EXPECT_EQ(all.substr(again.file.itemSpans[31].offset, item31.size()), item31);
  const std::string item32 = printed("%e\t", 32, 1);
  EXPECT_EQ(from(32, 1, item32.size()), item32);
  // Item 33's three numbers end differently: a tab, a newline, then a tab and a newline, so the
  // separators are set per position, not per item.
  const std::string item33 = printed("%f\t", 33, 1) + printed("%f\n", 33, 2) + printed("%f\t\n", 33, 3);
  EXPECT_EQ(from(33, 1, item33.size()), item33);
  // The last item ends with a tab; the comment after it keeps its own line.
  const std::string tail = printed("%f\t", 35, 4) + "\n# checked 2026-01-12\n";
  EXPECT_EQ(all.substr(all.size() - tail.size()), tail);

  // Items 30 to 35 copied character by character when only the first 29 items are rewritten.
  const std::string first29 = Rewrite(original, RewriteExtent::kThroughItem29);
  const std::size_t item30Then = parsed.file.itemSpans[30].offset;
  const std::size_t item30Now = ParseParameterFile(first29).file.itemSpans[30].offset;
  EXPECT_EQ(first29.substr(item30Now), original.substr(item30Then));
  EXPECT_EQ(first29.substr(0, item30Now), all.substr(0, item30Now));
}

// Each case expects one specific refusal status, and the output string must keep its previous
// contents.
TEST(RewriteParameterFile, RefusedChangesLeaveTheOutputAlone) {
  const std::string original = FixtureText("adm_tracker.prm");
  const ParseResult parsed = ParseParameterFile(original);
  const ParseResult shortParse = ParseParameterFile(FixtureText("short_file.prm"));
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    const char* what;
    std::vector<NumberChange> changes;
    const ParameterFile* file;
    std::string_view text;
    RewriteExtent extent;
    RewriteStatus status;
  };
  const RewriteExtent all = RewriteExtent::kAllItems;
  // Text tokens, count tokens, ordinals past an item's last number, and items copied as they stand
  // under kThroughItem29 all give kNoSuchNumber. The short file's parse, paired with the full
  // original text, reports kIncomplete rather than kTextMismatch.
  const Case cases[] = {
      {"a text token", {{3, 1, 1.0}}, &parsed.file, original, all, RewriteStatus::kNoSuchNumber},
      {"a count", {{26, 1, 3.0}}, &parsed.file, original, all, RewriteStatus::kNoSuchNumber},
      {"past the item's numbers", {{11, 2, 3.0}}, &parsed.file, original, all, RewriteStatus::kNoSuchNumber},
      {"an item copied as it stands",
       {{33, 1, 3.0}},
       &parsed.file,
       original,
       RewriteExtent::kThroughItem29,
       RewriteStatus::kNoSuchNumber},
      {"a file that ends early", {}, &shortParse.file, original, all, RewriteStatus::kIncomplete},
      {"the same number twice", {{9, 1, 1.0}, {9, 1, 2.0}}, &parsed.file, original, all, RewriteStatus::kDuplicate},
      {"not a number", {{9, 1, nan}}, &parsed.file, original, all, RewriteStatus::kBadValue},
      {"infinite", {{9, 1, std::numeric_limits<double>::infinity()}}, &parsed.file, original, all,
       RewriteStatus::kBadValue},
      {"positions of another text", {}, &parsed.file, std::string_view(original).substr(0, 100), all,
       RewriteStatus::kTextMismatch},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A sentinel value, so a rewriter that cleared or partly filled out before refusing fails the
    // second check.
    std::string out = "untouched";
    EXPECT_EQ(RewriteParameterFile(c.text, *c.file, c.changes.data(), c.changes.size(), c.extent, &out), c.status);
    EXPECT_EQ(out, "untouched");
  }
}

TEST(RewriteParameterFile, StylesFollowTheItem) {
  struct Case {
    int item;
    double value;
    const char* text;
  };
  // Item 9 rounds 1.23456789 to six decimals, giving "1.234568"; item 31 pads 0.0123 to eight
  // decimals; item 32 prints -2.5e-12 in exponent form with six decimals; item 35 uses the
  // six-decimal fixed form.
  const Case cases[] = {
      {9, 1.23456789, "1.234568"},     {17, 1.5e-07, "1.5000000e-07"}, {31, 0.0123, "0.01230000"},
      {32, -2.5e-12, "-2.500000e-12"}, {35, 1.0, "1.000000"},
  };
  for (const Case& c : cases) {
    char out[64];
    const std::size_t n = FormatNumber(c.value, StyleForItem(c.item), out, sizeof out);
    EXPECT_EQ(std::string(out, n), c.text) << c.item;
  }
  // A 4-byte buffer cannot hold 1234.5 in six-decimal form, so FormatNumber reports 0 characters
  // rather than a cut-off number.
  char tiny[4];
  EXPECT_EQ(FormatNumber(1234.5, NumberStyle::kFixed6, tiny, sizeof tiny), 0u);
}

}  // namespace
}  // namespace kav::params
