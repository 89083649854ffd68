"""The vector classes under use that could corrupt memory if they were not guarded:
resizing under a live buffer view, iterators over a changing vector, slices of
every step, strided and oddly formatted buffers, re-entrant construction,
subverted instances and iterators, and pickling."""

import copy
import ctypes
import gc
import operator
import pathlib
import pickle
import struct
import subprocess
import sys
import textwrap

import pytest

import tamrix_pybind as t

np = pytest.importorskip("numpy")

from vector_kinds import BY_CLASS, CLASSES, VD, VI, VQ

DTYPES = {cls: np.dtype(kind.dtype) for cls, kind in BY_CLASS.items()}
HERE = pathlib.Path(__file__).resolve().parent
class_ids = pytest.mark.parametrize("cls", CLASSES, ids=lambda c: c.__name__)


def run_isolated(code):
    """Runs `code` in a fresh interpreter, so that a crash fails one test rather
    than the whole run; returns what it printed."""
    prelude = (f"import sys\nsys.path.insert(0, {str(HERE)!r})\nimport numpy as np\nimport tamrix_pybind as t\n"
               "from vector_kinds import VD, VI, VQ\n")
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
    ("insert", lambda v: v.insert(0, 1)),
    ("pop", lambda v: v.pop()),
    ("pop index", lambda v: v.pop(0)),
    ("remove", lambda v: v.remove(2)),
    ("clear", lambda v: v.clear()),
    ("del index", lambda v: v.__delitem__(-1)),
    ("del slice", lambda v: v.__delitem__(slice(0, 2))),
    ("del stepped slice", lambda v: v.__delitem__(slice(None, None, -2))),
]

VIEWS = [
    ("memoryview", memoryview),
    ("numpy asarray", np.asarray),
    ("numpy frombuffer", lambda v: np.frombuffer(v, dtype=DTYPES[type(v)])),
]


@class_ids
@pytest.mark.parametrize("make_view", [v[1] for v in VIEWS], ids=[v[0] for v in VIEWS])
@pytest.mark.parametrize("resize", [r[1] for r in RESIZERS], ids=[r[0] for r in RESIZERS])
def test_resizing_while_a_view_is_alive_raises_buffer_error(cls, make_view, resize):
    v = cls([1, 2, 3])
    view = make_view(v)
    with pytest.raises(BufferError, match="while a buffer of it is exported"):
        resize(v)
    assert list(v) == [1, 2, 3]
    assert list(view) == [1, 2, 3]
    del view
    resize(v)  # released: the vector resizes again


# Calls that keep the size are allowed while a view is alive, as on array.array;
# the ones that fail raise their own error. (result or exception, contents after)
SIZE_KEEPING_CALLS = [
    ("extend nothing", lambda v: v.extend([]), None),
    ("extend by an empty vector", lambda v: v.extend(type(v)()), None),
    ("delete an empty slice", lambda v: v.__delitem__(slice(1, 1)), None),
    ("delete an empty stepped slice", lambda v: v.__delitem__(slice(5, 9, 2)), None),
    ("remove a missing item", lambda v: v.remove(7), ValueError),
    ("remove an item of another type", lambda v: v.remove("x"), ValueError),
    ("grow by slice", lambda v: v.__setitem__(slice(0, 1), type(v)([1, 2])), ValueError),
    ("shrink by slice", lambda v: v.__setitem__(slice(0, 2), type(v)([1])), ValueError),
    ("pop past the end", lambda v: v.pop(3), IndexError),
    ("insert past the end", lambda v: v.insert(4, 1), IndexError),
]


@class_ids
@pytest.mark.parametrize("exported", [False, True], ids=["no view", "viewed"])
@pytest.mark.parametrize("call, error", [c[1:] for c in SIZE_KEEPING_CALLS],
                         ids=[c[0] for c in SIZE_KEEPING_CALLS])
