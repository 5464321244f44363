#pragma once
// Text of the calibration log: where it lives and what one entry says. People read the log and
// tools may parse it, so every character of the layout is fixed.

#include <ctime>
#include <string>

namespace kav::calibration {

// One compared parameter: the parameter file's value, the checked value and the tolerance, in the
// units of the checked value.
struct LogRow {
  double system;
  double measured;
  double tolerance;
};

// The six rows in the order of the log: T-axis offset, Z-axis offset, T-axis and Z-axis beam
// deviations, squareness, T-V distance.
constexpr int kLogRows = 6;

// The log beside the parameter file: its last letter p and the two characters after it become
// "log" (name.prm gives name.log). A path without such a p gets ".log" appended, so the log can
// never take the parameter file's own name; an empty path has no log (empty result).
std::string LogFileName(const std::string& prmPath);

// One entry: 0 the final entry (with the repeatability of the four points, `repeat` eight values,
// elevation then azimuth per point), 1 to 3 the entry after that cycle. `local` is the local time of
// the entry.
std::string FormatLogEntry(int entry, const std::tm& local, const LogRow* rows, const float* repeat);

}  // namespace kav::calibration
