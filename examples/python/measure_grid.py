#!/usr/bin/env python3
"""Measures a grid of points with the simulated tracker and plots measured against true positions.

    measure_grid.py OUTPUT.png

A simulated tracker with the built-in calibration and realistic sensor noise answers on COM1. The script homes, then carries the reflector from
the home nest to each point of a grid in front of the tracker (the tracker follows it), takes an
averaged reading there and compares it with where the simulator really put the reflector.
"""

import argparse
import os
import sys
import tempfile

import matplotlib

matplotlib.use("Agg")  # writes a file, needs no display
import matplotlib.pyplot as plt  # noqa: E402
import numpy as np  # noqa: E402

import kavtracker  # noqa: E402
from kavtracker import sim  # noqa: E402


# The built-in tracker with the sensor noise of a workshop.
SCENE = """
name grid demo
seed 3
noise angle 0.00002
noise ifm 0.0005
noise beam 0.0005
"""


def grid_points(start):
    """Nine points on a 1 m by 0.6 m grid, two to three metres in front of the nest."""
    x0, y0, z0 = start
    return [(x0 + dx, y0 + 2000.0 + dy, z0 + 300.0) for dy in (0.0, 500.0, 1000.0) for dx in (-500.0, 0.0, 500.0)]


def wait_until_still(tracker, timeout=30.0):
    """The tracker follows the reflector a moment behind: wait until both stand still."""
    for record in tracker.stream(duration=timeout):
        if record.stable and not record.not_in_position and not record.beam_lost:
            return
    raise TimeoutError("the tracker did not settle on the reflector")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("output", help="PNG file to write the plot to")
    parser.add_argument("--time-scale", type=float, default=5.0, help="simulated seconds per real second")
    args = parser.parse_args()

    sim.set_time_scale(args.time_scale)
    simulator = sim.register(text=SCENE)
    with tempfile.TemporaryDirectory() as folder:
        prm = simulator.write_parameter_file(os.path.join(folder, "tracker"))
        with kavtracker.Tracker(prm) as tracker:
            print(f"connected to tracker {tracker.serial_number}")
            tracker.home()
            measured, true = [], []
            for point in grid_points(simulator.reflector_position("nest")):
                simulator.carry("nest", point, speed=300.0)
                wait_until_still(tracker)
                reading = tracker.measure(count=50)
                measured.append(reading.mean)
                true.append(simulator.truth()["target_position"])
                print(f"point {np.round(point, 1)}: rms {reading.rms_deviation:.4f} mm")

    measured, true = np.array(measured), np.array(true)
    error = np.linalg.norm(measured - true, axis=1)
    print(f"largest error {error.max():.4f} mm")

    figure, (plan, bars) = plt.subplots(1, 2, figsize=(11, 4.5))
    plan.scatter(true[:, 0], true[:, 1], marker="o", s=80, facecolors="none", edgecolors="k", label="true")
    plan.scatter(measured[:, 0], measured[:, 1], marker="x", color="tab:red", label="measured")
    plan.set(xlabel="x (mm)", ylabel="y (mm)", title="Grid seen from above", aspect="equal")
    plan.legend(loc="upper center", bbox_to_anchor=(0.5, -0.15), ncol=2)
    bars.bar(range(1, len(error) + 1), error * 1000.0, color="tab:blue")
    bars.set(xlabel="point", ylabel="|measured - true| (µm)", title="Error of each averaged reading")
    figure.tight_layout()
    os.makedirs(os.path.dirname(os.path.abspath(args.output)), exist_ok=True)
    figure.savefig(args.output, dpi=100)
    print(f"plot written to {args.output}")
    # A simulated tracker measures its own scene to within its noise.
    return 0 if error.max() < 0.1 else 1


if __name__ == "__main__":
    sys.exit(main())
