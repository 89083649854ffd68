"""How items and multiply scalars convert: a double as float() takes a number, an
integer only through __index__ (as array.array), each conversion run once, and the
object's own exception passed through unchanged."""

import decimal
import fractions

import numpy as np
import pytest

import tamrix_pybind as t
from helpers import run_isolated
from vector_kinds import VD, VI, VQ

# Numbers that are not integers: an integer class refuses each of them, as
# array.array does from Python 3.10, instead of truncating it.
NOT_INTEGERS = [decimal.Decimal("1.5"), fractions.Fraction(7, 2), np.float32(2.9), np.float64(2.0),
                np.complex128(4 + 5j), 2.0, complex(1, 0)]
NOT_INTEGER_IDS = ["Decimal", "Fraction", "float32", "float64", "complex128", "float", "complex"]

# The ways an item or scalar enters a vector class or function.
INTEGER_ENTRIES = {
    "constructor": lambda cls, x: cls([1, x]),
    "append": lambda cls, x: cls([1]).append(x),
    "insert": lambda cls, x: cls([1]).insert(0, x),
    "setitem": lambda cls, x: cls([1]).__setitem__(0, x),
    "extend": lambda cls, x: cls([1]).extend([x]),
    "multiply": lambda cls, x: {VI: t.multiply_by_scalar_int, VQ: t.multiply_by_scalar_size_t}[cls](cls([10]), x),
}


@pytest.mark.parametrize("cls", [VI, VQ], ids=lambda c: c.__name__)
@pytest.mark.parametrize("entry", list(INTEGER_ENTRIES))
@pytest.mark.parametrize("x", NOT_INTEGERS, ids=NOT_INTEGER_IDS)
def test_an_integer_class_takes_no_number_that_is_not_an_integer(cls, entry, x):
    with pytest.raises(TypeError):
        INTEGER_ENTRIES[entry](cls, x)


@pytest.mark.parametrize("x, expected", [(np.int64(7), 7), (np.uint8(7), 7), (True, 1)],
                         ids=["int64", "uint8", "bool"])
def test_an_integer_class_takes_what_has_index(x, expected):
    assert list(VI([x])) == [expected]
    assert list(t.multiply_by_scalar_int(VI([1]), x)) == [expected]


@pytest.mark.parametrize("x, expected", [(decimal.Decimal("1.5"), 1.5), (fractions.Fraction(7, 2), 3.5),
                                         (np.float32(0.5), 0.5), (10**20, 1e20), (True, 1.0)],
                         ids=["Decimal", "Fraction", "float32", "big int", "bool"])
def test_a_double_takes_what_float_takes(x, expected):
    assert list(VD([x])) == [expected]
    assert list(t.multiply_by_scalar_double(VD([1.0]), x)) == [expected]


@pytest.mark.parametrize("x", ["1.5", b"1", None, [1.0]], ids=["str", "bytes", "None", "list"])
def test_a_double_takes_no_object_that_is_not_a_number(x):
    with pytest.raises(TypeError, match="VectorDouble item 0 of type"):
        VD([x])
    with pytest.raises(TypeError, match="incompatible function arguments"):
        t.multiply_by_scalar_double(VD([1.0]), x)


class Counted:
    """A number whose conversion raises, counting how often it ran."""

    calls = 0

    def __init__(self, error):
        self.error = error

    def __float__(self):
        Counted.calls += 1
        raise self.error

    def __index__(self):
        Counted.calls += 1
        raise self.error


ENTRIES = {
    "constructor": lambda cls, x: cls([x]),
    "append": lambda cls, x: cls().append(x),
    "setitem": lambda cls, x: cls([1]).__setitem__(0, x),
    "extend": lambda cls, x: cls().extend([x]),
    "multiply": lambda cls, x: {VD: t.multiply_by_scalar_double, VI: t.multiply_by_scalar_int,
                                VQ: t.multiply_by_scalar_size_t}[cls](cls([1]), x),
}


@pytest.mark.parametrize("cls", [VD, VI, VQ], ids=lambda c: c.__name__)
@pytest.mark.parametrize("entry", list(ENTRIES))
@pytest.mark.parametrize("error", [ValueError("own"), TypeError("own"), KeyError("own")],
                         ids=["ValueError", "TypeError", "KeyError"])
def test_a_conversion_runs_once_and_its_exception_passes_unchanged(cls, entry, error):
    Counted.calls = 0
    with pytest.raises(type(error)) as info:
        ENTRIES[entry](cls, Counted(error))
    assert info.value is error
    assert Counted.calls == 1


def test_nested_conversions_run_once_per_level():
    # Each level's __float__ builds a vector from the next: pybind11's retries
    # would run the innermost 3**depth times.
    out = run_isolated(
        """
        calls = 0
        class Nested:
            def __init__(self, depth):
                self.depth = depth
            def __float__(self):
                global calls
                calls += 1
                if self.depth == 0:
                    raise ValueError("bottom")
                VD([Nested(self.depth - 1)])
        try:
            VD([Nested(12)])
        except ValueError:
            print(calls)
        """
    )
    assert out == "13\n"


def test_a_conversion_that_appends_to_the_vector_being_extended_returns():
    v = VD([1.0])

    class Grows:
        def __float__(self):
            v.append(2.0)
            raise ValueError("once")

    with pytest.raises(ValueError, match="once"):
        v.extend([Grows()])
    assert list(v) == [1.0, 2.0]
