"""kavtracker: the KAVTracker laser-tracker library for Python.

Connect with ``Tracker`` (in a ``with`` block), home, measure and capture; failures raise
``TrackerError`` with the library's error number and text. ``kavtracker.sim`` runs a simulated
tracker in the same process, so scripts and tests need no hardware.

Units: angles in degrees, lengths in mm, temperatures in deg C, pressures in mmHg. Time-outs and
durations are seconds of the process clock, which is real time unless ``sim.set_time_scale``
speeds it up.
"""

from __future__ import annotations

import enum
from typing import Iterator, Optional

from . import _core
from ._errors import TrackerError
from ._core import (
    FIFO_RECORD_DTYPE,
    LATCHED_DATA_DTYPE,
    LiveRecord,
    Progress,
    Reading,
    clock,
    error_text,
)

__all__ = [
    "FIFO_RECORD_DTYPE",
    "LATCHED_DATA_DTYPE",
    "LiveRecord",
    "Mode",
    "Progress",
    "Reading",
    "Tracker",
    "TrackerError",
    "clock",
    "error_text",
    "sim",
]


class Mode(enum.IntEnum):
    """Operating modes of the controller, as ``LiveRecord.status`` reports them."""

    IDLE = 0
    SERVO = 1
    TRACKING = 2
    TRACKING_NO_REFLECTOR = 3
    INDEX_SEARCH = 5
    TARGET_SEARCH = 7
    ADM_SEARCH = 8


class Tracker(_core._Tracker):
    """One laser tracker, connected when made and closed by ``close()`` or the end of a ``with``.

    ``prm`` is the base path of the tracker's parameter file (without ``.prm``). With ``port`` and
    ``rate`` None every port and both rates are tried; with a port only, both rates on that port.

    Blocking methods (``home``, ``search``, ``jog``, ``move_to``, ``measure``, ``level``,
    ``check``, ``verify``, ``capture`` ...) run the library's step-wise operation to its end.
    They take ``progress`` (called with a ``Progress`` about ten times a second) and ``timeout``
    (seconds); Ctrl-C, a time-out or an exception from ``progress`` stops the operation on the
    tracker before it is passed on.
    """

    def __enter__(self) -> "Tracker":
        return self

    def __exit__(self, exc_type, exc, tb) -> None:
        try:
            self.close()
        except TrackerError:
            if exc_type is None:
                raise

    def stream(self, rate: Optional[float] = None, duration: Optional[float] = None) -> Iterator[LiveRecord]:
        """Yields the live record each time it updates.

        ``rate`` (Hz) yields at most that many records a second; ``duration`` (seconds) ends the
        stream after that long, else it runs until the loop is left.
        """
        if rate is not None and not rate > 0:
            raise ValueError("rate must be above 0 Hz")
        if duration is not None and not duration >= 0:
            raise ValueError("duration must be 0 seconds or more")
        period = 1.0 / rate if rate else 0.0
        until = None if duration is None else clock() + duration
        last = None
        not_before = 0.0
        while True:
            record = self._wait_live(last, not_before, until)
            if record is None:
                return
            last = record.time_stamp
            not_before = clock() + period
            yield record

    def __repr__(self) -> str:
        if self.closed:
            return "<kavtracker.Tracker closed>"
        return f"<kavtracker.Tracker serial {self.serial_number}>"


from . import sim  # noqa: E402  (the submodule needs the names above)
