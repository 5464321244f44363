#pragma once
// How the tracker object obtains its controller. By default a controller of this library (over the
// simulated tracker); tests install a factory that hands out a scripted fake.

class SIXDTRACKER;

namespace velcore {

using ControllerFactory = SIXDTRACKER* (*)();

// A new controller object, or null when none can be made.
SIXDTRACKER* CreateController();
// Replaces the factory; null restores the default. Returns the previous one.
ControllerFactory SetControllerFactory(ControllerFactory factory);

}  // namespace velcore
