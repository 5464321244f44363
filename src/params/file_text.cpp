#include "params/file_text.h"

#include <cstdio>
#include <filesystem>
#include <system_error>

namespace kav::params {
namespace {

bool IsRegularFile(const char* path) noexcept {
  if (path == nullptr || *path == '\0') return false;
  try {
    std::error_code ec;
    return std::filesystem::is_regular_file(std::filesystem::path(path), ec) && !ec;
  } catch (...) {
    return false;  // the path could not even be formed
  }
}

// Appends the rest of the stream; false on a read error or a lack of memory.
bool AppendAll(std::FILE* file, std::string* text) noexcept {
  char chunk[4096];
  for (;;) {
    const std::size_t n = std::fread(chunk, 1, sizeof chunk, file);
    if (n > 0) {
      try {
        text->append(chunk, n);
      } catch (...) {
        return false;
      }
    }
    if (n < sizeof chunk) return std::ferror(file) == 0;
  }
}

}  // namespace

bool IsReadableRegularFile(const char* path) noexcept {
  if (!IsRegularFile(path)) return false;
  std::FILE* file = std::fopen(path, "rb");
  if (file == nullptr) return false;
  std::fclose(file);
  return true;
}

bool ReadRegularFile(const char* path, std::string* text) noexcept {
  if (text == nullptr) return false;
  text->clear();
  if (!IsRegularFile(path)) return false;
  std::FILE* file = std::fopen(path, "rb");
  if (file == nullptr) return false;
  const bool ok = AppendAll(file, text);
  std::fclose(file);
  if (!ok) text->clear();
  return ok;
}

}  // namespace kav::params
