#pragma once
// Reading a parameter file from disk. Only a regular file counts: a folder, a device or a pipe of
// that name is "no file" (a folder opens as a stream on some systems and then fails on its first
// read; a pipe or a device could block or never end). Nothing here throws: every failure, a read
// error or a lack of memory included, is a plain false.

#include <string>

namespace kav::params {

// True when `path` names a regular file that opens for reading.
bool IsReadableRegularFile(const char* path) noexcept;

// Reads the whole regular file at `path` into *text. False, with *text empty, when the path names no
// regular file, when the file does not open, or when reading it fails.
bool ReadRegularFile(const char* path, std::string* text) noexcept;

}  // namespace kav::params
