from types import TracebackType
from typing import Literal, Optional, Type, Union

class PortError(OSError):
    """The port or adapter cannot be opened or refused an access; the message says why and
    how to fix it, as kldctl's does."""

class NotSimulated(Exception):
    """Only the simulated chain can answer this: the bench drives a real port."""

class Probe:
    """What probe() found between DIN and DOUT."""

    @property
    def drivers(self) -> Optional[int]:
        """How many drivers passed the marker on; None when no driver answered."""
    @property
    def matches(self) -> bool:
        """Whether as many drivers answered as the bench is set up for."""
    @property
    def dout(self) -> Optional[bool]:
        """The level DOUT kept (True: high) when no driver answered, else None."""
    @property
    def text(self) -> str:
        """The words kldctl probe prints."""

class Port:
    """A port or adapter this machine offers."""

    @property
    def kind(self) -> str:
        """The kind, as kldctl ports heads it."""
    @property
    def port(self) -> str:
        """The port text that selects it."""
    @property
    def description(self) -> str:
        """What it is."""

def ports() -> list[Port]:
    """The ports and adapters this machine offers, as kldctl ports lists them."""

Driver = Union[int, Literal["all"]]
Register = Union[
    int,
    Literal[
        "noop",
        "digit0",
        "digit1",
        "digit2",
        "digit3",
        "digit4",
        "digit5",
        "digit6",
        "digit7",
        "decode",
        "intensity",
        "scan-limit",
        "shutdown",
        "test",
    ],
]

class Bench:
    """A bench opened as kldctl opens it: the port, the chain setup, the capture. A context
    manager; close() ends the capture whole and releases the port."""

    def __init__(
        self,
        port: str = "lpt",
        drivers: int = 1,
        fast: bool = True,
        capture: Optional[str] = None,
        capture_limit: Union[int, str, None] = None,
    ) -> None:
        """Opens the bench on `port`, a kldctl --port text (lpt, sim, sim:drivers=N,...,
        auto or an adapter). Raises PortError when the port cannot be opened, ValueError
        for a bad argument."""
    def __enter__(self) -> "Bench": ...
    def __exit__(
        self,
        kind: Optional[Type[BaseException]],
        value: Optional[BaseException],
        traceback: Optional[TracebackType],
    ) -> None: ...
    def close(self) -> None:
        """Ends the capture whole and releases the port; raises OSError when the capture
        could not be written whole."""
    @property
    def closed(self) -> bool: ...
    def write(self, driver: Driver, register: Register, value: int) -> None:
        """Writes `value` (0 to 255) to `register` of `driver`."""
    def read(self, driver: int, register: Register) -> int:
        """Reads `register` of `driver` back over DOUT."""
    def noop(self) -> None:
        """Sends the No-Op frame to every driver."""
    def stream(self, seconds: float) -> int:
        """Sends No-Op frames back to back for `seconds`; returns how many were sent."""
    def probe(self) -> Probe:
        """Counts the drivers that pass a marker from DIN to DOUT."""
    def identify(self) -> str:
        """Writes each driver's number on its own digits; returns what it overwrote."""
    def pattern(self, name: str, step_ms: int = 500) -> str:
        """Shows a display pattern (segments, digits, all or checker) on every driver."""
    def display(self, driver: int) -> str:
        """What `driver`'s digits show (simulated chain only; else NotSimulated)."""
    def registers(self, driver: int) -> dict[str, int]:
        """`driver`'s registers by name (simulated chain only; else NotSimulated)."""
    drivers: int
    current_driver: int
    global_write: bool
    auto_increment: bool
    fast: bool
    @property
    def port(self) -> str:
        """The port, as kldctl names it."""
    @property
    def simulated(self) -> bool:
        """Whether the bench drives the simulated chain."""
