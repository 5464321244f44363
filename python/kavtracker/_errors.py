"""The exception of the kavtracker package (imported by the compiled core to raise it)."""


class TrackerError(Exception):
    """An operation of the tracker library failed.

    ``number`` is the library's error number (0-93) and ``text`` the library's own message for it,
    exactly as ``CTracker2::errorMsg`` gives it.
    """

    def __init__(self, number: int, text: str) -> None:
        super().__init__(number, text)
        self.number = number
        self.text = text

    def __str__(self) -> str:
        return self.text.strip() or f"tracker error {self.number}"
