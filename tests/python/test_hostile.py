"""Hostile calls: every one gives a clear Python exception or its documented result,
and the interpreter lives on."""

import math
import os
import subprocess
import sys

import pytest

import tamrix_pybind as t

np = pytest.importorskip("numpy")

D, I, Q = t.multiply_by_scalar_double, t.multiply_by_scalar_int, t.multiply_by_scalar_size_t
from vector_kinds import VD, VI, VQ

pytestmark = pytest.mark.memory_safety


class SubVector(VD):
    pass


class SubStr(str):
    pass


def failing_items():
    yield 1
    yield 2
    raise KeyError("iterator failed")


BIG = "x" * 10_000_000

# A call that pybind11 refuses while choosing the overload.
INCOMPATIBLE = (TypeError, "incompatible function arguments")
# A multiply scalar that is an integer out of the element type's range.
OUT_OF_RANGE = (TypeError, "^scalar .* is outside the range of a native")

# Every argument error of the functions and the classes' list-style members:
# (id, call, and an exception, an (exception, message pattern) pair or a predicate on
# the result).
CASES = [
    ("hello None", lambda: t.hello(None), INCOMPATIBLE),
    ("hello int", lambda: t.hello(3), INCOMPATIBLE),
    ("hello list", lambda: t.hello(["a"]), INCOMPATIBLE),
    ("hello invalid utf-8", lambda: t.hello(b"\xc3\x28"), UnicodeDecodeError),
    ("hello 10 MB", lambda: t.hello(BIG), lambda r: len(r) == 10_000_006),
    ("hello str subclass", lambda: t.hello(SubStr("x")), lambda r: r == "Hello x"),
    ("hello NUL byte", lambda: t.hello("a\0b"), lambda r: r == "Hello a\0b"),
    ("hello keyword typo", lambda: t.hello(nmae="x"), INCOMPATIBLE),
    ("version with argument", lambda: t.get_tamrix_version(None), INCOMPATIBLE),
    ("double vec None", lambda: D(None, 1.0), INCOMPATIBLE),
    ("double vec list", lambda: D([1.0], 1.0), INCOMPATIBLE),
    ("double vec tuple", lambda: D((1.0,), 1.0), INCOMPATIBLE),
    ("double vec ndarray", lambda: D(np.ones(3), 1.0), INCOMPATIBLE),
    ("double vec of int", lambda: D(VI([1]), 2.0), INCOMPATIBLE),
    ("double scalar str", lambda: D(VD([1.0]), "2"), INCOMPATIBLE),
    ("double scalar None", lambda: D(VD([1.0]), None), INCOMPATIBLE),
    ("double scalar huge int", lambda: D(VD([1.0]), 10**400), OUT_OF_RANGE),
    ("double scalar nan", lambda: D(VD([1.0]), math.nan), lambda r: math.isnan(r[0])),
    ("double scalar inf", lambda: D(VD([-1.0]), math.inf), lambda r: r[0] == -math.inf),
    ("double subclass vec", lambda: D(SubVector([1.5]), 2), lambda r: type(r) is VD and r[0] == 3.0),
    ("int vec None", lambda: I(None, 2), INCOMPATIBLE),
    ("int vec of double", lambda: I(VD([1.0]), 2), INCOMPATIBLE),
    ("int vec of size_t", lambda: I(VQ([1]), 2), INCOMPATIBLE),
    ("int scalar float", lambda: I(VI([1]), 1.0), INCOMPATIBLE),
    ("int scalar nan", lambda: I(VI([1]), math.nan), INCOMPATIBLE),
    ("int scalar inf", lambda: I(VI([1]), math.inf), INCOMPATIBLE),
    ("int scalar 2**31", lambda: I(VI([1]), 2**31), OUT_OF_RANGE),
    ("int scalar -2**31 - 1", lambda: I(VI([1]), -(2**31) - 1), OUT_OF_RANGE),
    ("int scalar 2**1000", lambda: I(VI([1]), 2**1000), OUT_OF_RANGE),
    ("int scalar -2**1000", lambda: I(VI([1]), -(2**1000)), OUT_OF_RANGE),
    ("size_t vec None", lambda: Q(None, 2), INCOMPATIBLE),
    ("size_t scalar -1", lambda: Q(VQ([1]), -1), OUT_OF_RANGE),
    ("size_t scalar 2**64", lambda: Q(VQ([1]), 2**64), OUT_OF_RANGE),
    ("size_t scalar float", lambda: Q(VQ([1]), 2.0), INCOMPATIBLE),
    ("size_t scalar max", lambda: Q(VQ([3]), 2**64 - 1), lambda r: r[0] == 2**64 - 3),
    ("multiply keyword typo", lambda: I(vec=VI(), scalr=1), INCOMPATIBLE),
    ("multiply positional and keyword", lambda: I(VI(), vec=VI()), INCOMPATIBLE),
    ("multiply missing argument", lambda: I(VI()), INCOMPATIBLE),
    ("multiply too many", lambda: I(VI(), 1, 2), INCOMPATIBLE),
    ("vector of str", lambda: VD(["a"]), (TypeError, "item 0 of type str")),
    ("int vector element 2**40", lambda: VI([2**40]), (TypeError, "item 0 is 1099511627776, outside the range")),
    ("size_t vector element -1", lambda: VQ([-1]), (TypeError, "item 0 is -1, outside the range")),
    ("int vector element float", lambda: VI([1.5]), (TypeError, "item 0 of type float")),
    ("vector from None", lambda: VD(None), TypeError),
    ("vector from int", lambda: VI(5), TypeError),
    ("vector from failing iterator", lambda: VI(failing_items()), KeyError),
    ("append str", lambda: VD().append("1"), INCOMPATIBLE),
    ("append float to int vector", lambda: VI().append(1.5), INCOMPATIBLE),
    ("insert float index", lambda: VI([1]).insert(0.0, 1), INCOMPATIBLE),
    ("index past the end", lambda: VI([1])[1], IndexError),
    ("index before the start", lambda: VI([1])[-2], IndexError),
    ("index huge", lambda: VI([1])[10**30], (IndexError, "index out of range")),
    ("index float", lambda: VI([1])[0.0], TypeError),
    ("set index past the end", lambda: VI([1]).__setitem__(1, 0), IndexError),
    ("delete index past the end", lambda: VI([1]).__delitem__(1), IndexError),
    ("pop empty", lambda: VI().pop(), IndexError),
    ("pop past the end", lambda: VI([1]).pop(1), IndexError),
    ("insert past the end", lambda: VI([1]).insert(5, 1), IndexError),
    ("remove missing", lambda: VI([1]).remove(2), ValueError),
    ("extended slice size mismatch", lambda: VI([1, 2]).__setitem__(slice(0, 2, 2), VI([1, 2])), ValueError),
    ("hash", lambda: hash(VI()), TypeError),
    ("compare with other class", lambda: VI([1]) == VD([1.0]), lambda r: r is False),
]


