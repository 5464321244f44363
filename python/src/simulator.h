#pragma once
// kavtracker.sim (compiled part): the simulated trackers of this process, their scenes and truth,
// and the clock they run on.

#include <pybind11/pybind11.h>

namespace kavpy {

void BindSimulator(pybind11::module_& sim);

}  // namespace kavpy
