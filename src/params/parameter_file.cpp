/*
 * Parses the whitespace-separated tokens of a parameter file into a ParameterFile and records each
 * token's item, ordinal and byte span as it goes. One pass of Parser reads the items strictly in
 * order: the marker, three text items, the fixed-size items 5 to 25, the two encoder tables, item
 * 28 in the form the marker chose, then items 29 to 35. At the first fault, Fail stores the status
 * and offset and each reader returns false, so everything read before keeps its value and read
 * flag. Tokens are appended in item-then-ordinal order, which FindToken's binary search depends
 * on.
 */
#include "params/parameter_file.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <utility>

#include "params/number_text.h"

namespace kav::params {
namespace {

// Whitespace as C's formatted input sees it in the "C" locale.
constexpr bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// Sizes of the fixed items, index = item number.
constexpr std::array<int, kItemCount + 1> kFixedItemSizes = {
    0,  0,  0,  0, 0,                    // items 0 (unused) to 4: text
    48, 12, 2,  8, 3, 20, 1, 16, 2, 11,  // items 5 to 14
    2,  2,  1,  6, 1, 1,  3, 1,  2, 24,  // items 15 to 24
    6,  0,  0,  0,                       // items 25 to 28 (26 to 28 are tables)
    6,  2,  12, 4, 3, 4,  4,             // items 29 to 35
};

// First staging index of the items that fill the staging array in file order.
int StagingStart(int item) {
  // Items 14, 17, 18 and 24 onward have no start here. The starts of 15, 19 and 16 interleave: 15
  // takes A[121..122], 19 takes A[125] and 16 takes A[126..127], which leaves A[123..124] for the
  // last two numbers of item 14.
  switch (item) {
    case 5:
      return 0;
    case 6:
      return 48;
    case 7:
      return 60;
    case 8:
      return 62;
    case 9:
      return 70;
    case 10:
      return 73;
    case 11:
      return 93;
    case 12:
      return 94;
    case 13:
      return 110;
    case 15:
      return 121;
    case 16:
      return 126;
    case 19:
      return 125;
    case 20:
      return 128;
    case 21:
      return 129;
    case 22:
      return 132;
    case 23:
      return 133;
    default:
      return -1;
  }
}

class Parser {
 public:
  // m_result and m_file refer into *result, so the result must outlive the parser. Each Parser
  // serves one Run over its text.
  Parser(std::string_view text, ParseResult* result) : m_text(text), m_result(*result), m_file(result->file) {
    // A complete file has about 450 tokens; every token takes at least two bytes of text.
    m_file.tokens.reserve(std::min<std::size_t>(text.size() / 2 + 1, 1024));
  }

  // The result's status keeps the value it had before Run unless every item through 35 is read.
  // endOfItems is set only in that case.
  void Run() {
    if (!ReadMarker()) return;
    if (!ReadTextItem(2, &m_file.description, kDescriptionCapacity)) return;
    if (!ReadTextItem(3, &m_file.deviceName, kNameCapacity)) return;
    if (!ReadTextItem(4, &m_file.serialText, kNameCapacity)) return;
    for (int item = 5; item <= 25; ++item) {
      if (!ReadFixedItem(item)) return;
    }
    if (!ReadEncoderTable(26, &m_file.encoderAz)) return;
    if (!ReadEncoderTable(27, &m_file.encoderEl)) return;
    if (!ReadItem28()) return;
    for (int item = 29; item <= kItemCount; ++item) {
      if (!ReadFixedItem(item)) return;
    }
    m_file.endOfItems = m_lastEnd;
    m_result.status = ParseStatus::kOk;
  }

 private:
  // Each reader returns false when the parse has ended (m_result.status then says why).

  bool Fail(ParseStatus status, std::size_t offset) {
    m_result.status = status;
    m_result.faultOffset = offset;
    return false;
  }

  // Next token; false (end of text) when there is none.
  bool NextToken(TokenSpan* span) {
    while (m_pos < m_text.size() && IsSpace(m_text[m_pos])) ++m_pos;
    // Running out of text always fails as end of text here; ReadMarker overwrites that status with
    // wrong format.
    if (m_pos >= m_text.size()) return Fail(ParseStatus::kEndOfText, m_text.size());
    const std::size_t start = m_pos;
    while (m_pos < m_text.size() && !IsSpace(m_text[m_pos])) ++m_pos;
    *span = TokenSpan{start, m_pos - start};
    return true;
  }

  std::string_view TextOf(const TokenSpan& span) const { return m_text.substr(span.offset, span.length); }

  void BeginItem(int item) {
    m_item = item;
    m_ordinal = 0;
  }