def test_calls_that_keep_the_size_answer_the_same_with_or_without_a_view(cls, exported, call, error):
    v = cls([1, 2, 3])
    view = memoryview(v) if exported else None
    if error is None:
        call(v)
    else:
        with pytest.raises(error):
            call(v)
    assert list(v) == [1, 2, 3]
    del view


def test_clearing_an_empty_vector_is_allowed_while_viewed():
    v = VI()
    with memoryview(v):
        v.clear()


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


def test_a_cycle_through_an_iterator_is_collected():
    import weakref

    class Sub(VD):
        pass

    s = Sub([1.0])
    s.it = iter(s)
    alive = weakref.ref(s)
    del s
    gc.collect()
    assert alive() is None


@pytest.mark.parametrize(
    "code",
    [
        "it = iter(VD([1.0, 2.0])); it.__class__ = type(iter(VI()))",
        "it = iter(VD([1.0])); it.__class__ = type(it).__base__",
        "it = iter(VD([1.0])); object.__setattr__(it, '__class__', type(iter(VQ())))",
        "class X(type(iter(VD()))): pass",
        "class X(VD): pass\nX.__bases__ = (VD, type(iter(VD())))",
        "class X(VD, type(iter(VD()))): pass",
        "kind = type(iter(VD())); kind.__new__(kind)",
        "kind = type(iter(VD())); kind()",
    ],
    ids=["to another iterator class", "to its base", "through object.__setattr__", "subclass",
         "as a base through __bases__", "beside a vector class", "__new__", "call"],
)
def test_iterator_classes_cannot_be_subverted(code):
    script = "try:\n" + textwrap.indent(code, "    ") + "\nexcept TypeError:\n    print('TypeError')\n"
    assert run_isolated(script) == "TypeError\n"


def test_iterator_classes_belong_to_the_module():
    for cls in CLASSES:
        kind = type(iter(cls()))
        assert (kind.__module__, kind.__name__) == ("tamrix_pybind", cls.__name__ + "Iterator")
        it = iter(cls([1]))
        assert iter(it) is it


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


