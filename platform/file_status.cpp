// The words for a file read's outcome: the same on every backend.

#include "platform/file.h"

namespace plat {

const char* Describe(FileReadStatus status) {
  switch (status) {
    case FileReadStatus::kOk:
      return "read";
    case FileReadStatus::kCannotOpen:
      return "cannot be opened";
    case FileReadStatus::kNotRegular:
      return "not a regular file";
    case FileReadStatus::kTooLarge:
      return "too large";
    case FileReadStatus::kReadFailed:
      return "cannot be read";
  }
  return "cannot be read";
}

}  // namespace plat