  // Ordinals count every token of the item, counts and text tokens included. The item span grows
  // from the first token's start to the latest token's end: tokens at offset 10 (length 3) and
  // offset 20 (length 4) give offset 10 and length 14.
  void Accept(TokenKind kind, const TokenSpan& span) {
    ++m_ordinal;
    m_file.tokens.push_back(Token{static_cast<std::uint8_t>(m_item), m_ordinal, kind, span});
    TokenSpan& itemSpan = m_file.itemSpans[static_cast<std::size_t>(m_item)];
    if (m_ordinal == 1) itemSpan.offset = span.offset;
    itemSpan.length = span.offset + span.length - itemSpan.offset;
    m_lastEnd = span.offset + span.length;
  }

  // itemsComplete moves only here, so a fault inside an item leaves it at the previous item.
  void EndItem() { m_result.itemsComplete = m_item; }

  bool ReadMarker() {
    BeginItem(1);
    TokenSpan span;
    // An empty or whitespace-only text counts as wrong format, not as end of text.
    if (!NextToken(&span)) return Fail(ParseStatus::kWrongFormat, m_text.size());
    const std::string_view marker = TextOf(span);
    if (marker == ":::") {
      m_file.layout = Layout::kFixedTable;
    } else if (marker == "---") {
      m_file.layout = Layout::kLevelTables;
    } else {
      return Fail(ParseStatus::kWrongFormat, span.offset);
    }
    Accept(TokenKind::kText, span);
    EndItem();
    return true;
  }

  bool ReadText(TextItem* out, std::size_t capacity) {
    TokenSpan span;
    if (!NextToken(&span)) return false;
    const std::string_view text = TextOf(span);
    // Example: a 20-character serial token with capacity 15 keeps its first 15 characters and sets
    // truncated, which makes SerialMatches false.
    out->truncated = text.size() > capacity;
    out->text.assign(text.substr(0, capacity));
    out->read = true;
    Accept(TokenKind::kText, span);
    return true;
  }

  bool ReadTextItem(int item, TextItem* out, std::size_t capacity) {
    BeginItem(item);
    if (!ReadText(out, capacity)) return false;
    EndItem();
    return true;
  }

  bool ReadNumber(Value* out) {
    TokenSpan span;
    if (!NextToken(&span)) return false;
    float value = 0.0f;
    // A bad token stops the parse before Accept runs, so it gets no Token record and the
    // destination keeps read false.
    if (!ParseFloatToken(TextOf(span), &value)) return Fail(ParseStatus::kBadNumber, span.offset);
    out->value = value;
    out->read = true;
    Accept(TokenKind::kNumber, span);
    return true;
  }

  // A count of units of `tokensPerUnit` tokens followed by `extraTokens` more. A count that is
  // negative, above `maxCount`, or needs more tokens than the rest of the text could hold refuses
  // the file before anything is sized by it.
  bool ReadCount(int* count, int maxCount, int tokensPerUnit, int extraTokens) {
    TokenSpan span;
    if (!NextToken(&span)) return false;
    int value = 0;
    if (!ParseCountToken(TextOf(span), &value)) return Fail(ParseStatus::kBadNumber, span.offset);
    if (value < 0 || value > maxCount) return Fail(ParseStatus::kWrongFormat, span.offset);
    // Every further token takes at least one character and one separator before it.
    const std::int64_t tokens = static_cast<std::int64_t>(value) * tokensPerUnit + extraTokens;
    const auto remaining = static_cast<std::int64_t>(m_text.size() - m_pos);
    // Example: a count of 100 with two tokens per unit needs 200 tokens and so at least 400 bytes;
    // with 300 bytes left, the file is refused before reserve is sized by the count. The product
    // is formed in 64 bits, so no int count can overflow it.
    if (2 * tokens > remaining) return Fail(ParseStatus::kWrongFormat, span.offset);
    *count = value;
    Accept(TokenKind::kCount, span);
    return true;
  }

  Value* Destination(int item, int ordinal) {
    const int staging = StagingIndexOf(item, ordinal);
    if (staging >= 0) return &m_file.staging[static_cast<std::size_t>(staging)];
    // For every item that ReadFixedItem passes in, the item's size equals the length of its array,
    // so ordinals 1 to size index inside it. The staging items 5 to 16 and 19 to 23 returned
    // above.
    const auto i = static_cast<std::size_t>(ordinal - 1);
    switch (item) {
      case 17:
        return &m_file.recordEntry98;
      case 18:
        return &m_file.encoderTerms[i];
      case 24:
        return &m_file.admTables[i];
      case 25:
        return &m_file.admCross[i];
      case 29:
        return &m_file.factoryGeometry[i];
      case 30:
        return &m_file.admBand[i];
      case 31:
        return &m_file.admIntensityCurve[i];
      case 32:
        return &m_file.admDistanceCurve[i];
      case 33:
        return &m_file.admSearch[i];
      case 34:
        return &m_file.admReference[i];
      case 35:
        return &m_file.admThermal[i];
      default:
        return nullptr;
    }
  }

