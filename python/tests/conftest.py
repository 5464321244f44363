"""The module against the simulated tracker of the same process, with the clock scaled so that
homing and captures take a fraction of their real time."""

import os

import pytest

import kavtracker
from kavtracker import sim

# Low enough that the monitoring thread keeps up on a loaded two-core machine.
TIME_SCALE = 4.0


@pytest.fixture(autouse=True)
def scaled_clock():
    sim.set_time_scale(TIME_SCALE)
    yield
    sim.set_time_scale(1.0)


# The built-in tracker, with a quick encoder index search so that every connection is short.
SCENE = """
name pytest tracker
index_search 0.5
reflector smr -1000 4000 200
"""


@pytest.fixture
def simulator():
    sim.clear()
    handle = sim.register(text=SCENE)
    yield handle
    sim.clear()


@pytest.fixture
def prm(simulator, tmp_path):
    """Base path of a parameter file that matches the simulated tracker."""
    return simulator.write_parameter_file(os.path.join(tmp_path, "tracker"))


@pytest.fixture
def tracker(prm):
    with kavtracker.Tracker(prm) as t:
        yield t


@pytest.fixture
def homed(tracker):
    tracker.home()
    return tracker


def distance(a, b):
    return sum((p - q) ** 2 for p, q in zip(a, b)) ** 0.5
