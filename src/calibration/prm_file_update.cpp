#include "calibration/prm_file_update.h"

#include <filesystem>
#include <string>
#include <system_error>

#include "params/file_text.h"
#include "params/parameter_file.h"
#include "platform/file.h"

namespace kav {
namespace {

namespace fs = std::filesystem;

bool OwnerMayWrite(const fs::path& path) {
  std::error_code ec;
  const fs::file_status status = fs::status(path, ec);
  return !ec && fs::is_regular_file(status) && (status.permissions() & fs::perms::owner_write) != fs::perms::none;
}

bool MakeReadWrite(const fs::path& path) {
  std::error_code ec;
  if (!fs::is_regular_file(path, ec)) return false;
  fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::add, ec);
  return !ec;
}

PrmUpdateResult RewritePrmFile(const char* path, const params::NumberChange* changes, std::size_t changeCount,
                               params::RewriteExtent extent, bool makeWritable) {
  // A read-only file is replaced only by the operations that make it writable first.
  if (makeWritable ? !MakeReadWrite(path) : !OwnerMayWrite(path)) return PrmUpdateResult::kNotWritable;
  std::string original;
  if (!params::ReadRegularFile(path, &original)) return PrmUpdateResult::kNotWritable;

  const params::ParseResult parsed = params::ParseParameterFile(original);
  std::string rewritten;
  if (params::RewriteParameterFile(original, parsed.file, changes, changeCount, extent, &rewritten) !=
      params::RewriteStatus::kOk) {
    return PrmUpdateResult::kBadFile;
  }

  // A temporary file of its own beside the file, synced, then renamed over it: two trackers whose
  // files share a folder never write into each other's file, and a crash leaves the old file or
  // the new one, never a part of either.
  if (!plat::ReplaceFile(path, rewritten.data(), rewritten.size())) return PrmUpdateResult::kWriteFailed;
  return PrmUpdateResult::kOk;
}

}  // namespace

// A lack of memory for the texts or the paths is a failed write, never an exception to the host.
PrmUpdateResult UpdatePrmFile(const char* path, const params::NumberChange* changes, std::size_t changeCount,
                              params::RewriteExtent extent, bool makeWritable) noexcept {
  if (path == nullptr || *path == '\0') return PrmUpdateResult::kNotWritable;
  try {
    return RewritePrmFile(path, changes, changeCount, extent, makeWritable);
  } catch (...) {
    return PrmUpdateResult::kWriteFailed;
  }
}

bool ReadFactoryGeometry(const char* path, float values[6]) noexcept {
  std::string text;
  if (path == nullptr || !params::ReadRegularFile(path, &text)) return false;
  try {
    const params::ParseResult parsed = params::ParseParameterFile(text);
    for (const params::Value& v : parsed.file.factoryGeometry) {
      if (!v.read) return false;
    }
    for (int i = 0; i < 6; ++i) values[i] = parsed.file.factoryGeometry[static_cast<std::size_t>(i)].value;
    return true;
  } catch (...) {
    return false;
  }
}

}  // namespace kav
