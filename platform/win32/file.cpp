#include "platform/file.h"

#include <windows.h>

#include <string>
#include <vector>

// <windows.h> maps this name onto its A/W function; here it is the layer's own.
#undef ReplaceFile

namespace plat {
namespace {

constexpr DWORD kReadChunk = 64 * 1024;

bool WriteAll(HANDLE file, const void* data, std::size_t size) {
  const char* next = static_cast<const char*>(data);
  while (size > 0) {
    const DWORD part = size > 0x40000000u ? 0x40000000u : static_cast<DWORD>(size);
    DWORD written = 0;
    if (!::WriteFile(file, next, part, &written, nullptr) || written == 0) return false;
    next += written;
    size -= written;
  }
  return true;
}

// Opening a link (a reparse point) itself instead of its target, to refuse it.
bool IsLink(HANDLE file) {
  FILE_ATTRIBUTE_TAG_INFO info{};
  if (!::GetFileInformationByHandleEx(file, FileAttributeTagInfo, &info, sizeof info)) return true;
  return (info.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

bool IsRegular(HANDLE file) {
  if (::GetFileType(file) != FILE_TYPE_DISK) return false;  // a console, pipe or device
  BY_HANDLE_FILE_INFORMATION info{};
  return ::GetFileInformationByHandle(file, &info) && (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

}  // namespace

FileReadStatus ReadRegularFile(const char* path, std::size_t maxBytes, std::string* text) {
  if (!path || !*path || !text) return FileReadStatus::kCannotOpen;
  // Backup semantics let a folder open, so that it is reported as what it is.
  const HANDLE file = ::CreateFileA(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                    nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (file == INVALID_HANDLE_VALUE) return FileReadStatus::kCannotOpen;
  FileReadStatus status = FileReadStatus::kOk;
  LARGE_INTEGER length{};
  if (!IsRegular(file)) {
    status = FileReadStatus::kNotRegular;
  } else if (!::GetFileSizeEx(file, &length)) {
    status = FileReadStatus::kReadFailed;
  } else if (length.QuadPart < 0 || static_cast<unsigned long long>(length.QuadPart) > maxBytes) {
    status = FileReadStatus::kTooLarge;
  }
  std::string content;
  if (status == FileReadStatus::kOk) {
    content.reserve(static_cast<std::size_t>(length.QuadPart));
    std::vector<char> chunk(kReadChunk);
    for (;;) {
      DWORD n = 0;
      if (!::ReadFile(file, chunk.data(), kReadChunk, &n, nullptr)) {
        status = FileReadStatus::kReadFailed;
        break;
      }
      if (n == 0) break;
      // The file may have grown since it was measured.
      if (n > maxBytes - content.size()) {
        status = FileReadStatus::kTooLarge;
        break;
      }
      content.append(chunk.data(), n);
    }
  }
  ::CloseHandle(file);
  if (status == FileReadStatus::kOk) *text = std::move(content);
  return status;
}

bool ReplaceFile(const char* path, const void* data, std::size_t size) {
  if (!path || !*path || (!data && size > 0)) return false;
  const std::string target(path);
  const char last = target.back();
  if (last == '/' || last == '\\') return false;  // a folder, not a file

  // CREATE_NEW never opens what stands under the name, a link included; the name carries the
  // process, the thread and a counter, and a clash is retried under the next one.
  static volatile LONG counter = 0;
  std::string name;
  HANDLE file = INVALID_HANDLE_VALUE;
  for (int attempt = 0; attempt < 100 && file == INVALID_HANDLE_VALUE; ++attempt) {
    name = target + "." + std::to_string(::GetCurrentProcessId()) + "." + std::to_string(::GetCurrentThreadId()) +
           "." + std::to_string(::InterlockedIncrement(&counter)) + ".tmp";
    file = ::CreateFileA(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE && ::GetLastError() != ERROR_FILE_EXISTS) return false;
  }
  if (file == INVALID_HANDLE_VALUE) return false;
  bool ok = WriteAll(file, data, size) && ::FlushFileBuffers(file);
  ok = ::CloseHandle(file) && ok;
  // A read-only file keeps that attribute, as a rewrite must not change who may change the file.
  const DWORD old = ::GetFileAttributesA(path);
  if (ok && old != INVALID_FILE_ATTRIBUTES && (old & FILE_ATTRIBUTE_READONLY) != 0) {
    ok = ::SetFileAttributesA(name.c_str(), FILE_ATTRIBUTE_READONLY) != 0;
    // MoveFileEx does not replace a read-only file: lift the attribute from the old one.
    ok = ok && ::SetFileAttributesA(path, old & ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY)) != 0;
  }
  ok = ok && ::MoveFileExA(name.c_str(), path, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
  if (!ok) {
    ::DeleteFileA(name.c_str());
    return false;
  }
  return true;
}

bool AppendToFile(const char* path, const void* data, std::size_t size) {
  if (!path || !*path || (!data && size > 0)) return false;
  const HANDLE file = ::CreateFileA(path, FILE_APPEND_DATA, FILE_SHARE_READ, nullptr, OPEN_ALWAYS,
                                    FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  bool ok = IsRegular(file) && !IsLink(file);
  ok = ok && WriteAll(file, data, size) && ::FlushFileBuffers(file);
  ok = ::CloseHandle(file) && ok;
  return ok;
}

}  // namespace plat
