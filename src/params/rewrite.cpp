/*
 * Rebuilds the text of a parameter file from its parse, applying a set of number changes.
 * RewriteParameterFile first checks the changes with CheckChanges. It then calls Writer::Item for
 * items 1 up to the extent's last item, all sharing one token cursor, so each item starts where
 * the previous one stopped. Each token's position is checked against the original text as it is
 * taken. Finally, the text after the last consumed token is appended through Remainder.
 */
#include "params/rewrite.h"

#include <array>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

namespace kav::params {
namespace {

// Numbers per line of the items written as plain lines of "%-f" numbers.
int LineWidth(int item) {
  // Zero marks an item that is not a plain block of numbers, so Item handles it in its own case;
  // item 14, for example, puts eleven numbers on each line.
  switch (item) {
    case 5:
    case 18:
    case 24:
    case 25:
    case 29:
      return 6;
    case 6:
    case 8:
    case 10:
    case 12:
      return 4;
    case 9:
    case 21:
      return 3;
    case 7:
    case 13:
    case 15:
    case 16:
    case 23:
      return 2;
    case 14:
      return 11;
    case 11:
    case 19:
    case 20:
    case 22:
      return 1;
    default:
      return 0;
  }
}

// Decides on which side Number pads a value out to Field::width; kNone never pads.
enum class Align : std::uint8_t { kNone, kLeft, kRight };

struct Field {
  NumberStyle style = NumberStyle::kFixed6;
  int width = 0;
  Align align = Align::kNone;
};

// Width 0 makes the pad 0, so plain numbers go out exactly as FormatNumber returns them.
constexpr Field kPlain{};                                          // "%f", "%-f"
constexpr Field kExponentLine{NumberStyle::kExponent7, 20, Align::kLeft};  // "%-20.7e"
// Padding only widens: a value longer than 10 characters, such as 12.34567890, is written whole.
constexpr Field kEightDecimals{NumberStyle::kFixed8, 10, Align::kRight};   // "%10.8f"
constexpr Field kExponent{NumberStyle::kExponent6, 0, Align::kNone};       // "%e"

// Writes the items of one parse, number by number, with the changes in place.
class Writer {
 public:
  // Holds references to the parse and the output string, so both must outlive the writer.
  Writer(std::string_view original, const ParameterFile& parsed, std::string* out)
      : m_original(original), m_parsed(parsed), m_out(*out) {}

  // The pointers point into the caller's change array, which must stay alive through the write.
  void SetChanges(std::vector<const NumberChange*> changes) { m_changes = std::move(changes); }

  // Writes item `item`, whose tokens start at m_tokens[*next]; false when a value does not fit.
  bool Item(int item, std::size_t* next);
  // Offset in the original just past the last token taken; the copied remainder starts here.
  std::size_t Consumed() const { return m_consumed; }
  bool Ok() const { return m_ok; }
  // Item 35 ends on a tab, so a full rewrite returns false here and leaves the original line end
  // to Remainder.
  bool EndsLine() const { return !m_out.empty() && m_out.back() == '\n'; }

 private:
  // The next token; a parse that holds fewer tokens than its layout needs spoils the write.
  const Token& Take(std::size_t* next) {
    // A shared empty token stands in when the cursor runs past the parse or a span lies outside
    // the text; m_ok turns false.
    static const Token kMissing{};
    if (*next >= m_parsed.tokens.size()) {
      m_ok = false;
      return kMissing;
    }
    const Token& token = m_parsed.tokens[(*next)++];
    // Compares by subtraction so that offset plus length cannot overflow.
    if (token.span.offset > m_original.size() || token.span.length > m_original.size() - token.span.offset) {
      m_ok = false;
      return kMissing;
    }
    m_consumed = token.span.offset + token.span.length;
    return token;
  }
  std::string_view Text(const Token& token) const { return m_original.substr(token.span.offset, token.span.length); }
  bool Number(std::size_t* next, const Field& field, const char* after);
  // A failed Take is not reported here; it only clears m_ok, which RewriteParameterFile checks
  // after the loop.
  void Word(std::size_t* next, const char* after) {
    m_out.append(Text(Take(next)));
    m_out.append(after);
  }
  bool Lines(std::size_t* next, int count, int width);