def test_slice_assignment_keeps_the_size():
    v = VI([1, 2, 3])
    with pytest.raises(ValueError, match="attempt to assign VectorInt of size 1 to slice of size 2"):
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
    "v.extend([])", "v.extend(VD())",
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
        import sys
        if sys.version_info < (3, 12):
            print("[9.0, 9.0]\\nTypeError"); raise SystemExit
        class Source:
            def __buffer__(self, flags):
                v.__init__([9.0, 9.0])
                return memoryview(np.array([1.0]))
        """,
}


@pytest.mark.parametrize("source", REENTRANT_SOURCES.values(), ids=REENTRANT_SOURCES.keys())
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


# --- Pickling and copying -----------------------------------------------------

NAN_WITH_PAYLOAD = struct.unpack("<d", struct.pack("<Q", 0x7FF8_0000_0000_1234))[0]
VALUES = {
    VD: [0.0, -0.0, float("inf"), -float("inf"), NAN_WITH_PAYLOAD, 5e-324, 1.7976931348623157e308],
    VI: [0, -1, 2**31 - 1, -(2**31)],
    VQ: [0, 1, 2**63, 2**64 - 1],
}
COPIERS = [("pickle protocol %d" % p, lambda v, p=p: pickle.loads(pickle.dumps(v, p)))
           for p in range(0, pickle.HIGHEST_PROTOCOL + 1)]
COPIERS += [("copy", copy.copy), ("deepcopy", copy.deepcopy)]


@class_ids
@pytest.mark.parametrize("contents", ["empty", "extremes"])
@pytest.mark.parametrize("copier", [c[1] for c in COPIERS], ids=[c[0] for c in COPIERS])
def test_pickle_and_copy_round_trip_bit_for_bit(cls, contents, copier):
    v = cls(VALUES[cls] if contents == "extremes" else [])
    result = copier(v)
    assert type(result) is cls and result is not v
    assert bytes(memoryview(result)) == bytes(memoryview(v))


class Tagged(VD):
    """A subclass with attributes of its own (pickled by reference: module level)."""


@pytest.mark.parametrize("copier", [c[1] for c in COPIERS], ids=[c[0] for c in COPIERS])
def test_a_subclass_keeps_its_class_and_attributes(copier):
    v = Tagged([1.5, -2.0])
    v.label, v.weights = "x", [1, 2]
    result = copier(v)
    assert type(result) is Tagged and list(result) == [1.5, -2.0]
    assert (result.label, result.weights) == ("x", [1, 2])


STORED_PICKLES = sorted((HERE / "stored_pickles").glob("*.pickle"))


@pytest.mark.parametrize("path", STORED_PICKLES, ids=[p.stem for p in STORED_PICKLES])
def test_stored_pickles_of_every_protocol_still_load(path):
    cls = getattr(t, path.stem.split("-")[0])
    v = pickle.loads(path.read_bytes())
    assert type(v) is cls
    expected = [] if "empty" in path.stem else VALUES[cls]
    assert bytes(memoryview(v)) == bytes(memoryview(cls(expected)))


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
        (VD, ("<d", b"", {"x": 1}), TypeError),
        (VD, ("<d", b"", {}, None), TypeError),
        (VD, ("<d", "text"), TypeError),
        (VD, ("<d", memoryview(b"\0" * 16)[::2]), TypeError),
        (VD, ("<d", 8), TypeError),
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


# --- Answers as a list gives them -------------------------------------------------

class IndexOf:
    def __init__(self, value):
        self.value = value

    def __index__(self):
        return self.value


# Membership, count and remove with items of any type: (class, items, probe).
PROBES = [
    (VD, [1.0, 2.0], "a"),
    (VD, [1.0, 2.0], None),
    (VD, [1.0, 2.0], 1),
    (VD, [1.0, 2.0], True),
    (VD, [2.0**53], 2**53 + 1),
    (VD, [1.0], 10**400),
    (VD, [float("inf")], float("inf")),
    (VI, [1, 2], 1.5),
    (VI, [1, 2], 1.0),
    (VI, [1, 2], 2**40),
    (VI, [1, 2], IndexOf(2)),
    (VI, [1, 2], np.int64(2)),
    (VD, [0.5], np.float32(0.5)),
    (VI, [-(2**31)], -(2.0**31)),
    (VI, [1], float("nan")),
    (VQ, [1, 2], -1),
    (VQ, [1, 2**64 - 1], 2**64 - 1),
    (VQ, [0], 2.0**64),
    (VQ, [1], b"\x01"),
]


@pytest.mark.parametrize("cls, items, probe", PROBES,
                         ids=[f"{c.__name__}-{type(p).__name__}-{i}" for i, (c, _, p) in enumerate(PROBES)])
def test_membership_count_and_remove_answer_as_a_list(cls, items, probe):
    v, lst = cls(items), list(items)
    assert (probe in v) == (probe in lst)
    assert v.count(probe) == lst.count(probe)
    if probe in lst:
        v.remove(probe)
        lst.remove(probe)
        assert list(v) == lst
    else:
        with pytest.raises(ValueError, match=rf"{cls.__name__}\.remove\(x\): x not in vector"):
            v.remove(probe)
        assert list(v) == items


# Every IndexError and ValueError says what went wrong.
MESSAGES = [
    ("pop from empty", lambda: VD().pop(), IndexError, "pop from empty VectorDouble"),
    ("pop index from empty", lambda: VD().pop(0), IndexError, "pop from empty VectorDouble"),
    ("pop index", lambda: VI([1]).pop(5), IndexError, "VectorInt pop index out of range"),
    ("index", lambda: VD([1.0])[99], IndexError, "VectorDouble index out of range"),
    ("negative index", lambda: VQ([1])[-2], IndexError, "VectorULongInt index out of range"),
    ("assignment", lambda: VI([1]).__setitem__(1, 0), IndexError, "VectorInt assignment index out of range"),
    ("deletion", lambda: VI([1]).__delitem__(-2), IndexError, "VectorInt assignment index out of range"),
    ("insert", lambda: VI([1]).insert(3, 0), IndexError, "VectorInt insert index out of range"),
    ("remove", lambda: VD([1.0]).remove(2.0), ValueError, r"VectorDouble\.remove\(x\): x not in vector"),
    ("slice size", lambda: VD([1.0, 2.0]).__setitem__(slice(None, None, 2), VD([1.0, 2.0])), ValueError,
     "attempt to assign VectorDouble of size 2 to slice of size 1"),
]


@pytest.mark.parametrize("call, error, message", [m[1:] for m in MESSAGES], ids=[m[0] for m in MESSAGES])
def test_errors_say_what_went_wrong(call, error, message):
    with pytest.raises(error, match=f"^{message}"):
        call()


HUGE = [2**63, -(2**63) - 1, 10**30, IndexOf(2**70), IndexOf(-(2**70))]


@pytest.mark.parametrize("index", HUGE, ids=["2**63", "-2**63-1", "10**30", "__index__ 2**70", "__index__ -2**70"])
@pytest.mark.parametrize(
    "call",
    [lambda v, i: v[i], lambda v, i: v.__getitem__(i), lambda v, i: v.__setitem__(i, 1),
     lambda v, i: v.__delitem__(i), lambda v, i: v.pop(i), lambda v, i: v.insert(i, 1)],
    ids=["v[i]", "__getitem__", "__setitem__", "__delitem__", "pop", "insert"],
)
def test_an_integer_index_of_any_size_is_an_index_error(call, index):
    v = VI([1, 2])
    with pytest.raises(IndexError, match="out of range"):
        call(v, index)
    assert list(v) == [1, 2]


@pytest.mark.parametrize(
    "cls, items, position, type_name",
    [(VI, [1, 2, "x"], 2, "str"), (VI, [2**40], 0, "int"), (VI, [1.5], 0, "float"),
     (VQ, [3, -1], 1, "int"), (VD, [1.0, None], 1, "NoneType"), (VD, "ab", 0, "str")],
)
@pytest.mark.parametrize("how", ["constructor", "extend"])
def test_an_item_that_does_not_convert_is_a_type_error_naming_it(cls, items, position, type_name, how):
    v = cls([7])
    with pytest.raises(TypeError, match=f"^{cls.__name__} item {position} of type {type_name} does not convert"):
        cls(items) if how == "constructor" else v.extend(items)
    assert list(v) == [7]


class OnceIterable:
    """Iterable once; a second __iter__ is an error."""

    def __init__(self, items):
        self.items, self.calls = items, 0

    def __iter__(self):
        self.calls += 1
        if self.calls > 1:
            raise AssertionError("iterated twice")
        return iter(self.items)


class RaisingIterable:
    def __init__(self, error):
        self.error = error

    def __iter__(self):
        raise self.error


@class_ids
@pytest.mark.parametrize("how", ["constructor", "extend"])
def test_a_source_is_iterated_once_and_its_errors_pass_through(cls, how):
    source = OnceIterable([1, 2])
    v = cls(source) if how == "constructor" else cls()
    if how == "extend":
        v.extend(source)
    assert list(v) == [1, 2] and source.calls == 1
    for error in (KeyError("from __iter__"), KeyboardInterrupt(), TypeError("own message")):
        with pytest.raises(type(error)) as raised:
            cls(RaisingIterable(error)) if how == "constructor" else v.extend(RaisingIterable(error))
        assert raised.value is error
    assert list(v) == [1, 2]


def test_buffer_of_another_format_says_how_to_convert():
    with pytest.raises(TypeError, match=r"numpy\.asarray\(a, dtype=numpy\.int32\)"):
        VI(np.arange(3))
    assert list(VI(np.asarray(np.arange(3), dtype=np.int32))) == [0, 1, 2]
