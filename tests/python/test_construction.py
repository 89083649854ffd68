"""Construction: buffers of any layout and spelling, instances that skip or repeat
__init__, constructors re-entered from the Python code they run, and __class__
that cannot be swapped."""

import ctypes
import struct
import sys
import textwrap

import pytest

np = pytest.importorskip("numpy")

from helpers import class_ids, dtypes, run_isolated
from members import READERS
from vector_kinds import VD, VI, VQ

pytestmark = pytest.mark.memory_safety


def misaligned(a):
    return np.frombuffer(b"\0" + a.tobytes(), dtype=a.dtype, offset=1)


LAYOUTS = [
    ("contiguous", lambda a: a),
    ("every second", lambda a: a[::2]),
    ("reversed", lambda a: a[::-1]),
    ("every third reversed", lambda a: a[::-3]),
    ("zero stride", lambda a: np.broadcast_to(a[1], (5,))),
    ("column of a matrix", lambda a: a.reshape(4, 3)[:, 1]),
    ("misaligned", misaligned),
    ("misaligned and strided", lambda a: misaligned(a)[::5]),
    ("read-only", lambda a: np.frombuffer(a.tobytes(), dtype=a.dtype)),
    ("empty", lambda a: a[:0]),
    ("empty with a stride", lambda a: a[5:5:-2]),
]


@class_ids
@pytest.mark.parametrize("layout", [x[1] for x in LAYOUTS], ids=[x[0] for x in LAYOUTS])
def test_buffer_constructor_copies_any_layout(cls, layout):
    source = layout(np.arange(12, dtype=dtypes()[cls]) * 3)
    assert list(cls(source)) == source.tolist()


def ctypes_array(ctype, values):
    return (ctype * len(values))(*values)


@pytest.mark.parametrize(
    "cls, source, expected",
    [
        (VD, memoryview(struct.pack("2d", 1.5, -2.0)).cast("@d"), [1.5, -2.0]),
        (VD, ctypes_array(ctypes.c_double, [1.5, -2.0]), [1.5, -2.0]),
        (VI, memoryview(struct.pack("2i", 1, -2)).cast("@i"), [1, -2]),
        (VI, ctypes_array(ctypes.c_int32, [1, -2]), [1, -2]),
        (VQ, memoryview(struct.pack("2Q", 1, 2**64 - 1)).cast("@Q"), [1, 2**64 - 1]),
        (VQ, ctypes_array(ctypes.c_uint64, [1, 2**64 - 1]), [1, 2**64 - 1]),
        (VQ, np.array([1, 2**64 - 1], dtype=np.uint64), [1, 2**64 - 1]),
        (VQ, memoryview(struct.pack("2N", 1, 2**64 - 1)).cast("N"), [1, 2**64 - 1]),
    ],
    ids=["@d", "<d (ctypes)", "@i", "<i (ctypes)", "@Q", "<Q (ctypes)", "L (numpy)", "N"],
)
def test_buffer_constructor_accepts_every_spelling_of_the_native_format(cls, source, expected):
    if isinstance(source, ctypes.Array) and sys.byteorder != "little":
        pytest.skip("ctypes writes the native order explicitly")
    assert list(cls(source)) == expected


# Buffers of numbers in every integer and floating format, byte order and layout:
# random values and the limits of the source type.
SOURCE_DTYPES = ["i1", "u1", "i2", "u2", "i4", "u4", "i8", "u8", "f2", "f4", "f8", "?", ">i8", ">u4", ">f8", "<f4", ">f2"]
TARGET_DTYPES = {VD: np.float64, VI: np.int32, VQ: np.uint64}


def numbers(dtype, size=300):
    """Random values of `dtype` with its limits and zero."""
    dtype = np.dtype(dtype)
    rng = np.random.default_rng(12345)
    if dtype.kind == "b":
        return rng.integers(0, 2, size).astype(dtype)
    if dtype.kind == "f":
        info = np.finfo(dtype)
        extremes = [info.min, info.max, info.tiny, info.smallest_subnormal, -0.0, 0.0, 1.5, np.inf, -np.inf]
        scale = min(1e6, float(info.max) / 10)
        return np.concatenate([rng.standard_normal(size) * scale, extremes]).astype(dtype)
    info = np.iinfo(dtype)
    values = rng.integers(info.min, info.max, size, endpoint=True, dtype=dtype.newbyteorder("="))
    return np.concatenate([values, np.array([info.min, info.max, 0], dtype=values.dtype)]).astype(dtype)


