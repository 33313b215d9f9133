"""Waiting for a condition with a deadline: the only way the suite synchronises."""

import time


class Failure(AssertionError):
    """A check of the suite failed."""


class Skipped(Exception):
    """The scenario cannot be tried here (it needs root, or a tool that is missing)."""


DEFAULT_TIMEOUT = 60.0
_POLL_INTERVAL = 0.05


def wait_until(what, probe, timeout=DEFAULT_TIMEOUT):
    """Calls probe until it returns something true and returns that. A Failure in the
    probe ends the wait; other errors count as "not yet" (the object asked may be going
    away or not be there yet)."""
    deadline = time.monotonic() + timeout
    last_error = None
    while True:
        try:
            value = probe()
            if value:
                return value
        except Failure:
            raise
        except Exception as error:
            last_error = error
        if time.monotonic() >= deadline:
            detail = f" (last error: {last_error!r})" if last_error else ""
            raise Failure(f"timed out after {timeout:.0f} s waiting for {what}{detail}")
        time.sleep(_POLL_INTERVAL)


def check(condition, message):
    if not condition:
        raise Failure(message)


def check_equal(actual, expected, what):
    if actual != expected:
        raise Failure(f"{what}: expected {expected!r}, got {actual!r}")
