#pragma once
// kavtracker.Tracker: one tracker object, connected on construction and closed by close() or the
// end of a with-block. Blocking methods drive the library's step-wise operations.

#include <pybind11/pybind11.h>

namespace kavpy {

void BindTracker(pybind11::module_& m);

}  // namespace kavpy
