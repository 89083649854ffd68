import pathlib
import sys

import pytest

import tamrix_pybind as t
from vector_kinds import KINDS


def pytest_addoption(parser):
    parser.addoption(
        "--sanitized-module",
        metavar="DIR",
        help="fail unless the tamrix_pybind under test is the one built in DIR",
    )


def pytest_configure(config):
    expected = config.getoption("--sanitized-module")
    if expected is not None:
        loaded = pathlib.Path(t.__file__).resolve().parent
        if loaded != pathlib.Path(expected).resolve():
            raise pytest.UsageError(f"tamrix_pybind was loaded from {loaded}, not {expected}")


@pytest.fixture(params=KINDS, ids=lambda kind: kind.cls.__name__)
def vector_kind(request):
    return request.param


@pytest.fixture
def switch_often():
    """Threads switched as often as the interpreter allows (with the GIL), so that
    they interleave inside and between operations."""
    interval = sys.getswitchinterval()
    sys.setswitchinterval(1e-6)
    yield
    sys.setswitchinterval(interval)
