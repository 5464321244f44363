// Feeds arbitrary text to the parameter-file parser, then maps, validates and rewrites what it read.
// Any out-of-bounds access, overflow or undefined behaviour is reported by the sanitizers; a
// rewrite that does not read back as written stops the run.

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "params/mapping.h"
#include "params/parameter_file.h"
#include "params/rewrite.h"
#include "params/settings.h"
#include "params/validate.h"

namespace {

using namespace kav::params;

void CheckRewrite(std::string_view text, const ParameterFile& file, std::uint8_t seed) {
  const RewriteExtent extent = seed % 3 == 0 ? RewriteExtent::kThroughItem29 : RewriteExtent::kAllItems;
  const int lastItem = extent == RewriteExtent::kAllItems ? kItemCount : 29;
  std::vector<NumberChange> changes;
  for (const Token& token : file.tokens) {
    if (token.kind != TokenKind::kNumber || token.item > lastItem) continue;
    if ((token.ordinal + seed) % 7 != 0) continue;
    const double value = (static_cast<double>(token.ordinal) - 50.0) * (seed % 2 == 0 ? 1e-3 : 1e5);
    changes.push_back({token.item, token.ordinal, value});
    if (changes.size() == 16) break;
  }
  std::string rewritten;
  const RewriteStatus status = RewriteParameterFile(text, file, changes.data(), changes.size(), extent, &rewritten);
  const bool complete = file.endOfItems != 0;
  if (!complete) {
    if (status != RewriteStatus::kIncomplete) std::abort();
    return;
  }
  // A complete file is always rewritten, stays complete with the same tokens, and holds the new
  // numbers in place.
  if (status != RewriteStatus::kOk) std::abort();
  const ParseResult again = ParseParameterFile(rewritten);
  if (!again.ok() || again.file.tokens.size() != file.tokens.size()) std::abort();
  for (const NumberChange& change : changes) {
    const Token* token = again.file.FindToken(change.item, change.ordinal);
    if (token == nullptr || token->kind != TokenKind::kNumber) std::abort();
    char expected[64];
    const std::size_t n = FormatNumber(change.value, StyleForItem(change.item), expected, sizeof expected);
    const std::string_view written = std::string_view(rewritten).substr(token->span.offset, token->span.length);
    if (written != std::string_view(expected, n)) std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const ParseResult result = ParseParameterFile(text);
  if (result.faultOffset > text.size()) std::abort();
  for (const Token& token : result.file.tokens) {
    if (token.span.offset + token.span.length > text.size()) std::abort();
  }

  std::array<float, kRecordSize> record{};
  std::array<float, kCalParamSize> model{};
  MapFile(result.file, record.data(), model.data());
  const auto staging = StagingValues(result.file);
  MapStaging(staging.data(), record.data(), model.data());
  AdmSettings adm;
  ApplyAdmSettings(result.file, &adm);
  MotionSettings motion;
  ApplyMotionSettings(result.file, &motion);
  (void)ValidateParameterFile(result.file);

  CheckRewrite(text, result.file, size > 0 ? data[0] : 0);
  return 0;
}
