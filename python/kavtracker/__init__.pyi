"""Type stubs of kavtracker: the KAVTracker laser-tracker library for Python.

Units: angles in degrees, lengths in mm, speed in mm/s, temperature in deg C, pressure in mmHg.
Time-outs and durations are seconds of the process clock (real time unless the simulator's clock
is scaled with ``kavtracker.sim.set_time_scale``).
"""

import enum
from types import TracebackType
from typing import Callable, Iterator, Optional, Tuple, Type, TypedDict

import numpy as np

from . import sim as sim

FIFO_RECORD_DTYPE: np.dtype
"""One captured record, 200 bytes, the exported layout of FIFO_RECORD:

time_stamp u4 (ms), status u1 (2 tracking), distance f4 (mm), azimuth f4 (deg), elevation f4 (deg),
x, y, z f4 (mm), aux1, aux2 f4 (level channels), aux1_flag, aux2_flag u1 (range flags),
distance_error u1 (1: the distance is not valid), adm_distance f4 (mm), adm_intensity f4 (V),
adm_signal1..3 f4 (V), adm_value f4, pressure f4 (mmHg), temperature f4 (deg C), extra1 3 x f8,
extra2 3 x f8, extra3 2 x u4, extra4 3 x u4 (raw values kept for captures).
"""

LATCHED_DATA_DTYPE: np.dtype
"""One latched measurement, 64 bytes: time_stamp u4, x, y, z f8 (mm), beam_offset_raw,
elevation_raw, azimuth_raw f8, distance f4 (mm), status u1."""

class TrackerError(Exception):
    """An operation of the library failed: its error number and the library's text for it."""

    number: int
    text: str
    def __init__(self, number: int, text: str) -> None: ...

class Mode(enum.IntEnum):
    IDLE = 0
    SERVO = 1
    TRACKING = 2
    TRACKING_NO_REFLECTOR = 3
    INDEX_SEARCH = 5
    TARGET_SEARCH = 7
    ADM_SEARCH = 8

class LiveRecord:
    """The real-time record at one controller sample."""

    time_stamp: int
    status: int
    distance: float
    azimuth: float
    elevation: float
    x: float
    y: float
    z: float
    position: Tuple[float, float, float]
    speed: float
    temperature: float
    pressure: float
    photo_intensity: float
    adm_distance: float
    adm_intensity: float
    beam_offset: Tuple[float, float]
    beam_lost: bool
    not_in_position: bool
    distance_error: bool
    stable: bool

class Progress:
    """What a progress callback receives, about ten times a second."""

    operation: str
    elapsed: float
    fraction: Optional[float]
    live: LiveRecord

class Reading:
    """An averaged reading: mean (x, y, z) in mm, or (azimuth, elevation, distance) when angular."""

    mean: Tuple[float, float, float]
    mean_deviation: float
    max_deviation: float
    rms_deviation: float

class CheckResult(TypedDict):
    horizontal_difference: float
    vertical_difference: float
    front: Tuple[float, float]
    back: Tuple[float, float]

class VerifyResult(TypedDict):
    squareness: float
    t_axis_offset: float
    z_axis_offset: float
    t_axis_beam_deviation: float
    z_axis_beam_deviation: float
    tv_distance: float
    note: int

ProgressCallback = Optional[Callable[[Progress], object]]