@pytest.mark.parametrize("call, expected", [c[1:] for c in CASES], ids=[c[0] for c in CASES])
def test_hostile_call(call, expected):
    if isinstance(expected, tuple):
        with pytest.raises(expected[0], match=expected[1]):
            call()
    elif isinstance(expected, type) and issubclass(expected, BaseException):
        with pytest.raises(expected):
            call()
    else:
        assert expected(call())
    assert t.hello("still") == "Hello still"


@pytest.mark.parametrize(
    "cls, bad_items",
    [(VI, [3, 4, "x"]), (VQ, [3, -1]), (VD, [1.0, None])],
)
def test_failed_extend_leaves_the_vector_unchanged(cls, bad_items):
    v = cls([7])
    with pytest.raises(TypeError):
        v.extend(bad_items)
    assert list(v) == [7]
    with pytest.raises(KeyError):
        v.extend(failing_items())
    assert list(v) == [7]


def resident_kib():
    with open("/proc/self/statm") as statm:
        pages = int(statm.read().split()[1])
    return pages * (4096 // 1024)


def mixed_calls(rounds):
    v, w, q = VD([1.0, 2.0, 3.0]), VI([1, 2, 3]), VQ([1, 2, 3])
    for i in range(rounds):
        D(v, 2.5)
        I(w, i)
        Q(q, i)
        t.hello("name")
        for bad in (lambda: D([1.0], 1.0), lambda: I(w, 2.5), lambda: VI([2**40])):
            try:
                bad()
            except TypeError:
                pass
        try:
            t.hello(b"\xff")
        except UnicodeDecodeError:
            pass


@pytest.mark.skipif(not sys.platform.startswith("linux"), reason="reads /proc")
@pytest.mark.skipif("libasan" in os.environ.get("LD_PRELOAD", ""),
                    reason="AddressSanitizer holds freed memory in quarantine")
def test_resident_memory_stays_flat_over_many_mixed_calls():
    mixed_calls(10_000)  # warm up caches and allocator pools
    before = resident_kib()
    mixed_calls(100_000)
    growth = resident_kib() - before
    assert growth < 2048, f"resident memory grew by {growth} KiB"


def test_interpreter_survives_a_hostile_session():
    script = (
        "import tamrix_pybind as t\n"
        "for bad in (None, [1], (1,), 'x', 2**70):\n"
        "    try: t.multiply_by_scalar_int(bad, bad)\n"
        "    except TypeError: pass\n"
        "print(t.hello('ok'))\n"
    )
    result = subprocess.run([sys.executable, "-c", script], capture_output=True, check=True)
    assert result.stdout == b"Hello ok\n" and result.stderr == b""