def converted_as_numpy_would(cls, source):
    """The vector a buffer converts to (numpy's own cast where every value survives
    it unchanged), or the TypeError naming the first value that does not fit."""
    target = np.dtype(TARGET_DTYPES[cls])
    if target.kind == "f":
        return source.astype(target).tolist()
    if source.dtype.kind == "f":
        return f"{cls.__name__} item 0 of type float does not convert"
    info = np.iinfo(target)
    values = source.astype(object)
    bad = [i for i, x in enumerate(values) if not info.min <= int(x) <= info.max]
    if bad:
        return f"{cls.__name__} item {bad[0]} is {int(values[bad[0]])}, outside the range"
    return source.astype(target).tolist()


@class_ids
@pytest.mark.parametrize("dtype", SOURCE_DTYPES)
@pytest.mark.parametrize("layout", ["contiguous", "strided", "reversed", "in range"])
def test_a_buffer_of_other_numbers_converts_each_value_exactly(cls, dtype, layout):
    source = numbers(dtype)
    if layout == "strided":
        source = source[::3]
    elif layout == "reversed":
        source = source[::-1]
    elif layout == "in range" and np.dtype(dtype).kind in "iu":
        target = np.iinfo(TARGET_DTYPES[cls]) if cls is not VD else np.iinfo(np.int64)
        source = source[(source.astype(object) >= target.min) & (source.astype(object) <= target.max)]
    expected = converted_as_numpy_would(cls, source)
    if isinstance(expected, str):
        with pytest.raises(TypeError, match="^" + expected):
            cls(source)
    else:
        assert list(cls(source)) == expected


@pytest.mark.parametrize(
    "cls, source, given",
    [
        (VI, b"\x01\x02\x03\x04", None),
        (VD, np.zeros(2, dtype=[("x", "f8")]), '"T{'),
        (VD, np.zeros(2, dtype="S3"), '"3s" with item size 3'),
        (VI, memoryview(b"ab").cast("c"), '"c" with item size 1'),
        (VD, np.zeros(2, dtype=np.complex128), '"Zd" with item size 16'),
        (VD, np.zeros(2, dtype=np.longdouble), '"g" with item size 16'),
    ],
    ids=["bytes", "structured", "strings", "chars", "complex", "long double"],
)
def test_a_buffer_of_anything_but_numbers_is_refused_naming_its_format(cls, source, given):
    if given is None:  # bytes are unsigned one-byte numbers
        assert list(cls(source)) == [1, 2, 3, 4]
        return
    with pytest.raises(TypeError, match=f"needs a buffer of integer or floating-point numbers.*got format {given}"):
        cls(source)


def test_buffer_with_more_than_one_dimension_is_refused_with_its_shape_and_a_way_out():
    with pytest.raises(TypeError, match=r"Only valid 1D buffers .* has 2 dimensions \(2 x 3\); flatten it first"):
        VD(np.zeros((2, 3)))
    with pytest.raises(TypeError, match="Only valid 1D buffers .* has 0 dimensions; flatten"):
        VD(memoryview(struct.pack("d", 1.0)).cast("d", shape=[]))
    assert list(VD(np.ones((2, 3)).ravel())) == [1.0] * 6


@pytest.mark.parametrize(
    "code",
    [
        "v = VI([1, 2, 3]); v.__class__ = VD",
        "v = VI([1, 2, 3]); object.__setattr__(v, '__class__', VD)",
        "class A(VD): pass\nclass B(VI): pass\nb = B([1]); b.__class__ = A",
        "v = VI([1]); del v.__class__",
        "class A(VD): __slots__ = ()\nclass B(VI): __slots__ = ()\n"
        "object.__setattr__(B([1]), '__class__', A)",
        "object.__setattr__(VI([1]), '__class__', type(iter(VI())))",
    ],
    ids=["assignment", "object.__setattr__", "between subclasses", "deletion",
         "between slots subclasses", "to an iterator"],
)
def test_class_assignment_is_refused(code):
    script = "try:\n" + textwrap.indent(code, "    ") + "\nexcept TypeError:\n    print('TypeError')\n"
    assert run_isolated(script) == "TypeError\n"


# Every member that reads the vector, and every other way to reach it.
UNINITIALISED_USES = [m.code for m in READERS] + [
    "v.extend(VD([1.0]))", "v.extend([])", "v.extend(VD())", "v.pop(0)", "v[:]", "del v[:]", "v[0] = 1",
    "memoryview(v)", "VD(v)", "t.multiply_by_scalar_double(v, 2.0)", "pickle.dumps(v)", "copy.copy(v)",
    "VD().extend(v)", "VD([1.0])[0:1] = v",
]


@pytest.mark.parametrize("use", UNINITIALISED_USES)
def test_an_instance_without_init_refuses_every_use_with_type_error(use):
    out = run_isolated(
        f"""
        import copy, pickle
        C = VD
        v = VD.__new__(VD)
        try:
            {use}
        except TypeError as e:
            print("TypeError", "not initialised" in str(e))
        """
    )
    assert out == "TypeError True\n"