class Tracker:
    """One laser tracker, connected when made; ``close()`` or the end of a ``with`` closes it.

    Blocking methods take ``progress`` and ``timeout``; Ctrl-C, a time-out (TimeoutError) or an
    exception raised by ``progress`` stops the operation on the tracker before it is passed on.
    Failures raise TrackerError.
    """

    def __init__(
        self,
        prm: Optional[str] = None,
        port: Optional[str] = None,
        rate: Optional[int] = None,
        timeout: Optional[float] = 120.0,
        progress: ProgressCallback = None,
    ) -> None:
        """Connects: ``prm`` is the parameter file's base path (without ``.prm``); with ``port`` and
        ``rate`` None every port ("COM1".."COM8") and both rates are tried."""
    def __enter__(self) -> "Tracker": ...
    def __exit__(
        self, exc_type: Optional[Type[BaseException]], exc: Optional[BaseException], tb: Optional[TracebackType]
    ) -> None: ...
    def close(self) -> None:
        """Closes the link and ends the tracker's threads; a second call does nothing."""
    @property
    def closed(self) -> bool: ...
    @property
    def live(self) -> LiveRecord:
        """The live record now."""
    smoothing: int
    """Samples over which still values are smoothed (0 or 1: none; at most 100 take effect)."""
    def stream(self, rate: Optional[float] = None, duration: Optional[float] = None) -> Iterator[LiveRecord]:
        """Yields the live record each time it updates, at most ``rate`` times a second, for
        ``duration`` seconds (None: until the loop is left)."""
    @property
    def serial_number(self) -> str: ...
    @property
    def model(self) -> int: ...
    @property
    def device(self) -> str: ...
    @property
    def control_version(self) -> str: ...
    @property
    def library_revision(self) -> str: ...
    @property
    def library_release(self) -> str: ...
    @property
    def refractive_index(self) -> float:
        """Refractive index of air for the current environment values."""
    @property
    def environment(self) -> Tuple[float, float, float]:
        """(pressure mmHg, temperature deg C, humidity %) as the tracker uses them."""
    def set_environment(
        self, pressure: float, temperature: float, humidity: float, seconds: Optional[int] = None
    ) -> None: ...
    def home(self, *, progress: ProgressCallback = None, timeout: Optional[float] = None) -> None:
        """Drives to the home nest, sets the distance there and starts tracking."""
    def search(
        self,
        distance: Optional[float] = None,
        scan: float = 0.002,
        *,
        progress: ProgressCallback = None,
        timeout: Optional[float] = None,
    ) -> None:
        """Spiral target search around the current direction; ``distance`` (mm) where the reflector
        is expected, None for the fixed search."""
    def adm_search(
        self, *, progress: ProgressCallback = None, timeout: Optional[float] = None
    ) -> Tuple[float, float]:
        """Sets the distance from the ADM; returns (raw ADM distance mm, ADM intensity)."""
    def jog(
        self,
        azimuth: float,
        elevation: float,
        *,
        absolute: bool = False,
        wait: bool = True,
        progress: ProgressCallback = None,
        timeout: Optional[float] = None,
    ) -> None:
        """Turns the beam by (or, absolute, to) azimuth and elevation, degrees."""
    def move_to(
        self,
        x: float,
        y: float,
        z: float,
        *,
        wait: bool = True,
        progress: ProgressCallback = None,
        timeout: Optional[float] = None,
    ) -> None:
        """Points the beam at the point (x, y, z), mm."""
    def point_at(
        self,
        azimuth: float,
        elevation: float,
        distance: float,
        *,
        wait: bool = True,
        progress: ProgressCallback = None,
        timeout: Optional[float] = None,
    ) -> None:
        """Points the beam at the point given by azimuth, elevation (degrees) and distance (mm)."""
    def set_mode(self, mode: int) -> None:
        """Commands the controller into a Mode (TRACKING_NO_REFLECTOR cannot be set)."""
    def reset_distance(self, distance: float) -> None:
        """Sets the interferometer distance (mm) at the current position; ValueError when refused."""
    def reset_at(
        self, x: float, y: float, z: float, *, progress: ProgressCallback = None, timeout: Optional[float] = None
    ) -> None:
        """Moves to the known point (x, y, z) and sets the distance there."""
    def level(
        self, *, progress: ProgressCallback = None, timeout: Optional[float] = None
    ) -> Tuple[float, float]:
        """Level alignment; returns the two results of the level sensors."""
    def measure(
        self,
        count: int = 100,
        *,
        angular: bool = False,
        progress: ProgressCallback = None,
        timeout: Optional[float] = None,
    ) -> Reading:
        """Averaged reading of ``count`` (1-1500) fresh samples of a reflector that stands still."""
    def check(
        self, seconds: int = 2, *, progress: ProgressCallback = None, timeout: Optional[float] = None
    ) -> CheckResult:
        """Two-face check: the differences (degrees) of front and back face, averaged ``seconds`` each."""
    def backsight(self, *, progress: ProgressCallback = None, timeout: Optional[float] = None) -> None:
        """Changes face onto the same reflector."""
    def verify(
        self, mode: int = 2, *, progress: ProgressCallback = None, timeout: Optional[float] = None
    ) -> VerifyResult:
        """Two-face verification; each point is measured as soon as the target suits it.
        Angles in degrees, offsets and distance in mm; ``note`` is a warning number or 0."""
    def capture(
        self,
        count: int,
        *,
        triggered: bool = False,
        trigger_param: int = 0,
        progress: ProgressCallback = None,
        timeout: Optional[float] = None,
    ) -> np.ndarray:
        """Captures ``count`` samples in the controller and fetches them: an array of
        FIFO_RECORD_DTYPE filled in place."""
    def capture_interval(
        self,
        count: int,
        interval_ms: int,
        *,
        progress: ProgressCallback = None,
        timeout: Optional[float] = None,
    ) -> np.ndarray:
        """Captures ``count`` live samples, one every ``interval_ms`` of controller time, straight
        into an array of FIFO_RECORD_DTYPE."""
    def trigger(self) -> None:
        """Fires the trigger of a capture that waits for one."""
    def latched(self) -> Optional[np.void]:
        """The latched measurement (LATCHED_DATA_DTYPE), or None when there is none."""

def error_text(number: int) -> str:
    """The library's text for an error number."""

def clock() -> float:
    """Seconds of the process clock that the library and the simulator run on."""
