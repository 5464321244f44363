#pragma once

#include <cstddef>
#include <string>

#include "platform/export.h"

namespace plat {

// Files the library reads whole and the files it writes.
//
// Reading takes regular files only, up to a size the caller names: a device (/dev/zero), a pipe or
// a folder named where a file is expected must not hang the reader or grow it without limit.
// Writing never goes through a symbolic link that stands where a file is created, and a file is
// only ever replaced by a complete new one that has reached the disk.

enum class FileReadStatus { kOk, kCannotOpen, kNotRegular, kTooLarge, kReadFailed };

// Why a read failed, in words for an error message ("not a regular file", ...).
PLAT_API const char* Describe(FileReadStatus status);

// Reads the whole regular file at `path` into *text when it holds at most maxBytes. *text is left
// alone unless the result is kOk.
PLAT_API FileReadStatus ReadRegularFile(const char* path, std::size_t maxBytes, std::string* text);

// Replaces the file at `path` with one holding `data`. The new content goes to a file of a unique
// name in the same folder, created exclusively (never through a link of that name), written,
// flushed to the disk and given the permissions (and, where allowed, the owner) of the file it
// replaces; then it is renamed over `path` and the folder is flushed. On failure the temporary
// file is removed and `path` keeps what it held. A new file gets read and write permission for its
// owner and read permission for others.
PLAT_API bool ReplaceFile(const char* path, const void* data, std::size_t size);

// Appends `data` to the regular file at `path` in one write, creating the file (as ReplaceFile
// does) when it is missing, never through a symbolic link; the data is flushed to the disk.
PLAT_API bool AppendToFile(const char* path, const void* data, std::size_t size);

}  // namespace plat
