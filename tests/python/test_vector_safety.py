"""The vector classes under use that once corrupted memory: resizing under a live
buffer view, iterators over a changing vector, slices of every step, strided and
oddly formatted buffers, subverted instances, and pickling."""

import copy
import ctypes
import gc
import operator
import pickle
import struct
import subprocess
import sys
import textwrap

import pytest

import tamrix_pybind as t

np = pytest.importorskip("numpy")

VD, VI, VQ = t.VectorDouble, t.VectorInt, t.VectorULongInt
CLASSES = [VD, VI, VQ]
DTYPES = {VD: np.float64, VI: np.int32, VQ: np.uint64}
class_ids = pytest.mark.parametrize("cls", CLASSES, ids=lambda c: c.__name__)


def run_isolated(code):
    """Runs `code` in a fresh interpreter, so that a crash fails one test rather
    than the whole run; returns what it printed."""
    prelude = "import numpy as np\nimport tamrix_pybind as t\nVD, VI, VQ = t.VectorDouble, t.VectorInt, t.VectorULongInt\n"
    result = subprocess.run(
        [sys.executable, "-c", prelude + textwrap.dedent(code)], capture_output=True, text=True
    )
    assert result.returncode == 0, f"exit {result.returncode}\n{result.stderr[-2000:]}"
    return result.stdout


# --- Buffer exports -----------------------------------------------------------

RESIZERS = [
    ("append", lambda v: v.append(1)),
    ("extend same class", lambda v: v.extend(type(v)([1]))),
    ("extend itself", lambda v: v.extend(v)),
    ("extend iterable", lambda v: v.extend([1, 2])),
    ("extend nothing", lambda v: v.extend([])),
    ("insert", lambda v: v.insert(0, 1)),
    ("pop", lambda v: v.pop()),
    ("pop index", lambda v: v.pop(0)),
    ("remove", lambda v: v.remove(2)),
    ("clear", lambda v: v.clear()),
    ("del index", lambda v: v.__delitem__(-1)),
    ("del slice", lambda v: v.__delitem__(slice(0, 2))),
    ("del stepped slice", lambda v: v.__delitem__(slice(None, None, -2))),
]
# Slice assignment never resizes: once released it raises its own error.
SIZE_CHANGING_SLICE_ASSIGNMENTS = [
    ("grow by slice", lambda v: v.__setitem__(slice(0, 1), type(v)([1, 2]))),
    ("shrink by slice", lambda v: v.__setitem__(slice(0, 2), type(v)([1]))),
]

VIEWS = [
    ("memoryview", memoryview),
    ("numpy asarray", np.asarray),
    ("numpy frombuffer", lambda v: np.frombuffer(v, dtype=DTYPES[type(v)])),
]


@class_ids
@pytest.mark.parametrize("make_view", [v[1] for v in VIEWS], ids=[v[0] for v in VIEWS])
@pytest.mark.parametrize(
    "resize, after_release",
    [(r[1], None) for r in RESIZERS] + [(r[1], RuntimeError) for r in SIZE_CHANGING_SLICE_ASSIGNMENTS],
    ids=[r[0] for r in RESIZERS + SIZE_CHANGING_SLICE_ASSIGNMENTS],
)
def test_resizing_while_a_view_is_alive_raises_buffer_error(cls, make_view, resize, after_release):
    v = cls([1, 2, 3])
    view = make_view(v)
    with pytest.raises(BufferError, match="while a buffer of it is exported"):
        resize(v)
    assert list(v) == [1, 2, 3]
    assert list(view) == [1, 2, 3]
    del view
    if after_release is None:
        resize(v)  # released: the vector resizes again
    else:
        with pytest.raises(after_release):
            resize(v)


@class_ids
def test_same_size_writes_stay_allowed_and_show_through_both_ways(cls):
    v = cls([1, 2, 3])
    a = np.asarray(v)
    m = memoryview(v)
    v[0] = 7
    v[1:3] = cls([8, 9])
    v[::-1] = v
    assert list(a) == [9, 8, 7] and list(m) == [9, 8, 7]
    a[0] = 4
    m[1] = 5
    assert list(v) == [4, 5, 7]