  bool ReadFixedItem(int item) {
    BeginItem(item);
    const int size = FixedItemSize(item);
    for (int ordinal = 1; ordinal <= size; ++ordinal) {
      if (!ReadNumber(Destination(item, ordinal))) return false;
    }
    EndItem();
    return true;
  }

  // Both numbers are read into temporaries, so a table grows only by pairs read in full. A fault
  // on the second number leaves that pair out.
  bool ReadPair(float* first, float* second) {
    Value a;
    Value b;
    if (!ReadNumber(&a) || !ReadNumber(&b)) return false;
    *first = a.value;
    *second = b.value;
    return true;
  }

  bool ReadEncoderTable(int item, EncoderTable* table) {
    BeginItem(item);
    int count = 0;
    // The only limit on the count is the text-size check inside ReadCount.
    if (!ReadCount(&count, std::numeric_limits<int>::max(), 2, 0)) return false;
    table->count = count;
    table->countRead = true;
    table->pairs.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
      EncoderPair pair;
      if (!ReadPair(&pair.angle, &pair.error)) return false;
      table->pairs.push_back(pair);
    }
    EndItem();
    return true;
  }

  bool ReadLevelTable(LevelTable* table) {
    int count = 0;
    // k pairs, then three numbers and the text token.
    if (!ReadCount(&count, std::numeric_limits<int>::max(), 2, 4)) return false;
    table->knotCount = count;
    table->countRead = true;
    table->abscissae.reserve(static_cast<std::size_t>(count));
    table->values.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
      float x = 0.0f;
      float y = 0.0f;
      if (!ReadPair(&x, &y)) return false;
      table->abscissae.push_back(x);
      table->values.push_back(y);
    }
    for (Value& value : table->trailing) {
      if (!ReadNumber(&value)) return false;
    }
    // The label is one more token of item 28 and continues that item's ordinal sequence.
    return ReadText(&table->label, kNameCapacity);
  }

  bool ReadItem28() {
    BeginItem(28);
    // ReadMarker set the layout, so the marker decides between the 99 numbers and the two level
    // tables.
    if (m_file.layout == Layout::kFixedTable) {
      for (Value& value : m_file.fixedTable) {
        if (!ReadNumber(&value)) return false;
      }
    } else {
      for (LevelTable& table : m_file.levelTables) {
        if (!ReadLevelTable(&table)) return false;
      }
    }
    EndItem();
    return true;
  }

  std::string_view m_text;
  ParseResult& m_result;
  ParameterFile& m_file;
  std::size_t m_pos = 0;
  std::size_t m_lastEnd = 0;
  int m_item = 0;
  std::uint32_t m_ordinal = 0;
};

}  // namespace

// The binary search needs tokens sorted by item and then by ordinal. That holds because items are
// read in increasing order and ordinals restart at 1 for each item.
const Token* ParameterFile::FindToken(int item, std::uint32_t ordinal) const {
  const auto before = [](const Token& token, const std::pair<int, std::uint32_t>& key) {
    return token.item != key.first ? token.item < key.first : token.ordinal < key.second;
  };
  const auto it = std::lower_bound(tokens.begin(), tokens.end(), std::make_pair(item, ordinal), before);
  if (it == tokens.end() || it->item != item || it->ordinal != ordinal) return nullptr;
  return &*it;
}

bool SerialMatches(const ParameterFile& file, std::string_view controllerSerial) {
  return file.serialText.read && !file.serialText.truncated && file.serialText.text == controllerSerial;
}

const char* ToString(ParseStatus status) {
  switch (status) {
    case ParseStatus::kOk:
      return "ok";
    case ParseStatus::kWrongFormat:
      return "wrong format";
    case ParseStatus::kEndOfText:
      return "end of text";
    case ParseStatus::kBadNumber:
      return "bad number";
  }
  return "unknown";
}

ParseResult ParseParameterFile(std::string_view text) {
  ParseResult result;
  // faultOffset starts at the end of the text. Fail overwrites it when a fault stops the parse,
  // and a complete parse leaves it there.
  result.faultOffset = text.size();
  Parser(text, &result).Run();
  return result;
}

int StagingIndexOf(int item, int ordinal) {
  // Checking against FixedItemSize keeps an ordinal from spilling into the staging indices of the
  // next item.
  if (item < 5 || item > 23 || ordinal < 1 || ordinal > FixedItemSize(item)) return -1;
  if (item == 14) return ordinal <= 9 ? 112 + ordinal - 1 : 123 + ordinal - 10;
  const int start = StagingStart(item);
  return start < 0 ? -1 : start + ordinal - 1;
}

int FixedItemSize(int item) {
  // An item outside 0 to 35 gives 0, so a loop over its numbers runs zero times instead of
  // indexing past the table.
  if (item < 0 || item > kItemCount) return 0;
  return kFixedItemSizes[static_cast<std::size_t>(item)];
}

}  // namespace kav::params
