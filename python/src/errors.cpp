#include "errors.h"

#include <cstdio>

#include "kavtracker/tracker2.h"

namespace py = pybind11;

namespace kavpy {

const char* ErrorText(int number) {
  // A light object makes no controller, thread or event: it only answers from the error table.
  static CTracker2 table(1ul);
  return table.errorMsg(number);
}

void RaiseTrackerError(int number) {
  py::object type = py::module_::import("kavtracker._errors").attr("TrackerError");
  py::object error = type(number, ErrorText(number));
  PyErr_SetObject(type.ptr(), error.ptr());
  throw py::error_already_set();
}

void RaiseTimeout(const char* operation, double seconds) {
  char text[160];
  std::snprintf(text, sizeof text, "%s did not finish within %g s and was stopped", operation, seconds);
  PyErr_SetString(PyExc_TimeoutError, text);
  throw py::error_already_set();
}

}  // namespace kavpy
