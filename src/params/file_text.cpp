#include "params/file_text.h"

#include <cstdio>

#include "platform/file.h"

namespace kav::params {
namespace {

// Far beyond any parameter file; a larger "file" is not one.
constexpr std::size_t kMaxFileBytes = 16u << 20;

}  // namespace

bool IsReadableRegularFile(const char* path) noexcept {
  std::string ignored;
  return ReadRegularFile(path, &ignored);
}

bool ReadRegularFile(const char* path, std::string* text) noexcept {
  if (text == nullptr) return false;
  text->clear();
  if (path == nullptr || *path == '\0') return false;
  try {
    if (plat::ReadRegularFile(path, kMaxFileBytes, text) == plat::FileReadStatus::kOk) return true;
  } catch (...) {
    // a lack of memory for the text counts as a file that does not open
  }
  text->clear();
  return false;
}

}  // namespace kav::params
