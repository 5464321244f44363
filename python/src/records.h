#pragma once
// The library's records in Python: NumPy dtypes laid out exactly as the exported structs (offsets
// taken from the header), and the live record as a small typed object.

#include <string>

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include "kavtracker/records.h"

namespace kavpy {

pybind11::dtype FifoRecordDtype();
pybind11::dtype LatchedDataDtype();

// A copy of the real-time record, taken under the tracker's lock.
struct LiveRecord {
  REALTIME_INFO info;
};

// What a progress callback receives between the steps of a blocking operation.
struct Progress {
  std::string operation;
  double elapsed = 0.0;  // seconds of tracker clock since the operation began
  pybind11::object fraction;  // 0..1 where the operation knows it, else None
  LiveRecord live;
};

void BindRecords(pybind11::module_& m);

}  // namespace kavpy
