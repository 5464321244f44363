#include "params/rewrite.h"

#include <algorithm>
#include <array>
#include <string>
#include <utility>
#include <vector>

namespace kav::params {
namespace {

struct Replacement {
  TokenSpan span;
  std::array<char, 64> text{};
  std::size_t length = 0;
};

}  // namespace

const char* ToString(RewriteStatus status) {
  switch (status) {
    case RewriteStatus::kOk:
      return "ok";
    case RewriteStatus::kNoSuchNumber:
      return "no such number";
    case RewriteStatus::kDuplicate:
      return "duplicate change";
    case RewriteStatus::kBadValue:
      return "bad value";
    case RewriteStatus::kTextMismatch:
      return "text mismatch";
  }
  return "unknown";
}

RewriteStatus ReplaceNumbers(std::string_view original, const ParameterFile& parsed, const NumberChange* changes,
                             std::size_t changeCount, std::string* out) {
  std::vector<Replacement> replacements;
  replacements.reserve(changeCount);
  for (std::size_t i = 0; i < changeCount; ++i) {
    const NumberChange& change = changes[i];
    const Token* token = parsed.FindToken(change.item, change.ordinal);
    if (token == nullptr || token->kind != TokenKind::kNumber) return RewriteStatus::kNoSuchNumber;
    if (token->span.offset > original.size() || token->span.length > original.size() - token->span.offset) {
      return RewriteStatus::kTextMismatch;
    }
    Replacement replacement;
    replacement.span = token->span;
    const NumberStyle style = change.style == NumberStyle::kForItem ? StyleForItem(change.item) : change.style;
    replacement.length = FormatNumber(change.value, style, replacement.text.data(), replacement.text.size());
    if (replacement.length == 0) return RewriteStatus::kBadValue;
    replacements.push_back(replacement);
  }
  std::sort(replacements.begin(), replacements.end(),
            [](const Replacement& a, const Replacement& b) { return a.span.offset < b.span.offset; });
  for (std::size_t i = 1; i < replacements.size(); ++i) {
    if (replacements[i].span.offset == replacements[i - 1].span.offset) return RewriteStatus::kDuplicate;
  }

  std::string text;
  text.reserve(original.size() + replacements.size() * 16);
  std::size_t copied = 0;
  for (const Replacement& r : replacements) {
    text.append(original.substr(copied, r.span.offset - copied));
    text.append(r.text.data(), r.length);
    copied = r.span.offset + r.span.length;
  }
  text.append(original.substr(copied));
  *out = std::move(text);
  return RewriteStatus::kOk;
}

}  // namespace kav::params
