#pragma once
// The fixed texts of the error numbers that operations report.

namespace kav {

constexpr int kLastErrorNumber = 95;
constexpr int kErrorTableSize = kLastErrorNumber + 2;

// Text of error number n; any number outside 0..kLastErrorNumber gives the text of the table's last row.
const char* ErrorText(int n);

}  // namespace kav
