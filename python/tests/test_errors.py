"""Failures as exceptions: the library's number and text, refusals before anything runs, and what
ends a blocking operation early leaves the tracker ready for the next one."""

import gc
import os
import signal
import threading
import time

import pytest

import kavtracker


def assert_tracker_error(info, number):
    assert info.value.number == number
    assert info.value.text == kavtracker.error_text(number)
    assert f"({number})" in str(info.value)


@pytest.mark.parametrize(
    "call, number",
    [
        (lambda t: t.measure(count=0), 36),
        (lambda t: t.measure(count=1501), 36),
        (lambda t: t.capture(0), 14),
        (lambda t: t.set_mode(3), 12),
    ],
    ids=["no samples", "too many samples", "empty capture", "mode not settable"],
)
def test_refusals_raise_the_library_error(homed, call, number):
    with pytest.raises(kavtracker.TrackerError) as info:
        call(homed)
    assert_tracker_error(info, number)
    # Nothing was left running: the next operation works at once.
    assert homed.measure(count=5).rms_deviation >= 0.0


def test_reading_with_the_beam_broken_raises_35(homed, simulator):
    simulator.set_blocked("nest")
    for record in homed.stream(duration=10.0):
        if record.beam_lost:
            break
    with pytest.raises(kavtracker.TrackerError) as info:
        homed.measure(count=10)
    assert_tracker_error(info, 35)


def test_no_controller_on_the_port_raises_2(prm):
    with pytest.raises(kavtracker.TrackerError) as info:
        kavtracker.Tracker(prm, port="COM5", rate=115200)
    assert_tracker_error(info, 2)


def test_bad_arguments_raise_before_the_library_sees_them(prm, tracker):
    with pytest.raises(ValueError):
        kavtracker.Tracker(prm, rate=115200)
    with pytest.raises(ValueError):
        tracker.reset_distance(float("nan"))
    with pytest.raises(TypeError):
        tracker.home(progress=42)
    with pytest.raises(ValueError):
        tracker.home(timeout=-1.0)


def interrupt_soon():
    threading.Timer(0.3, os.kill, (os.getpid(), signal.SIGINT)).start()
    return {}


class Halt(Exception):
    pass


def halting_progress(progress):
    raise Halt()


@pytest.mark.parametrize(
    "options, expected",
    [
        ({"timeout": 2.0}, TimeoutError),
        ({"progress": halting_progress}, Halt),
        (None, KeyboardInterrupt),
    ],
    ids=["time-out", "progress raises", "Ctrl-C"],
)
def test_what_ends_a_long_operation_stops_it_on_the_tracker(homed, options, expected):
    options = interrupt_soon() if options is None else options
    began = time.monotonic()
    with pytest.raises(expected):
        # A record every 100 ms for 100 s of tracker clock: far longer than the test waits.
        homed.capture_interval(1000, 100, **options)
    assert time.monotonic() - began < 10.0
    # The capture was stopped: a new one can be armed and runs to its end.
    records = homed.capture_interval(5, 1)
    assert (records["time_stamp"] > 0).all()


def test_with_block_closes_on_an_exception(prm):
    with pytest.raises(RuntimeError):
        with kavtracker.Tracker(prm) as t:
            raise RuntimeError("the script failed")
    assert t.closed
    with pytest.raises(kavtracker.TrackerError) as info:
        t.live
    assert_tracker_error(info, 5)
    with pytest.raises(kavtracker.TrackerError):
        t.home()
    # The link was given back: the controller accepts a new connection.
    with kavtracker.Tracker(prm, port="COM1", rate=115200) as again:
        assert again.live.time_stamp > 0


def test_one_operation_at_a_time_per_tracker(homed):
    started = threading.Event()
    failures = []

    def long_capture():
        try:
            homed.capture_interval(50, 20, progress=lambda p: started.set())
        except BaseException as error:  # noqa: BLE001 - reported to the test thread
            failures.append(error)

    worker = threading.Thread(target=long_capture)
    worker.start()
    assert started.wait(30.0)
    with pytest.raises(RuntimeError, match="another operation"):
        homed.measure(count=5)
    assert homed.live.time_stamp > 0  # reading the live record is fine meanwhile
    worker.join(60.0)
    assert not worker.is_alive() and not failures


def thread_count():
    return len(os.listdir("/proc/self/task"))


def test_no_threads_left_after_many_open_close_cycles(prm):
    def cycle():
        with kavtracker.Tracker(prm, port="COM1", rate=115200) as t:
            t.live
        del t
        gc.collect()

    cycle()  # threads the process keeps for good (the simulator's) start here
    before = thread_count()
    for _ in range(6):
        cycle()
    assert thread_count() == before