def test_every_export_counts_until_it_is_released():
    v = VI([1, 2])
    first, second = memoryview(v), np.asarray(v)
    first.release()
    with pytest.raises(BufferError):
        v.append(3)
    del second
    with memoryview(v) as third:
        assert third.tolist() == [1, 2]
        with pytest.raises(BufferError):
            v.clear()
    v.append(3)
    assert list(v) == [1, 2, 3]


def test_a_view_keeps_the_vector_alive_and_its_size_fixed():
    a = np.asarray(VD([1.5, 2.5]))
    gc.collect()
    VD([9.0, 9.0])  # would take the storage if it had been freed
    assert a.tolist() == [1.5, 2.5]
    owner = a.base.obj  # numpy holds the export as a memoryview
    with pytest.raises(BufferError):
        owner.append(3.0)


@class_ids
def test_buffer_of_an_empty_vector_is_valid(cls):
    view = memoryview(cls())
    assert (view.nbytes, view.shape, view.tolist()) == (0, (0,), [])
    assert np.asarray(cls()).shape == (0,)


# --- Iterators ----------------------------------------------------------------

CHANGES = [
    ("extend", lambda s: s.extend([7, 8])),
    ("extend a lot", lambda s: s.extend(list(range(2000)))),
    ("clear", lambda s: s.clear()),
    ("pop", lambda s: s.pop()),
    ("delete front", lambda s: s.__delitem__(slice(0, 2))),
    ("insert front", lambda s: s.insert(0, 9)),
    ("write ahead", lambda s: s.__setitem__(-1, 5)),
]


@class_ids
@pytest.mark.parametrize("change", [c[1] for c in CHANGES], ids=[c[0] for c in CHANGES])
def test_iterators_behave_as_list_iterators(cls, change):
    items = [1, 2, 3, 4]
    v, lst = cls(items), list(items)
    it_v, it_l = iter(v), iter(lst)
    assert next(it_v) == next(it_l)
    change(v)
    change(lst)
    assert operator.length_hint(it_v) == operator.length_hint(it_l)
    assert list(it_v) == list(it_l)
    v.append(6)
    lst.append(6)
    assert list(it_v) == list(it_l) == []  # an ended iterator stays ended


def test_appending_while_iterating_follows_the_list():
    v, lst = VI([1, 2, 3]), [1, 2, 3]
    for container in (v, lst):
        for x in container:
            if len(container) < 10:
                container.append(x * 2)
    assert list(v) == lst


def test_an_iterator_keeps_its_vector_alive():
    it = iter(VQ([2**64 - 1, 0]))
    gc.collect()
    VQ(range(100))  # reuse of freed memory would show here
    assert list(it) == [2**64 - 1, 0]


# --- Slices -------------------------------------------------------------------

STEPS = [None, 1, 2, 3, -1, -2, -3, 9, -9]
BOUNDS = [(None, None), (1, None), (None, -1), (-3, 50), (50, -50), (4, 1), (-100, 100)]


@pytest.mark.parametrize("length", [0, 1, 6, 9])
@pytest.mark.parametrize("step", STEPS)
@pytest.mark.parametrize("start, stop", BOUNDS)
def test_slices_get_delete_and_assign_as_on_a_list(length, start, stop, step):
    s = slice(start, stop, step)
    items = list(range(length))
    assert list(VI(items)[s]) == items[s]

    v, lst = VI(items), list(items)
    del v[s]
    del lst[s]
    assert list(v) == lst

    new = [100 + i for i in range(len(items[s]))]
    v, lst = VI(items), list(items)
    v[s] = VI(new)
    lst[s] = new
    assert list(v) == lst


@pytest.mark.parametrize(
    "operation, expected",
    [
        (lambda v: v.__setitem__(slice(None, None, -1), v), [5, 4, 3, 2, 1, 0]),
        (lambda v: v.__setitem__(slice(1, None), v[:-1]), [0, 0, 1, 2, 3, 4]),
        (lambda v: v.extend(v), [0, 1, 2, 3, 4, 5] * 2),
        (lambda v: v.extend(iter(v)), [0, 1, 2, 3, 4, 5] * 2),
    ],
    ids=["reverse into itself", "shift into itself", "extend by itself", "extend by its iterator"],
)
def test_a_vector_used_as_its_own_source_reads_a_copy(operation, expected):
    v = VI(range(6))
    operation(v)
    assert list(v) == expected


