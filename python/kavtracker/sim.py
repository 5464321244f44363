"""Simulated trackers in this process: no hardware needed.

``register`` puts a simulated tracker with a scene (a scene file, scene text, or the built-in
scene) on a port; a ``Tracker`` that connects to that port drives it. The returned ``Simulator``
reads the truth behind every sample and changes the scene while the library runs: carry or place
a reflector, break the beam, press the trigger, silence the controller. ``set_time_scale`` runs
the process clock faster than real time so that long procedures finish sooner.
"""

from . import _core

Simulator = _core.sim.Simulator
clear = _core.sim.clear
default = _core.sim.default
find = _core.sim.find
register = _core.sim.register
set_time_scale = _core.sim.set_time_scale
time_scale = _core.sim.time_scale
unregister = _core.sim.unregister

__all__ = ["Simulator", "clear", "default", "find", "register", "set_time_scale", "time_scale", "unregister"]
