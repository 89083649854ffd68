"""What the tests of the vector classes share: running code in a fresh interpreter,
the classes as a test parameter, index objects, and the extreme values of each
element type."""

import pathlib
import struct
import subprocess
import sys
import textwrap
import threading

import pytest

from vector_kinds import BY_CLASS, CLASSES, VD, VI, VQ

HERE = pathlib.Path(__file__).resolve().parent
class_ids = pytest.mark.parametrize("cls", CLASSES, ids=lambda c: c.__name__)


def dtypes():
    """{class: numpy dtype}; numpy only where a test asks for it."""
    import numpy as np

    return {cls: np.dtype(kind.dtype) for cls, kind in BY_CLASS.items()}


def run_isolated(code):
    """Runs `code` in a fresh interpreter, so that a crash fails one test rather
    than the whole run; returns what it printed."""
    prelude = (f"import sys\nsys.path.insert(0, {str(HERE)!r})\nimport numpy as np\nimport tamrix_pybind as t\n"
               "from vector_kinds import VD, VI, VQ\n")
    result = subprocess.run(
        [sys.executable, "-c", prelude + textwrap.dedent(code)], capture_output=True, text=True, timeout=60
    )
    assert result.returncode == 0, f"exit {result.returncode}\n{result.stderr[-2000:]}"
    return result.stdout


class IndexOf:
    """An index that is not an int: only __index__."""

    def __init__(self, value):
        self.value = value

    def __index__(self):
        return self.value


class FailingIndex:
    def __index__(self):
        raise KeyError("from __index__")


# Indices beyond every Py_ssize_t, as ints and through __index__.
HUGE = [2**63, -(2**63) - 1, 10**30, IndexOf(2**70), IndexOf(-(2**70))]
HUGE_IDS = ["2**63", "-2**63-1", "10**30", "__index__ 2**70", "__index__ -2**70"]

NAN_WITH_PAYLOAD = struct.unpack("<d", struct.pack("<Q", 0x7FF8_0000_0000_1234))[0]

# The extreme values of each element type.
EXTREMES = {
    VD: [0.0, -0.0, float("inf"), -float("inf"), NAN_WITH_PAYLOAD, 5e-324, 1.7976931348623157e308],
    VI: [0, -1, 2**31 - 1, -(2**31)],
    VQ: [0, 1, 2**63, 2**64 - 1],
}


def run_together(*targets):
    """Runs each function on a thread of its own, all released at once; re-raises
    the first failure."""
    failures = []
    start = threading.Barrier(len(targets))

    def guarded(target):
        try:
            start.wait()
            target()
        except BaseException as error:  # noqa: BLE001 - handed to the main thread
            failures.append(error)

    threads = [threading.Thread(target=guarded, args=(target,)) for target in targets]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    if failures:
        raise failures[0]
