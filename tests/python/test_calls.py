"""Calls into the module: results, keywords and the errors of bad arguments."""

import importlib.metadata
import math

import pytest

import tamrix_pybind as t

pytestmark = pytest.mark.memory_safety


@pytest.mark.parametrize(
    "name, expected",
    [("World", "Hello World"), ("", "Hello "), ("Zoë ✓", "Hello Zoë ✓"), (b"bytes", "Hello bytes")],
)
def test_hello(name, expected):
    assert t.hello(name) == expected


def test_hello_with_invalid_utf8_bytes_raises_unicode_decode_error():
    with pytest.raises(UnicodeDecodeError):
        t.hello(b"\xff")


def test_version_comes_from_the_installed_distribution():
    assert t.__version__ == importlib.metadata.version("tamrix_pybind")
    assert t.get_tamrix_version() == "Tamrix " + t.__version__


def test_multiply_returns_a_new_vector_and_leaves_the_argument(vector_kind):
    cls, multiply, *_ = vector_kind
    v = cls([1, 2])
    result = multiply(v, 3)
    assert type(result) is cls
    assert list(result) == [3, 6]
    assert list(v) == [1, 2]
    assert result is not v
    assert list(multiply(cls(), 3)) == []


@pytest.mark.parametrize(
    "multiply, cls, values, scalar, expected",
    [
        (t.multiply_by_scalar_int, t.VectorInt, [2**31 - 1], 2, [-2]),
        (t.multiply_by_scalar_int, t.VectorInt, [-(2**31)], -1, [-(2**31)]),
        (t.multiply_by_scalar_int, t.VectorInt, [65536], 65536, [0]),
        (t.multiply_by_scalar_size_t, t.VectorULongInt, [2**63], 2, [0]),
        (t.multiply_by_scalar_size_t, t.VectorULongInt, [2**64 - 1], 2, [2**64 - 2]),
        (t.multiply_by_scalar_double, t.VectorDouble, [1.5, -2.0], 2.0, [3.0, -4.0]),
    ],
)
def test_multiply_wraps_and_keeps_order(multiply, cls, values, scalar, expected):
    assert list(multiply(cls(values), scalar)) == expected


def test_multiply_double_follows_ieee():
    result = t.multiply_by_scalar_double(t.VectorDouble([-3.0, math.nan, math.inf]), 0.0)
    assert result[0] == 0.0 and math.copysign(1.0, result[0]) == -1.0
    assert math.isnan(result[1]) and math.isnan(result[2])


def test_keyword_calls():
    assert list(t.multiply_by_scalar_int(scalar=2, vec=t.VectorInt([4]))) == [8]
    assert t.hello(name="you") == "Hello you"


D, I, Q = t.multiply_by_scalar_double, t.multiply_by_scalar_int, t.multiply_by_scalar_size_t


# The arguments each function refuses are one table, in test_hostile.py.
def test_type_error_lists_the_accepted_signature():
    with pytest.raises(TypeError) as info:
        I([1], 2)
    assert "(vec: tamrix_pybind.VectorInt, scalar: int) -> tamrix_pybind.VectorInt" in str(info.value)


def test_double_scalar_accepts_an_int():
    assert list(D(t.VectorDouble([1.0, 2.0]), 3)) == [3.0, 6.0]
