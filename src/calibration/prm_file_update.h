#pragma once
// Replacing the tracker's parameter file on disk with a rewritten copy.
//
// The new text goes to a temporary file of a unique name in the parameter file's own folder, which
// then takes the parameter file's place in one rename. The old file stays as it was until the new
// one is complete and on the disk: a failed write, a full disk or a refused rename leave it
// untouched and report failure.

#include <cstddef>

#include "params/rewrite.h"

namespace kav {

enum class PrmUpdateResult {
  kOk,
  kNotWritable,  // the file does not exist or cannot be made readable and writable
  kBadFile,      // the file does not hold a complete parameter layout
  kWriteFailed,  // the temporary file could not be written or could not replace the file
};

// Rewrites the file at `path` with the changes. With `makeWritable`, the file is first given read and
// write permission for its owner (a read-only file is otherwise left alone).
PrmUpdateResult UpdatePrmFile(const char* path, const params::NumberChange* changes, std::size_t changeCount,
                              params::RewriteExtent extent, bool makeWritable) noexcept;

// The six numbers of item 29 (the factory values of the geometric model), read from the file at
// `path`. False when the path names no regular file, the file cannot be read or does not hold a
// complete layout.
bool ReadFactoryGeometry(const char* path, float values[6]) noexcept;

}  // namespace kav
