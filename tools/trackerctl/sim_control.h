#pragma once
// What an operator does to the simulated scene: carrying a reflector, blocking the beam.

#include <string>
#include <vector>

#include "sim/simulated_controller.h"

namespace trackerctl {

// The reflector's position now; false when the scene has no reflector of that name.
bool ReflectorAt(kav::sim::SimulatedController& sim, const std::string& name, kav::sim::Vec3* p);
// Carries the reflector from where it is through the points at the speed (mm/s).
bool CarryReflector(kav::sim::SimulatedController& sim, const std::string& name,
                    const std::vector<kav::sim::Vec3>& points, double speed);

}  // namespace trackerctl