@class_ids
def test_truth_values_convert_as_0_and_1(cls):
    assert list(cls(memoryview(bytes([0, 1, 2, 255])).cast("?"))) == [0, 1, 1, 1]


def test_a_subclass_that_skips_init_makes_an_instance_that_refuses_use():
    class Lazy(VD):
        def __init__(self):
            pass

    lazy = Lazy()
    with pytest.raises(TypeError, match="is not initialised: its __init__ was not called"):
        len(lazy)
    lazy.__init__ = None  # a subclass instance has a __dict__; the vector stays unreachable
    with pytest.raises(TypeError, match="is not initialised"):
        lazy.append(1.0)


# Re-entrant construction: Python code that a constructor runs (the source's
# __iter__ or __buffer__, an item's __float__ or __index__) initialises the same
# instance. The inner call's value stays, the outer call raises TypeError, and the
# instance is sound to use and to free.
REENTRANT_SOURCES = {
    "__iter__ calls __init__": """
        class Source:
            def __iter__(self):
                v.__init__([9.0, 9.0])
                return iter([1.0])
        """,
    "__iter__ calls __setstate__": """
        import struct
        class Source:
            def __iter__(self):
                v.__setstate__(("<d", struct.pack("<2d", 9.0, 9.0)))
                return iter([1.0])
        """,
    "an item's __float__ calls __init__": """
        class Item:
            def __float__(self):
                v.__init__([9.0, 9.0])
                return 1.0
        Source = lambda: [Item()]
        """,
    "an item's __index__ calls __init__ through VectorInt": """
        VD = VI
        class Item:
            def __index__(self):
                v.__init__([9, 9])
                return 1
        Source = lambda: [Item()]
        """,
    "__buffer__ calls __init__": """
        class Source:
            def __buffer__(self, flags):
                v.__init__([9.0, 9.0])
                return memoryview(np.array([1.0]))
        """,
}


# A Python class exports a buffer through __buffer__ from Python 3.12 on.
NEEDS_BUFFER_DUNDER = {"__buffer__ calls __init__"}


@pytest.mark.parametrize("source", [
    pytest.param(code, id=name, marks=pytest.mark.skipif(
        name in NEEDS_BUFFER_DUNDER and sys.version_info < (3, 12), reason="__buffer__ needs Python 3.12"))
    for name, code in REENTRANT_SOURCES.items()])
def test_construction_that_is_initialised_meanwhile_keeps_the_inner_value(source):
    out = run_isolated(
        source
        + """
        v = VD.__new__(VD)
        view = None
        try:
            v.__init__(Source())
        except TypeError as e:
            assert "already initialised" in str(e), e
            error = "TypeError"
        it = iter(v)
        view = memoryview(v)
        print(list(it))
        del view, it, v
        import gc; gc.collect()
        print(error)
        """
    )
    assert out.replace(".0", "") == "[9, 9]\nTypeError\n"


@class_ids
@pytest.mark.parametrize(
    "call",
    [lambda v: v.__init__(), lambda v: v.__init__([1]), lambda v: v.__init__(type(v)([1])),
     lambda v: v.__init__(memoryview(type(v)([1]))), lambda v: v.__setstate__(v.__getstate__())],
    ids=["__init__()", "__init__(iterable)", "__init__(vector)", "__init__(buffer)", "__setstate__"],
)
def test_initialising_a_live_vector_again_is_refused(cls, call):
    v = cls([5, 6])
    with pytest.raises(TypeError, match=f"{cls.__name__} object is already initialised"):
        call(v)
    assert list(v) == [5, 6]


# Sequences that would read or write freed memory if a guard were missing, each
# in its own interpreter.
@pytest.mark.parametrize(
    "code, expected",
    [
        ("v = VD([1.0] * 4); a = np.asarray(v)\ntry: v.extend([2.0] * 10000)\n"
         "except BufferError: pass\nprint(a.tolist())", "[1.0, 1.0, 1.0, 1.0]"),
        ("v = VI(range(4)); it = iter(v); next(it); v.extend(range(10000)); w = VI([7] * 8)\n"
         "print(sum(1 for _ in it))", "10003"),
        ("v = VI(range(6)); del v[::-1]; print(list(v))", "[]"),
        ("v = VI(range(6)); del v[::-2]; print(list(v))", "[0, 2, 4]"),
        ("v = VI(range(6)); v[::-1] = v; print(list(v))", "[5, 4, 3, 2, 1, 0]"),
        ("print(list(VD(np.broadcast_to(1.5, 5))))", "[1.5, 1.5, 1.5, 1.5, 1.5]"),
    ],
    ids=["view then extend", "iterator then extend", "del [::-1]", "del [::-2]",
         "reverse into itself", "zero-stride buffer"],
)
def test_crash_prone_sequences_give_list_results(code, expected):
    assert run_isolated(code) == expected + "\n"
