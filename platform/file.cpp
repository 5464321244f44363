#include "platform/file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <vector>

namespace plat {
namespace {

constexpr mode_t kNewFileMode = 0644;
constexpr std::size_t kReadChunk = 64 * 1024;

bool WriteAll(int descriptor, const void* data, std::size_t size) {
  const char* next = static_cast<const char*>(data);
  while (size > 0) {
    const ssize_t written = ::write(descriptor, next, size);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    next += written;
    size -= static_cast<std::size_t>(written);
  }
  return true;
}

// Gives the new file the mode (and, where the process may, the owner) of the one it replaces, so
// that a rewrite does not change who may read or change the file.
bool TakeOverAttributes(int descriptor, const char* replaced) {
  struct stat old {};
  if (::stat(replaced, &old) != 0) return ::fchmod(descriptor, kNewFileMode) == 0;
  if (old.st_uid != ::geteuid() || old.st_gid != ::getegid()) {
    // Only a privileged process can give a file away; anyone else keeps the file as its own.
    const int given = ::fchown(descriptor, old.st_uid, old.st_gid);
    static_cast<void>(given);
  }
  return ::fchmod(descriptor, old.st_mode & 07777) == 0;
}

// A rename reaches the disk only with the folder that holds it.
void SyncFolder(const std::string& folder) {
  const int descriptor = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (descriptor < 0) return;
  ::fsync(descriptor);  // best effort: the file itself is already on the disk
  ::close(descriptor);
}

}  // namespace

FileReadStatus ReadRegularFile(const char* path, std::size_t maxBytes, std::string* text) {
  if (!path || !text) return FileReadStatus::kCannotOpen;
  // Non-blocking, so that opening a pipe does not wait for a writer; it is refused right after.
  const int descriptor = ::open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (descriptor < 0) return FileReadStatus::kCannotOpen;
  struct stat info {};
  FileReadStatus status = FileReadStatus::kOk;
  if (::fstat(descriptor, &info) != 0) {
    status = FileReadStatus::kReadFailed;
  } else if (!S_ISREG(info.st_mode)) {
    status = FileReadStatus::kNotRegular;
  } else if (info.st_size < 0 || static_cast<unsigned long long>(info.st_size) > maxBytes) {
    status = FileReadStatus::kTooLarge;
  }
  std::string content;
  if (status == FileReadStatus::kOk) {
    content.reserve(static_cast<std::size_t>(info.st_size));
    std::vector<char> chunk(kReadChunk);
    for (;;) {
      const ssize_t n = ::read(descriptor, chunk.data(), chunk.size());
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        status = FileReadStatus::kReadFailed;
        break;
      }
      if (n == 0) break;
      // The file may have grown since it was measured.
      if (static_cast<std::size_t>(n) > maxBytes - content.size()) {
        status = FileReadStatus::kTooLarge;
        break;
      }
      content.append(chunk.data(), static_cast<std::size_t>(n));
    }
  }
  ::close(descriptor);
  if (status == FileReadStatus::kOk) *text = std::move(content);
  return status;
}

bool ReplaceFile(const char* path, const void* data, std::size_t size) {
  if (!path || !*path || (!data && size > 0)) return false;
  const std::string target(path);
  const std::size_t slash = target.rfind('/');
  if (slash + 1 == target.size()) return false;  // a folder, not a file
  const std::string folder = slash == std::string::npos ? "." : (slash == 0 ? "/" : target.substr(0, slash));

  // mkostemp creates the file exclusively under a name nobody else can have chosen: no link that
  // stands in the folder is followed, and two writers in one folder never share a temporary file.
  std::string name = target + ".XXXXXX";
  const int descriptor = ::mkostemp(&name[0], O_CLOEXEC);
  if (descriptor < 0) return false;
  bool ok = WriteAll(descriptor, data, size) && TakeOverAttributes(descriptor, path) && ::fsync(descriptor) == 0;
  ok = ::close(descriptor) == 0 && ok;
  ok = ok && ::rename(name.c_str(), path) == 0;
  if (!ok) {
    ::unlink(name.c_str());
    return false;
  }
  SyncFolder(folder);
  return true;
}

bool AppendToFile(const char* path, const void* data, std::size_t size) {
  if (!path || !*path || (!data && size > 0)) return false;
  const int descriptor =
      ::open(path, O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK | O_NOCTTY, kNewFileMode);
  if (descriptor < 0) return false;
  struct stat info {};
  bool ok = ::fstat(descriptor, &info) == 0 && S_ISREG(info.st_mode);
  ok = ok && WriteAll(descriptor, data, size) && ::fsync(descriptor) == 0;
  ok = ::close(descriptor) == 0 && ok;
  return ok;
}

}  // namespace plat
