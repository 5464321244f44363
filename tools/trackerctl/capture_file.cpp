/*
 * Writes a list of captured tracker records to a file as CSV or JSON, taking the format from an
 * explicit request or else from the file name. A fixed column table gives each output field a
 * name, an optional unit and a function that reads the field from a record as a double. Both
 * writers walk that table in the same order, so the CSV header, each CSV row and each JSON object
 * carry the same keys. Failures to open or write the file come back as false with a message in the
 * caller's error string, not as exceptions.
 */
#include "capture_file.h"

#include <cmath>
#include <cstdio>
#include <fstream>

#include <nlohmann/json.hpp>

namespace trackerctl {

namespace {

// One output column; get widens the record's field to double so both writers can treat every
// column alike.
struct Column {
  const char* name;
  const char* unit;
  double (*get)(const FIFO_RECORD&);
};

// The order of this table is the CSV column order, and adding a row adds a key to both formats.
const Column kColumns[] = {
    {"time", "ms", [](const FIFO_RECORD& r) { return static_cast<double>(r.timeStamp); }},
    {"status", "", [](const FIFO_RECORD& r) { return static_cast<double>(r.status); }},
    {"distance", "mm", [](const FIFO_RECORD& r) { return static_cast<double>(r.distance); }},
    {"azimuth", "deg", [](const FIFO_RECORD& r) { return static_cast<double>(r.azimuth); }},
    {"elevation", "deg", [](const FIFO_RECORD& r) { return static_cast<double>(r.elevation); }},
    {"x", "mm", [](const FIFO_RECORD& r) { return static_cast<double>(r.x); }},
    {"y", "mm", [](const FIFO_RECORD& r) { return static_cast<double>(r.y); }},
    {"z", "mm", [](const FIFO_RECORD& r) { return static_cast<double>(r.z); }},
    {"distance_error", "", [](const FIFO_RECORD& r) { return static_cast<double>(r.distanceError); }},
    {"adm_distance", "mm", [](const FIFO_RECORD& r) { return static_cast<double>(r.admDistance); }},
    {"adm_intensity", "V", [](const FIFO_RECORD& r) { return static_cast<double>(r.admIntensity); }},
    {"temperature", "degC", [](const FIFO_RECORD& r) { return static_cast<double>(r.temperature); }},
    {"pressure", "mmHg", [](const FIFO_RECORD& r) { return static_cast<double>(r.pressure); }},
};

// Joins name and unit with an underscore: distance and mm give distance_mm, while status, with an
// empty unit, stays status.
std::string Key(const Column& c) { return c.unit[0] != '\0' ? std::string(c.name) + "_" + c.unit : c.name; }

}  // namespace

CaptureFormat FormatFor(const std::string& path, const std::string& requested) {
  if (requested == "json") return CaptureFormat::kJson;
  if (requested == "csv") return CaptureFormat::kCsv;
  // The suffix test is case-sensitive, so data.JSON gives CSV; a path shorter than the suffix also
  // gives CSV.
  const std::string suffix = ".json";
  const bool json =
      path.size() >= suffix.size() && path.compare(path.size() - suffix.size(), suffix.size(), suffix) == 0;
  return json ? CaptureFormat::kJson : CaptureFormat::kCsv;
}

bool WriteCaptureFile(const std::string& path, CaptureFormat format, const std::vector<FIFO_RECORD>& records,
                      std::string* error) {
  // trunc empties an existing file first, so a failure later on leaves it partly written; error
  // must point to a string because both failure paths write through it.
  std::ofstream out(path, std::ios::out | std::ios::trunc);
  if (!out) {
    *error = "cannot write " + path;
    return false;
  }
  if (format == CaptureFormat::kJson) {
    nlohmann::json doc;
    doc["count"] = records.size();
    nlohmann::json rows = nlohmann::json::array();
    for (const FIFO_RECORD& r : records) {
      nlohmann::json row;
      for (const Column& c : kColumns) {
        const double v = c.get(r);
        // JSON has no NaN or infinity, so such values become null; the CSV branch prints them as
        // snprintf formats them.
        row[Key(c)] = std::isfinite(v) ? nlohmann::json(v) : nlohmann::json(nullptr);
      }
      rows.push_back(row);
    }
    doc["records"] = rows;
    out << doc.dump(1) << "\n";
  } else {
    bool first = true;
    for (const Column& c : kColumns) {
      out << (first ? "" : ",") << Key(c);
      first = false;
    }
    out << "\n";
    char cell[40];
    for (const FIFO_RECORD& r : records) {
      first = true;
      for (const Column& c : kColumns) {
        // %.9g gives nine significant digits, e.g. 1234.56789012 prints as 1234.56789, and text of
        // that form stays well inside the 40 bytes of cell.
        std::snprintf(cell, sizeof cell, "%.9g", c.get(r));
        out << (first ? "" : ",") << cell;
        first = false;
      }
      out << "\n";
    }
  }
  // Flushing before the check makes failures of buffered writes show in the stream state here.
  out.flush();
  if (!out) {
    *error = "writing " + path + " failed";
    return false;
  }
  return true;
}

}  // namespace trackerctl
