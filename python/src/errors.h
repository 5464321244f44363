#pragma once
// Failures of the library as Python exceptions: kavtracker.TrackerError(number, text), with the
// library's own text for the number.

#include <pybind11/pybind11.h>

namespace kavpy {

// The library's text for an error number (the same table every tracker object uses).
const char* ErrorText(int number);

// Raises kavtracker.TrackerError(number, ErrorText(number)) as a pending Python error and throws
// pybind11::error_already_set to unwind to the interpreter. Needs the GIL.
[[noreturn]] void RaiseTrackerError(int number);

// A wait that ran out: the builtin TimeoutError with a message.
[[noreturn]] void RaiseTimeout(const char* operation, double seconds);

}  // namespace kavpy
