/*
 * Builds the text of one calibration log entry and the path of the log file. FormatLogEntry picks
 * a header by entry number, writes one row per compared parameter with its offset ratio, and adds
 * the repeatability of the four points only to the final entry. Every piece of text goes through
 * Append, which formats in a stack buffer and, for longer text, formats a second time straight
 * into the string.
 */
#include "calibration/log_entry.h"

#include <cmath>
#include <cstdio>

namespace kav::calibration {
namespace {

// Each label is padded to the same width so the number columns line up; the order must match the
// rows passed in.
constexpr const char* kRowLabels[kLogRows] = {
    "T-Axis Offset(mm)         ", "Z-Axis Offset(mm)         ", "T-axis Beam Deviation(deg)",
    "Z-axis Beam Deviation(deg)", "Squareness(deg)           ", "T-V Distance(mm)          ",
};
constexpr const char* kColumnHeader =
    "             System Parameter  Quick Calibration      Offset Tolerance    Offset Ratio\n";
constexpr const char* kRepeatHeader = "Repeatability(deg) -> Azimuth             Elevation\n";
constexpr const char* kPointLabels[4] = {
    "            Point A : ", "            Point B : ", "            Point C : ", "            Point D : "};
// Day and month names of the C locale, whatever locale the host has set.
constexpr const char* kWeekdays[7] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
constexpr const char* kMonths[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                     "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// Appends printf-formatted text of any length (a huge value prints hundreds of digits).
template <typename... Args>
void Append(std::string& out, const char* format, Args... args) {
  char buffer[256];
  // snprintf returns the full length the text needs even when it truncates; a value of zero or
  // less means there is nothing to append.
  const int n = std::snprintf(buffer, sizeof buffer, format, args...);
  if (n <= 0) return;
  const auto length = static_cast<std::size_t>(n);
  if (length < sizeof buffer) {
    out.append(buffer, length);
    return;
  }
  const std::size_t start = out.size();
  // The extra byte takes snprintf's terminating null, which the next resize drops: a 300-character
  // text grows the string by 301, then shrinks it back by one.
  out.resize(start + length + 1);
  std::snprintf(&out[start], length + 1, format, args...);
  out.resize(start + length);
}

void AppendClock(std::string& out, const std::tm& t) { Append(out, "%02d:%02d:%02d", t.tm_hour, t.tm_min, t.tm_sec); }

void AppendHeader(std::string& out, int entry, const std::tm& t) {
  if (entry == 0) {
    // The double modulo brings any field value, even a negative one, into the array's range: a
    // tm_wday of -1 gives index 6.
    Append(out, "QVC -- %s %s %02d ", kWeekdays[((t.tm_wday % 7) + 7) % 7], kMonths[((t.tm_mon % 12) + 12) % 12],
           t.tm_mday);
    AppendClock(out, t);
    Append(out, " %d\n", t.tm_year + 1900);
    return;
  }
  // Only cycle 1 prints the date and the column header.
  if (entry == 1) Append(out, "%02d/%02d/%02d\n", t.tm_mon + 1, t.tm_mday, t.tm_year % 100);
  Append(out, "Cycle %d at ", entry);
  AppendClock(out, t);
  out += entry == 1 ? kColumnHeader : "\n";
}

}  // namespace

std::string LogFileName(const std::string& prmPath) {
  if (prmPath.empty()) return {};
  std::string name = prmPath;
  // Only the file's own name counts: a p in a folder name would move the log into another folder.
  const std::size_t slash = name.find_last_of("/\\");
  const std::size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
  const std::size_t p = name.rfind('p');
  // For "dir/name.prm" the last p lies inside the file's name with two characters after it, which
  // gives "dir/name.log". For "a.prm/cfg" the last p lies in the folder name, so the result is
  // "a.prm/cfg.log".
  if (p != std::string::npos && p >= nameStart && p + 2 < name.size()) return name.replace(p, 3, "log");
  return name + ".log";
}

std::string FormatLogEntry(int entry, const std::tm& local, const LogRow* rows, const float* repeat) {
  std::string out;
  AppendHeader(out, entry, local);
  for (int i = 0; i < kLogRows; ++i) {
    const LogRow& row = rows[i];
    Append(out, "%s%20.7f%20.7f%20.7f%15.3f%%\n", kRowLabels[i], row.system, row.measured, row.tolerance,
           std::fabs(row.measured) / row.tolerance * 100.0);
  }
  if (entry == 0 && repeat) {
    out += kRepeatHeader;
    for (int p = 0; p < 4; ++p) {
      // `repeat` holds elevation then azimuth for each point, so the odd index prints first, under
      // the Azimuth heading.
      Append(out, "%s%-20.7f%-20.7f\n", kPointLabels[p], static_cast<double>(repeat[2 * p + 1]),
             static_cast<double>(repeat[2 * p]));
    }
  }
  return out;
}

}  // namespace kav::calibration
