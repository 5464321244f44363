"""Connect, home, measure, capture and stream against the simulator's truth."""

import numpy as np
import pytest

import kavtracker
from conftest import distance


@pytest.mark.parametrize(
    "port, rate",
    [(None, None), ("COM1", None), ("COM1", 115200)],
    ids=["every port and rate", "both rates on a port", "one port and rate"],
)
def test_connects_by_each_form_and_identifies(simulator, prm, port, rate):
    with kavtracker.Tracker(prm, port=port, rate=rate) as t:
        assert t.serial_number == str(simulator.serial)
        assert t.model == 500
        assert t.live.time_stamp > 0


def test_home_then_measure_matches_the_truth(homed, simulator):
    live = homed.live
    assert not live.distance_error
    assert live.status == kavtracker.Mode.TRACKING
    reading = homed.measure(count=20)
    truth = simulator.truth()
    assert truth["target"] == "nest"
    assert distance(reading.mean, truth["target_position"]) < 0.05
    angular = homed.measure(count=20, angular=True)
    assert angular.mean[0] == pytest.approx(truth["azimuth"], abs=1e-3)
    assert angular.mean[1] == pytest.approx(truth["elevation"], abs=1e-3)
    assert angular.mean[2] == pytest.approx(truth["distance"], abs=0.05)


def test_reflector_carried_away_is_followed_and_measured(homed, simulator):
    start = simulator.reflector_position("nest")
    goal = (start[0] + 300.0, start[1] + 1500.0, start[2] + 200.0)
    simulator.carry("nest", goal, speed=250.0)
    # The tracker follows a moment behind the reflector.
    settled = next((r for r in homed.stream(duration=30.0) if r.stable and not r.not_in_position), None)
    assert settled is not None
    reading = homed.measure(count=20)
    assert distance(reading.mean, goal) < 0.1
    assert distance(homed.live.position, goal) < 0.1


def test_second_reflector_found_measured_and_checked_over_both_faces(homed, simulator):
    smr = simulator.reflector_position("smr")
    homed.move_to(*smr)
    homed.search(distance=4100.0)
    assert simulator.truth()["target"] == "smr"
    adm_distance, intensity = homed.adm_search()
    assert adm_distance == pytest.approx(simulator.truth()["distance"], abs=0.1) and intensity > 0
    assert distance(homed.measure(count=20).mean, smr) < 0.05
    check = homed.check(0)
    # A perfectly calibrated tracker sees the same direction from both faces.
    assert abs(check["horizontal_difference"]) < 1e-3 and abs(check["vertical_difference"]) < 1e-3
    assert check["back"][0] == pytest.approx(check["front"][0] - 180.0, abs=1e-3)
    homed.backsight()
    assert homed.live.status == kavtracker.Mode.TRACKING
    assert distance(homed.live.position, smr) < 0.05


def test_progress_reports_the_part_done(homed):
    seen = []
    homed.measure(count=1000, progress=seen.append)
    assert seen, "a reading of 1000 samples took less than one progress interval"
    assert all(p.operation == "measure" for p in seen)
    fractions = [p.fraction for p in seen]
    assert fractions == sorted(fractions) and 0.0 <= fractions[0] and fractions[-1] <= 1.0
    assert all(isinstance(p.live, kavtracker.LiveRecord) for p in seen)


def test_controller_capture_fills_records_in_place(homed, simulator):
    records = homed.capture(200)
    assert records.dtype == kavtracker.FIFO_RECORD_DTYPE and records.dtype.itemsize == 200
    # One buffer of C records: every field is a view of it, nothing was copied field by field.
    assert records.flags["C_CONTIGUOUS"] and np.shares_memory(records["x"], records)
    assert len(records) == 200
    assert (records["status"] == 2).all() and not records["distance_error"].any()
    steps = np.diff(records["time_stamp"].astype(np.int64))
    assert (steps == 1).all(), "a 1000 Hz capture lost or repeated samples"
    truth = simulator.truth()
    xyz = np.stack([records["x"], records["y"], records["z"]], axis=1)
    assert np.abs(xyz - np.array(truth["target_position"])).max() < 0.05
    assert np.abs(records["distance"] - truth["distance"]).max() < 0.05


def test_library_capture_samples_at_the_interval(homed, simulator):
    records = homed.capture_interval(20, 10)
    stamps = records["time_stamp"].astype(np.int64)
    assert (stamps > 0).all()
    # Never sooner than the interval; later only by the samples a busy machine made the library skip.
    assert (np.diff(stamps) >= 10).all()
    assert np.diff(stamps).mean() < 20
    assert np.abs(records["distance"] - simulator.truth()["distance"]).max() < 0.05


def test_capture_dtype_has_the_exported_layout():
    fields = kavtracker.FIFO_RECORD_DTYPE.fields
    offsets = {name: fields[name][1] for name in fields}
    assert offsets["time_stamp"] == 0 and offsets["status"] == 4 and offsets["distance"] == 8
    assert offsets["x"] == 20 and offsets["distance_error"] == 42 and offsets["adm_distance"] == 44
    assert offsets["temperature"] == 72 and offsets["extra1"] == 80 and offsets["extra2"] == 136
    assert offsets["extra3"] == 160 and offsets["extra4"] == 172
    assert kavtracker.LATCHED_DATA_DTYPE.itemsize == 64


def test_stream_yields_each_update_once_at_most_at_the_rate(homed):
    stamps = [r.time_stamp for r in homed.stream(rate=100, duration=0.5)]
    assert stamps, "no live record in half a second"
    assert all(b > a for a, b in zip(stamps, stamps[1:]))
    assert len(stamps) <= 0.5 * 100 + 1
    assert stamps[-1] - stamps[0] <= 600
