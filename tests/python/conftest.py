import pathlib

import pytest

import tamrix_pybind as t

VECTOR_CLASSES = [
    # (class, multiply function, buffer format, item size, numpy dtype name)
    (t.VectorDouble, t.multiply_by_scalar_double, "d", 8, "float64"),
    (t.VectorInt, t.multiply_by_scalar_int, "i", 4, "int32"),
    (t.VectorULongInt, t.multiply_by_scalar_size_t, "Q", 8, "uint64"),
]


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


@pytest.fixture(params=VECTOR_CLASSES, ids=lambda row: row[0].__name__)
def vector_kind(request):
    return request.param
