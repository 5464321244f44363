"""Type stubs of kavtracker.sim: simulated trackers in this process."""

from typing import Optional, Tuple, TypedDict

Point = Tuple[float, float, float]

class Truth(TypedDict):
    seconds: float
    time_stamp: int
    mode: int
    raw_elevation: float
    raw_azimuth: float
    target: Optional[str]
    target_position: Point
    azimuth: float
    elevation: float
    distance: float
    return_present: bool
    in_position: bool
    indexed: bool

class Simulator:
    """A simulated tracker controller registered on a port of this process."""

    port: str
    rate: int
    serial: int
    scene_name: str
    parameter_text: str
    def write_parameter_file(self, base: str) -> str:
        """Writes the tracker's parameter file to base + '.prm' and returns base."""
    def truth(self) -> Truth:
        """What really is behind the newest sample (angles in degrees, lengths in mm)."""
    def reflector_position(self, name: str) -> Point: ...
    def place_reflector(self, name: str, position: Point) -> None: ...
    def carry(self, name: str, to: Point, speed: float = 200.0, *, wait: bool = True, timeout: float = 600.0) -> None:
        """Carries the reflector in a straight line to ``to`` at ``speed`` mm/s."""
    def set_blocked(self, name: str, blocked: bool = True) -> None:
        """Breaks (or restores) the line of sight to a reflector ("nest" is the home nest's)."""
    def set_silent(self, silent: bool = True) -> None: ...
    def set_stream_stopped(self, stopped: bool = True) -> None: ...
    def press_trigger(self, seconds: float = 0.1) -> None: ...

def register(
    scene: Optional[str] = None,
    *,
    text: Optional[str] = None,
    port: Optional[str] = None,
    rate: Optional[int] = None,
    base_dir: str = ".",
) -> Simulator:
    """Puts a simulated tracker on a port: a scene file, scene text, or the built-in scene."""

def default() -> Simulator:
    """The default simulated tracker (built-in scene, COM1 at 115200)."""

def find(port: str, rate: int) -> Optional[Simulator]: ...
def unregister(port: str) -> bool: ...
def clear() -> None:
    """Removes every registration; the default tracker starts afresh."""

def set_time_scale(factor: float) -> None:
    """Runs the process clock ``factor`` times faster than real time (1: real time)."""

def time_scale() -> float: ...
