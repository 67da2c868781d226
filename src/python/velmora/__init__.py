"""Velmora: between-run correction of multi-plate qPCR data by the ratio method.

read() gives a table of CSV, .xlsx/.ods or RDML files as a pandas DataFrame, correct()
estimates one factor per session and divides it out, write_csv() writes a frame as
velmora-cli writes its CSV output.
"""


class InputError(ValueError):
    """An input the command line refuses with exit code 2; the message is its text."""


class CalculationStopped(RuntimeError):
    """A calculation that stopped (exit code 1); the message holds the lines the command
    line prints on standard error."""


from velmora._velmora import Result, correct, read, write_csv  # noqa: E402

__all__ = ["InputError", "CalculationStopped", "Result", "read", "correct", "write_csv"]