class ClearingIndex:
    """An index whose __index__ empties the vector first."""

    def __init__(self, target, value):
        self.target, self.value = target, value

    def __index__(self):
        self.target.clear()
        return self.value


@pytest.mark.parametrize(
    "operation",
    [
        lambda v, e: v.__getitem__(slice(e, 50)),
        lambda v, e: v.__delitem__(slice(e, 50)),
        lambda v, e: v.__delitem__(slice(None, None, e)),
        lambda v, e: v.__setitem__(slice(e, 50), type(v)()),
    ],
    ids=["get", "delete", "delete with step", "assign"],
)
def test_slice_bounds_are_taken_after_index_calls(operation):
    for container in (VI(range(6)), list(range(6))):
        result = operation(container, ClearingIndex(container, 1))
        assert list(container) == []
        assert result is None or list(result) == []


def test_size_changing_slice_assignment_keeps_its_error():
    v = VI([1, 2, 3])
    with pytest.raises(RuntimeError, match="different sizes"):
        v[0:2] = VI([1])
    with pytest.raises(ValueError, match="step cannot be zero"):
        v[::0]
    assert list(v) == [1, 2, 3]


# --- The buffer constructor ---------------------------------------------------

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
    source = layout(np.arange(12, dtype=DTYPES[cls]) * 3)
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


@pytest.mark.parametrize(
    "cls, source, given",
    [
        (VD, np.arange(3, dtype=np.float32), '"f" with item size 4'),
        (VD, np.arange(3, dtype=">f8"), '">d" with item size 8'),
        (VD, np.arange(3, dtype=np.int64), '"l" with item size 8'),
        (VI, np.arange(3, dtype=np.int64), '"l" with item size 8'),
        (VI, np.arange(3, dtype=np.uint32), '"I" with item size 4'),
        (VQ, np.arange(3, dtype=np.int64), '"l" with item size 8'),
        (VQ, np.arange(3, dtype=np.float64), '"d" with item size 8'),
        (VI, b"\x01\x02\x03\x04", '"B" with item size 1'),
        (VD, np.zeros(2, dtype=[("x", "f8")]), '"T{'),
    ],
    ids=["float32", "big-endian float64", "int64 for double", "int64", "uint32",
         "int64 for uint64", "float64 for uint64", "bytes", "structured"],
)
def test_buffer_of_another_format_names_both_formats(cls, source, given):
    expected = memoryview(cls()).format
    with pytest.raises(TypeError, match=f'format "{expected}".*got format {given}'):
        cls(source)


def test_buffer_with_more_than_one_dimension_is_refused():
    with pytest.raises(TypeError, match="Only valid 1D buffers"):
        VD(np.zeros((2, 2)))
    with pytest.raises(TypeError, match="Only valid 1D buffers"):
        VD(memoryview(struct.pack("d", 1.0)).cast("d", shape=[]))


# --- Subverted instances ------------------------------------------------------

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


UNINITIALISED_USES = [
    "repr(v)", "len(v)", "bool(v)", "v.append(1)", "v.extend([1])", "v.extend(VD([1.0]))",
    "v.pop()", "v.clear()", "v[0]", "v[0] = 1", "v[:]", "del v[:]", "list(v)", "iter(v)",
    "1 in v", "v.count(1)", "v == VD()", "memoryview(v)",
    "VD(v)", "t.multiply_by_scalar_double(v, 2.0)", "pickle.dumps(v)", "copy.copy(v)",
    "VD().extend(v)", "VD([1.0])[0:1] = v",
]


@pytest.mark.parametrize("use", UNINITIALISED_USES)
def test_an_instance_without_init_refuses_every_use_with_type_error(use):
    out = run_isolated(
        f"""
        import copy, pickle
        v = VD.__new__(VD)
        try:
            {use}
        except TypeError as e:
            print("TypeError", "not initialised" in str(e))
        """
    )
    assert out == "TypeError True\n"


def test_a_subclass_that_skips_init_is_refused_at_creation():
    class Lazy(VD):
        def __init__(self):
            pass

    with pytest.raises(TypeError, match="__init__"):
        Lazy()


def test_iterator_made_by_new_alone_is_refused():
    out = run_isolated(
        """
        kind = type(iter(VD()))
        it = kind.__new__(kind)
        try:
            next(it)
        except TypeError:
            print("TypeError")
        """
    )
    assert out == "TypeError\n"