  std::string_view m_original;
  const ParameterFile& m_parsed;
  std::string& m_out;
  std::vector<const NumberChange*> m_changes;
  std::size_t m_consumed = 0;
  bool m_ok = true;
};

bool Writer::Number(std::size_t* next, const Field& field, const char* after) {
  const Token& token = Take(next);
  double value = 0.0;
  bool changed = false;
  // CheckChanges has refused duplicates, so at most one change matches this token's item and
  // ordinal.
  for (const NumberChange* change : m_changes) {
    if (change->item == token.item && change->ordinal == token.ordinal) {
      value = change->value;
      changed = true;
    }
  }
  // Unchanged numbers are read back as float and reformatted; a token that does not parse fails
  // the item.
  if (!changed) {
    float read = 0.0f;
    if (!ParseFloatToken(Text(token), &read)) return false;
    value = read;
  }
  std::array<char, 64> text{};
  const std::size_t length = FormatNumber(value, field.style, text.data(), text.size());
  if (length == 0) return false;
  // Example: a 13-character exponent value in a width-20 field gets 7 spaces, written after it for
  // kLeft.
  const std::size_t pad = field.width > static_cast<int>(length) ? static_cast<std::size_t>(field.width) - length : 0;
  if (field.align == Align::kRight) m_out.append(pad, ' ');
  m_out.append(text.data(), length);
  if (field.align == Align::kLeft) m_out.append(pad, ' ');
  m_out.append(after);
  return true;
}

bool Writer::Lines(std::size_t* next, int count, int width) {
  for (int i = 0; i < count; ++i) {
    // With 11 numbers at width 6, line ends follow the 6th and the 11th number, and tabs follow
    // the rest.
    const bool lineEnd = (i + 1) % width == 0 || i + 1 == count;
    if (!Number(next, kPlain, lineEnd ? "\n" : "\t")) return false;
  }
  return true;
}

bool Writer::Item(int item, std::size_t* next) {
  // Items 1 to 4 are single text tokens, each on its own line.
  if (item <= 4) {
    Word(next, "\n");
    return true;
  }
  if (const int width = LineWidth(item)) return Lines(next, FixedItemSize(item), width);
  switch (item) {
    case 17:
      return Number(next, kExponentLine, "\n");
    case 26:
    case 27: {
      // The count token is copied as text, but the number of pairs written comes from the parse.
      const int pairs = item == 26 ? m_parsed.encoderAz.count : m_parsed.encoderEl.count;
      Word(next, "\n");
      return Lines(next, 2 * pairs, 2);
    }
    case 28:
      // Either a fixed block three to a line or, per level table: a text line, knots two to a
      // line, three trailing numbers, another text line.
      if (m_parsed.layout == Layout::kFixedTable) return Lines(next, static_cast<int>(kFixedTableValues), 3);
      for (const LevelTable& table : m_parsed.levelTables) {
        Word(next, "\n");
        if (!Lines(next, 2 * table.knotCount, 2) || !Lines(next, 3, 3)) return false;
        Word(next, "\n");
      }
      return true;
    case 30:
      return Number(next, kPlain, "\t") && Number(next, kPlain, "\n");
    case 31:
      // Twelve numbers in three lines of four, each line closed by a tab and then the line end.
      for (int i = 0; i < 12; ++i) {
        if (!Number(next, kEightDecimals, i % 4 == 3 ? "\t\n" : "\t")) return false;
      }
      return true;
    case 32:
      for (int i = 0; i < 4; ++i) {
        if (!Number(next, kExponent, i == 3 ? "\t\n" : "\t")) return false;
      }
      return true;
    case 33:
      // Two numbers on one line, then the third alone on a line ending in a tab and a line end.
      return Number(next, kPlain, "\t") && Number(next, kPlain, "\n") && Number(next, kPlain, "\t\n");
    case 34:
    case 35:
      for (int i = 0; i < 4; ++i) {
        if (!Number(next, kPlain, item == 34 && i == 3 ? "\t\n" : "\t")) return false;
      }
      return true;
    default:
      return false;
  }
}

// What follows the last rewritten token, without the blanks (and the line end, when the writer
// ended the line itself) that the writer has just written in their place.
std::string_view Remainder(std::string_view original, std::size_t consumed, bool lineEnded) {
  // Example: "  \r\n" after the last token, with the line ended by the writer, is dropped whole,
  // so the writer's own line end replaces it.
  std::string_view rest = original.substr(consumed);
  while (!rest.empty() && (rest.front() == ' ' || rest.front() == '\t')) rest.remove_prefix(1);
  if (lineEnded) {
    if (rest.substr(0, 2) == "\r\n") {
      rest.remove_prefix(2);
    } else if (!rest.empty() && rest.front() == '\n') {
      rest.remove_prefix(1);
    }
  }
  return rest;
}

RewriteStatus CheckChanges(const ParameterFile& parsed, const NumberChange* changes, std::size_t changeCount,
                           int lastItem, std::vector<const NumberChange*>* checked) {
  for (std::size_t i = 0; i < changeCount; ++i) {
    const NumberChange& change = changes[i];
    const Token* token = parsed.FindToken(change.item, change.ordinal);
    // Changes past the extent's last item are refused, since those items are copied unchanged.
    if (token == nullptr || token->kind != TokenKind::kNumber || change.item > lastItem) {
      return RewriteStatus::kNoSuchNumber;
    }
    if (!std::isfinite(change.value)) return RewriteStatus::kBadValue;
    for (const NumberChange* earlier : *checked) {
      if (earlier->item == change.item && earlier->ordinal == change.ordinal) return RewriteStatus::kDuplicate;
    }
    // Keeps a pointer into the caller's array; the first bad change stops the check.
    checked->push_back(&change);
  }
  return RewriteStatus::kOk;
}

}  // namespace

const char* ToString(RewriteStatus status) {
  switch (status) {
    case RewriteStatus::kOk:
      return "ok";
    case RewriteStatus::kIncomplete:
      return "incomplete file";
    case RewriteStatus::kNoSuchNumber:
      return "no such number";
    case RewriteStatus::kDuplicate:
      return "duplicate change";
    case RewriteStatus::kBadValue:
      return "bad value";
    case RewriteStatus::kTextMismatch:
      return "text mismatch";
  }
  // Reached only for a value outside the listed enumerators.
  return "unknown";
}

RewriteStatus RewriteParameterFile(std::string_view original, const ParameterFile& parsed, const NumberChange* changes,
                                   std::size_t changeCount, RewriteExtent extent, std::string* out) {
  if (parsed.endOfItems == 0 || parsed.tokens.empty()) return RewriteStatus::kIncomplete;
  if (parsed.endOfItems > original.size()) return RewriteStatus::kTextMismatch;
  // kThroughItem29 stops the writer after item 29; Remainder copies the rest unchanged.
  const int lastItem = extent == RewriteExtent::kAllItems ? kItemCount : 29;
  std::vector<const NumberChange*> checked;
  const RewriteStatus status = CheckChanges(parsed, changes, changeCount, lastItem, &checked);
  if (status != RewriteStatus::kOk) return status;

  std::string text;
  // The slack only saves regrowth; the output may end up shorter or longer.
  text.reserve(original.size() + 64);
  Writer writer(original, parsed, &text);
  writer.SetChanges(std::move(checked));
  std::size_t next = 0;
  for (int item = 1; item <= lastItem; ++item) {
    // A failure with the writer still ok came from a value that did not parse or format; otherwise
    // the tokens did not fit the text.
    if (!writer.Item(item, &next)) return writer.Ok() ? RewriteStatus::kBadValue : RewriteStatus::kTextMismatch;
  }
  // Needed because Word hides a failed Take, so every item can still return true.
  if (!writer.Ok()) return RewriteStatus::kTextMismatch;
  // *out is assigned only after every step succeeded, so any failure leaves it untouched.
  text.append(Remainder(original, writer.Consumed(), writer.EndsLine()));
  *out = std::move(text);
  return RewriteStatus::kOk;
}

}  // namespace kav::params
