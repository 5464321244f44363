// kavtracker._core: the compiled part of the kavtracker package. The package's __init__ and sim
// modules give it its public names.

#include <pybind11/pybind11.h>

#include "errors.h"
#include "platform/clock.h"
#include "records.h"
#include "simulator.h"
#include "tracker.h"

namespace py = pybind11;

PYBIND11_MODULE(_core, m) {
  m.doc() = "Compiled core of kavtracker.";
  kavpy::BindRecords(m);
  kavpy::BindTracker(m);
  m.def("error_text", &kavpy::ErrorText, py::arg("number"), "The library's text for an error number.");
  m.def(
      "clock", [] { return plat::NowMsPrecise() / 1000.0; },
      "Seconds of the process clock that the library and the simulator run on.");
  py::module_ sim = m.def_submodule("sim", "Simulated trackers.");
  kavpy::BindSimulator(sim);
}