# The faults as users first met them, each in its own interpreter.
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
def test_reported_faults_are_mended(code, expected):
    assert run_isolated(code) == expected + "\n"


# --- Pickling and copying -----------------------------------------------------

NAN_WITH_PAYLOAD = struct.unpack("<d", struct.pack("<Q", 0x7FF8_0000_0000_1234))[0]
VALUES = {
    VD: [0.0, -0.0, float("inf"), -float("inf"), NAN_WITH_PAYLOAD, 5e-324, 1.7976931348623157e308],
    VI: [0, -1, 2**31 - 1, -(2**31)],
    VQ: [0, 1, 2**63, 2**64 - 1],
}
COPIERS = [("pickle protocol %d" % p, lambda v, p=p: pickle.loads(pickle.dumps(v, p)))
           for p in range(2, pickle.HIGHEST_PROTOCOL + 1)]
COPIERS += [("copy", copy.copy), ("deepcopy", copy.deepcopy)]


@class_ids
@pytest.mark.parametrize("contents", ["empty", "extremes"])
@pytest.mark.parametrize("copier", [c[1] for c in COPIERS], ids=[c[0] for c in COPIERS])
def test_pickle_and_copy_round_trip_bit_for_bit(cls, contents, copier):
    v = cls(VALUES[cls] if contents == "extremes" else [])
    result = copier(v)
    assert type(result) is cls and result is not v
    assert bytes(memoryview(result)) == bytes(memoryview(v))


def test_pickle_is_the_raw_bytes_and_a_small_constant():
    assert len(pickle.dumps(VD(range(10_000)), 4)) < 8 * 10_000 + 120
    assert len(pickle.dumps(VI(range(10_000)), 4)) < 4 * 10_000 + 120


def test_a_copy_is_independent_of_the_original():
    v = VI([1, 2])
    w = copy.deepcopy(v)
    w.append(3)
    v[0] = 9
    assert list(v) == [9, 2] and list(w) == [1, 2, 3]


@pytest.mark.parametrize(
    "cls, state, expected",
    [
        (VD, (">d", struct.pack(">2d", 1.5, -0.0)), [1.5, -0.0]),
        (VI, (">i", struct.pack(">2i", -2, 2**31 - 1)), [-2, 2**31 - 1]),
        (VQ, (">Q", struct.pack(">2Q", 1, 2**64 - 2)), [1, 2**64 - 2]),
        (VQ, ("<Q", struct.pack("<Q", 258)), [258]),
    ],
    ids=["double", "int", "uint64", "little-endian"],
)
def test_state_written_in_either_byte_order_reads_back(cls, state, expected):
    v = cls.__new__(cls)
    v.__setstate__(state)
    assert list(v) == expected


@pytest.mark.parametrize(
    "cls, state, error",
    [
        (VD, None, TypeError),
        (VD, (), TypeError),
        (VD, ("<d",), TypeError),
        (VD, ("<d", b"", 1), TypeError),
        (VD, ("<d", "text"), TypeError),
        (VD, ("<d", bytearray(8)), TypeError),
        (VD, (b"<d", b""), TypeError),
        (VD, ["<d", b""], TypeError),
        (VD, ("<i", b""), ValueError),
        (VI, ("<d", b"\0" * 8), ValueError),
        (VD, ("d", b""), ValueError),
        (VD, ("=d", b""), ValueError),
        (VD, ("<d", b"\0" * 7), ValueError),
        (VQ, ("<Q", b"\0" * 12), ValueError),
    ],
)
def test_corrupted_or_foreign_state_is_refused(cls, state, error):
    v = cls.__new__(cls)
    with pytest.raises(error, match="pickled"):
        v.__setstate__(state)
    with pytest.raises(TypeError, match="not initialised"):
        len(v)


def scale_by_three(vec):
    return t.multiply_by_scalar_int(vec, 3)


def test_vectors_cross_process_boundaries():
    from concurrent.futures import ProcessPoolExecutor

    vectors = [VI(range(n)) for n in (0, 1, 1000)]
    with ProcessPoolExecutor(max_workers=2) as pool:
        results = list(pool.map(scale_by_three, vectors))
    assert [list(r) for r in results] == [[3 * x for x in v] for v in vectors]
