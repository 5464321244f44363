// The calibration log: every QVC cycle and every finished verification appends an entry to a text
// file beside the parameter file. Writing is best effort: the values are computed and handed back
// whether or not the file can be written. Values that are not finite are neither handed back nor
// written.

#include <algorithm>
#include <ctime>
#include <iterator>
#include <string>

#include "calibration/log_entry.h"
#include "calibration/qvc_parameters.h"
#include "core/tracker_lock.h"
#include "kavtracker/tracker2.h"
#include "params/mapping.h"
#include "platform/file.h"
#include "realtime/constants.h"

namespace {

namespace cal = kav::calibration;

namespace calparam = kav::params::calparam;
using kav::realtime::kRadToDeg;

std::tm LocalTime(std::time_t now) {
  std::tm local{};
#if defined(_WIN32)
  localtime_s(&local, &now);
#else
  localtime_r(&now, &local);
#endif
  return local;
}

void AppendToFile(const std::string& path, const std::string& text) {
  if (path.empty()) return;
  // One write, never through a link that stands in the log's place; lines end with a single line
  // feed on every platform.
  plat::AppendToFile(path.c_str(), text.data(), text.size());
}

}  // namespace

void CTracker2::LogFileOperation(int entry, float* table, float* results, float* repeat) {
  const std::time_t now = std::time(nullptr);
  kav::TrackerLock lock(m_cs);
  if (!table || entry < 0 || entry > cal::kQvcCycles) return;

  // Entry k reports cycle k; the final entry reports cycle 1, which then holds the medians.
  const int cycle = entry == 0 ? 0 : entry - 1;
  cal::QvcParameters(table + cycle * cal::kQvcCycleFloats, m_qvcResult);
  // Values that are not numbers are no measurement: the caller and the log are not given them (the
  // verification refuses such a result).
  if (!cal::QvcValuesFinite(m_qvcResult)) return;
  if (results) {
    for (int i = 0; i < cal::kQvcValueCount; ++i) results[i] = m_qvcResult[i];
  }

  const float* k = m_calParams;
  const float* q = m_qvcResult;
  const cal::LogRow rows[cal::kLogRows] = {
      {k[calparam::kTAxisOffset], q[cal::kQvcTOffset], k[calparam::kOffsetTolerance]},
      {k[calparam::kZAxisOffset], q[cal::kQvcZOffset], k[calparam::kOffsetTolerance]},
      {k[calparam::kTBeamDeviation] * kRadToDeg, q[cal::kQvcTBeam], k[calparam::kBeamDeviationTolerance]},
      {k[calparam::kZBeamDeviation] * kRadToDeg, q[cal::kQvcZBeam], k[calparam::kBeamDeviationTolerance]},
      {k[calparam::kSquareness] * kRadToDeg, q[cal::kQvcSquareness], k[calparam::kSquarenessTolerance]},
      {k[calparam::kTvDistance], q[cal::kQvcTvDistance], k[calparam::kTvDistanceTolerance]},
  };
  // The log is best effort: a lack of memory for its text skips the entry, never reaches the host.
  try {
    AppendToFile(cal::LogFileName(std::string(m_prmPath, std::find(std::begin(m_prmPath), std::end(m_prmPath), '\0'))),
                 cal::FormatLogEntry(entry, LocalTime(now), rows, repeat));
  } catch (...) {
  }
}
