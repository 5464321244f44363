#pragma once
// Captured records written to a file: CSV (one header line, one line a record) or JSON (an object
// with the units and an array of records; non-finite values as null).

#include <string>
#include <vector>

#include "kavtracker/records.h"

namespace trackerctl {

enum class CaptureFormat { kCsv, kJson };

// The format the file name asks for (".json": JSON, anything else CSV), unless one is given.
CaptureFormat FormatFor(const std::string& path, const std::string& requested);

// False with a message when the file cannot be written.
bool WriteCaptureFile(const std::string& path, CaptureFormat format, const std::vector<FIFO_RECORD>& records,
                      std::string* error);

}  // namespace trackerctl
