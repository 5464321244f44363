#pragma once
// The tracker's parameter file (".prm"): a pure parser from text to a plain struct.
//
// The file is a sequence of whitespace-separated tokens in a fixed order of 35 items (text tokens,
// numbers read as floats, integer counts). Line breaks only lay the values out; reading does not
// depend on them. The parser does no I/O and allocates nothing beyond the struct's own containers.
//
// Besides the values, the struct keeps where every token stands in the text (byte offset and
// length), so that a rewrite can reproduce the file and change only chosen numbers, and a flag per
// value telling whether it was read: a short or malformed file ends the parse cleanly, and the
// loader leaves the fields whose numbers could not be read as they were.
//
// Numbers are addressed the way the file is described: item (1 to 35) and, inside the item, the
// 1-based ordinal of the token ("item 14, number 5"). Counts and text tokens have ordinals too.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kav::params {

inline constexpr int kItemCount = 35;
inline constexpr int kStagingSize = 135;  // the staging array A[0..134]
// Capacities of the object's text fields (without the terminating zero).
inline constexpr std::size_t kDescriptionCapacity = 39;  // item 2
inline constexpr std::size_t kNameCapacity = 15;         // items 3 and 4
inline constexpr int kFixedTableRows = 33;               // item 28 of the ":::" layout
inline constexpr std::size_t kFixedTableValues = 99;     // three numbers per row

// Item 1: ":::" has the fixed 33-row table at item 28, "---" the two level spline tables.
enum class Layout : std::uint8_t { kNone, kFixedTable, kLevelTables };

enum class TokenKind : std::uint8_t { kText, kNumber, kCount };

struct TokenSpan {
  std::size_t offset = 0;
  std::size_t length = 0;
};

// One token as it stands in the text.
struct Token {
  std::uint8_t item = 0;      // 1 to 35
  std::uint32_t ordinal = 0;  // 1-based among the tokens of its item
  TokenKind kind = TokenKind::kNumber;
  TokenSpan span;
};

// A number of the file; `read` is false when the parse ended before it (its value is then 0).
struct Value {
  float value = 0.0f;
  bool read = false;
};

// A text token. Longer tokens than the field holds are cut to its capacity and flagged.
struct TextItem {
  std::string text;
  bool truncated = false;
  bool read = false;
};

struct EncoderPair {
  float angle = 0.0f;  // degrees
  float error = 0.0f;  // arc-seconds
};

// Items 26 and 27: count n, then n pairs. `pairs` holds the pairs read in full (n when complete).
struct EncoderTable {
  int count = 0;
  bool countRead = false;
  std::vector<EncoderPair> pairs;
  bool complete() const { return countRead && pairs.size() == static_cast<std::size_t>(count); }
};

// One level-sensor table of the "---" layout: k knots (abscissa, value), three trailing numbers and
// a text token that nothing uses. `abscissae` and `values` hold the knots read in full.
struct LevelTable {
  int knotCount = 0;
  bool countRead = false;
  std::vector<float> abscissae;
  std::vector<float> values;
  // Lowest valid output, highest valid output, divisor applied to inputs outside the knots.
  std::array<Value, 3> trailing;
  TextItem label;
  bool complete() const {
    return countRead && abscissae.size() == static_cast<std::size_t>(knotCount) && trailing[2].read && label.read;
  }
};

struct ParameterFile {
  Layout layout = Layout::kNone;  // item 1
  TextItem description;           // item 2 (up to 39 characters; no operation uses it)
  TextItem deviceName;            // item 3 (up to 15 characters)
  TextItem serialText;            // item 4 (up to 15 characters; compared with the controller's serial)

  // Items 5 to 16 and 19 to 23 in staging numbering (see StagingIndexOf for the order of 14 to 20).
  std::array<Value, kStagingSize> staging;
  Value recordEntry98;                // item 17 (written in exponent notation)
  std::array<Value, 6> encoderTerms;  // item 18: geometric model entries 15 to 20

  std::array<Value, 24> admTables;                  // item 24: four groups of six
  std::array<Value, 6> admCross;                    // item 25: the cross term (three values), then three kept with it
  EncoderTable encoderAz;                           // item 26
  EncoderTable encoderEl;                           // item 27
  std::array<Value, kFixedTableValues> fixedTable;  // item 28 of ":::" (read, not used)
  std::array<LevelTable, 2> levelTables;            // item 28 of "---"
  std::array<Value, 6> factoryGeometry;             // item 29: factory values of the six QVC parameters
  std::array<Value, 2> admBand;                     // item 30
  std::array<Value, 12> admIntensityCurve;          // item 31: three rows of s^3, s^2, s, 1
  std::array<Value, 4> admDistanceCurve;            // item 32: d^3, d^2, d, 1
  std::array<Value, 3> admSearch;                   // item 33: search parameter 1, search parameter 0, target offset
  std::array<Value, 4> admReference;                // item 34: bird-bath reference, thermal reference, scale, offset
  std::array<Value, 4> admThermal;                  // item 35: channel limit, warm-up hours, cold slope, warm slope

  std::vector<Token> tokens;  // every token read, in file order
  // From the first to the last token of each item (index 1 to 35; index 0 unused). Empty when the
  // item was not reached.
  std::array<TokenSpan, kItemCount + 1> itemSpans;
  // Offset just past the last token of item 35: what follows is ignored by the load.
  std::size_t endOfItems = 0;

  bool levelCalLoaded() const { return layout == Layout::kLevelTables; }
  // The token at (item, ordinal), or null when the parse did not reach it.
  const Token* FindToken(int item, std::uint32_t ordinal) const;
};

enum class ParseStatus : std::uint8_t {
  kOk,           // all 35 items read
  kWrongFormat,  // marker neither ":::" nor "---", or a count negative or larger than the text can hold
  kEndOfText,    // the text ended inside an item
  kBadNumber,    // a token where a number or count belongs is not one (or not a finite float)
};

const char* ToString(ParseStatus status);

struct ParseResult {
  ParseStatus status = ParseStatus::kWrongFormat;
  int itemsComplete = 0;        // items 1 to itemsComplete were read in full
  std::size_t faultOffset = 0;  // where the parse stopped: the offending token, or the end of the text
  ParameterFile file;
  bool ok() const { return status == ParseStatus::kOk; }
};

// Parses the whole text. Never reads outside `text`; ends at the first fault with the values read so
// far (and their `read` flags set).
ParseResult ParseParameterFile(std::string_view text);

// The serial-number check of the load: item 4 equals the controller's serial number written in
// decimal. A token that was cut to the field never matches (a 32-bit serial has at most 11
// characters, so only a corrupt file has a longer one).
bool SerialMatches(const ParameterFile& file, std::string_view controllerSerial);

// Error number of the load for a refused file ("wrong format").
inline constexpr int kLoadErrorWrongFormat = 1;

// Staging index A[i] of number `ordinal` (1-based) of `item`, or -1 when the number does not go to
// the staging array (items 1-4, 17, 18 and 24 onward). Items 14 to 20 do not follow file order:
// item 14 gives A[112..120], A[123], A[124]; item 15 A[121], A[122]; item 16 A[126], A[127];
// item 19 A[125]; item 20 A[128].
int StagingIndexOf(int item, int ordinal);

// Number of values of the fixed-size items 5 to 25 and 29 to 35; 0 for the others.
int FixedItemSize(int item);

}  // namespace kav::params
