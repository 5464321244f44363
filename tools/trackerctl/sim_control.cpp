/*
 * Helpers over the simulated controller: one reads a named reflector's position, the other gives
 * it a path of straight moves through the given points, starting from where it is now.
 */
#include "sim_control.h"

namespace trackerctl {

bool ReflectorAt(kav::sim::SimulatedController& sim, const std::string& name, kav::sim::Vec3* p) {
  return sim.ReflectorPosition(name, p);
}

bool CarryReflector(kav::sim::SimulatedController& sim, const std::string& name,
                    const std::vector<kav::sim::Vec3>& points, double speed) {
  kav::sim::ReflectorSetup setup;
  setup.name = name;
  // An unknown name returns false before any path is set, leaving the scene unchanged.
  if (!sim.ReflectorPosition(name, &setup.start)) return false;
  setup.accel = 500.0;  // an operator's hand: gentle enough for the tracker to follow
  for (const kav::sim::Vec3& p : points) {
    kav::sim::PathStep step;
    step.kind = kav::sim::PathStep::Kind::kMove;
    step.point = p;
    step.speed = speed;
    setup.path.push_back(step);
  }
  sim.SetReflectorPath(setup);
  return true;
}

}  // namespace trackerctl
