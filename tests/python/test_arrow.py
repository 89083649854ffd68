"""The Arrow PyCapsule interface. Out: pyarrow, polars and DuckDB read a vector's
items in place through __arrow_c_array__ and __arrow_c_stream__, the vector
keeps its size while a consumer holds them and is free once it releases them,
from any thread, after the vector's last reference is gone, or when a capsule
is collected unread. In: Arrow arrays and streams (pyarrow arrays and chunked
arrays, polars Series) become items as a buffer of the same numbers does, a null
refused where it is."""

import ctypes
import gc
import threading
import weakref

import numpy as np
import pytest

from helpers import class_ids
from vector_kinds import VD, VI, VQ

pa = pytest.importorskip("pyarrow")
pytestmark = pytest.mark.memory_safety

ARROW_TYPES = {VD: pa.float64(), VI: pa.int32(), VQ: pa.uint64()}
ITEMS = list(range(1, 1001))


def items_address(v):
    view = np.asarray(v)
    return view.ctypes.data


class ArrowArray(ctypes.Structure):
    _fields_ = [("length", ctypes.c_int64), ("null_count", ctypes.c_int64), ("offset", ctypes.c_int64),
                ("n_buffers", ctypes.c_int64), ("n_children", ctypes.c_int64), ("buffers", ctypes.c_void_p),
                ("children", ctypes.c_void_p), ("dictionary", ctypes.c_void_p), ("release", ctypes.c_void_p),
                ("private_data", ctypes.c_void_p)]


def moved_out(capsule):
    """The ArrowArray of an "arrow_array" capsule, moved out as a consumer takes it
    (the capsule's own struct marked released)."""
    get = ctypes.pythonapi.PyCapsule_GetPointer
    get.restype, get.argtypes = ctypes.c_void_p, [ctypes.py_object, ctypes.c_char_p]
    inside = ArrowArray.from_address(get(capsule, b"arrow_array"))
    moved = ArrowArray()
    ctypes.memmove(ctypes.addressof(moved), ctypes.addressof(inside), ctypes.sizeof(ArrowArray))
    inside.release = None
    return moved


def release_detached(array):
    """Calls the array's release callback from a new thread through ctypes, which
    lets the interpreter go for the call: the callback runs detached."""
    release = ctypes.CFUNCTYPE(None, ctypes.c_void_p)(array.release)
    thread = threading.Thread(target=release, args=(ctypes.addressof(array),))
    thread.start()
    thread.join()
    return release


@class_ids
def test_pyarrow_reads_the_items_in_place_and_the_vector_keeps_its_size_meanwhile(cls):
    v = cls(ITEMS)
    array = pa.array(v)
    assert array.type == ARROW_TYPES[cls] and array.to_pylist() == ITEMS and array.null_count == 0
    assert array.buffers()[1].address == items_address(v)
    v[0] = 7
    assert array[0].as_py() == 7
    with pytest.raises(BufferError):
        v.append(1)
    del array
    gc.collect()
    v.append(1)
    assert len(v) == len(ITEMS) + 1


@class_ids
@pytest.mark.parametrize("read", [lambda v: pa.chunked_array(v).chunk(0), lambda v: pa.array(v)],
                         ids=["stream", "array"])
def test_each_export_is_whole_and_empty_vectors_export_too(cls, read):
    for items in ([], ITEMS):
        v = cls(items)
        first, second = read(v), read(v)
        assert first.to_pylist() == second.to_pylist() == items and first.type == ARROW_TYPES[cls]


def test_one_stream_gives_its_array_once():
    v = VI(ITEMS)
    stream = v.__arrow_c_stream__()
    chunked = pa.ChunkedArray._import_from_c_capsule(stream)
    assert chunked.num_chunks == 1 and chunked.chunk(0).buffers()[1].address == items_address(v)
    with pytest.raises(BufferError):
        v.pop()
    del chunked, stream
    gc.collect()
    v.pop()


@class_ids
def test_the_release_runs_detached_on_another_thread_once(cls):
    v = cls(ITEMS)
    schema, capsule = v.__arrow_c_array__()
    array = moved_out(capsule)
    del capsule
    with pytest.raises(BufferError):
        v.append(1)
    release = release_detached(array)
    assert array.release is None
    v.append(1)
    release(ctypes.addressof(array))  # a second call does nothing
    with memoryview(v):
        with pytest.raises(BufferError):
            v.append(1)  # the export count was lowered once


def test_an_array_keeps_the_vector_after_its_last_reference_and_lets_it_go_when_released():
    v = VD(ITEMS)
    alive = weakref.ref(v)
    array = moved_out(v.__arrow_c_array__()[1])
    del v
    gc.collect()
    assert alive() is not None
    release_detached(array)
    gc.collect()
    assert alive() is None


@pytest.mark.parametrize("export", [lambda v: v.__arrow_c_array__(), lambda v: v.__arrow_c_stream__(),
                                    lambda v: v.__arrow_c_schema__()], ids=["array", "stream", "schema"])
def test_a_capsule_collected_unread_frees_the_vector(export):
    v = VI(ITEMS)
    capsules = export(v)
    alive = weakref.ref(v)
    del v, capsules
    gc.collect()
    assert alive() is None


def test_a_requested_schema_of_other_items_is_refused_and_its_own_is_taken():
    v = VI([1, 2])
    with pytest.raises(TypeError, match=r'^VectorInt gives its items to Arrow as they are, format "i" \(int32\), '
                                        r'not "l" \(int64\)'):
        pa.array(v, type=pa.int64())
    assert pa.array(v, type=pa.int32()).to_pylist() == [1, 2]
    with pytest.raises(TypeError, match="requested_schema must be a PyCapsule"):
        v.__arrow_c_array__(requested_schema=3)
    v.append(3)  # nothing held


@class_ids
@pytest.mark.parametrize("make", [
    lambda items, t: pa.array(items, t),
    lambda items, t: pa.chunked_array([items[:1], items[1:]], t),
    lambda items, t: pa.array([0] + items, t).slice(1),
], ids=["array", "chunked", "sliced"])
def test_arrow_arrays_and_streams_become_items(cls, make):
    source = make([5, 6, 7], ARROW_TYPES[cls])
    assert list(cls(source)) == [5, 6, 7]
    v = cls([1])
    v.extend(source)
    v += source
    v[0:1] = source
    assert list(v) == [5, 6, 7] * 3


@pytest.mark.parametrize("source, cls, items", [
    (lambda: pa.array([1, 2], pa.int64()), VI, [1, 2]),
    (lambda: pa.array([1.5, 2.5], pa.float32()), VD, [1.5, 2.5]),
    (lambda: pa.array([1, 2], pa.uint8()), VQ, [1, 2]),
    (lambda: pa.array([True, False, True]), VI, [1, 0, 1]),
    (lambda: pa.array([], pa.int16()), VD, []),
], ids=["int64 into int32", "float32 into double", "uint8 into uint64", "bool", "empty"])
def test_arrow_numbers_convert_as_a_buffer_of_them_does(source, cls, items):
    assert list(cls(source())) == items


@pytest.mark.parametrize("source, cls, message", [
    (lambda: pa.array([1, None, 3], pa.int32()), VI, "^VectorInt item 1 is null"),
    (lambda: pa.chunked_array([[1.5], [2.5, None]]), VD, "^VectorDouble item 2 is null"),
    (lambda: pa.array([1, 2**40]), VI, "^VectorInt item 1 is 1099511627776, outside the range"),
    (lambda: pa.chunked_array([[1], [2, -1]]), VQ, "^VectorULongInt item 2 is -1, outside the range"),
    (lambda: pa.array([0.5]), VI, "^VectorInt item 0 of type float does not convert"),
    (lambda: pa.array(["a"]), VD, '^VectorDouble needs an Arrow array of integer or floating-point numbers, '
                                  'got Arrow format "u"'),
    (lambda: pa.array([1.5]).dictionary_encode(), VD, "dictionary-encoded"),
], ids=["null", "null in a later chunk", "out of range", "out of range in a later chunk", "float for int",
        "strings", "dictionary"])
def test_arrow_items_that_do_not_convert_leave_the_vector_as_it_was(source, cls, message):
    v = cls([9])
    with pytest.raises(TypeError, match=message):
        v.extend(source())
    assert list(v) == [9]


@pytest.fixture
def pl():
    return pytest.importorskip("polars")


@class_ids
def test_polars_series_come_in_and_vectors_go_out(pl, cls):
    assert list(cls(pl.Series([1, 2, 3]))) == [1, 2, 3]
    with pytest.raises(TypeError, match="item 1 is null"):
        cls(pl.Series([1, None]))
    v = cls(ITEMS)
    assert pl.Series(pa.array(v)).to_list() == ITEMS


def test_duckdb_queries_a_vector_by_its_name():
    # (DuckDB before 2.0 reads only streams of record batches, a table's)
    duckdb = pytest.importorskip("duckdb", minversion="2.0")
    v = VD([1.5, 2.5, 3.0])
    assert duckdb.sql("select sum(value) from v").fetchall() == [(7.0,)]
    v.append(4.0)  # the scan has released its export


class Exporter:
    """An Arrow producer of Python code: what __arrow_c_array__ gives or raises,
    and an array besides."""

    def __init__(self, gives=None, raises=None):
        self.gives, self.raises = gives, raises

    def __arrow_c_array__(self, requested_schema=None):
        if self.raises is not None:
            raise self.raises
        return self.gives()

    def __array__(self):
        return np.array([1.0, 2.0])


@pytest.mark.parametrize("gives, message", [
    (lambda: 3, r"gave no \(schema, array\) pair"),
    (lambda: (1, 2), 'gave no PyCapsule "arrow_schema"'),
    (lambda: pa.array([1.5]).__arrow_c_array__()[::-1], 'gave no PyCapsule "arrow_schema"'),
    (lambda: (pa.array([1.5]).__arrow_c_array__()[0], pa.float64().__arrow_c_schema__()),
     'gave no PyCapsule "arrow_array"'),
], ids=["no pair", "no capsules", "swapped", "schema for array"])
def test_a_producer_that_gives_no_arrow_capsules_is_refused(gives, message):
    v = VD([9.0])
    with pytest.raises(TypeError, match=message):
        v.extend(Exporter(gives))
    assert list(v) == [9.0]


def test_an_export_that_needs_a_missing_library_is_read_through_the_array_and_other_errors_pass():
    assert list(VD(Exporter(raises=ImportError("pyarrow is not installed")))) == [1.0, 2.0]
    with pytest.raises(ZeroDivisionError):
        VD(Exporter(raises=ZeroDivisionError()))
