"""Arrow data from any producer: every number of its structs is checked before a
buffer is read. Structs made by hand (arrow_producer.py) with numbers that no
valid array has are refused with one line naming the number, the vector
unchanged and every struct released once; valid ones with offsets, nulls and
chunks come in."""

import array
import ctypes
import errno
import math

import pytest

from arrow_producer import ArrayProducer, Chunk, StreamProducer
from vector_kinds import VD, VI, VQ

pytestmark = pytest.mark.memory_safety

BIG = 2**63 - 1
BUFFERS = "an array of numbers has 2 buffers \\(validity and data\\), this one has"
NUMBERS = "an array of numbers has no"

# (case, the chunk, the error, its message)
REFUSED = [
    ("offset + length beyond int64", Chunk(2, offset=BIG, null_count=-1, items=[1.0], validity=[255]),
     ValueError, "offset 9223372036854775807 \\+ length 2 is beyond 2\\*\\*63 - 1"),
    ("offset in bytes beyond any address", Chunk(1, offset=2**61, items=[1.0]),
     ValueError, "offset 2305843009213693952 \\+ length 1 items of 8 bytes reach beyond any address"),
    ("negative length", Chunk(-1, items=[1.0]), ValueError, "length -1 is negative"),
    ("negative offset", Chunk(1, offset=-1, items=[1.0]), ValueError, "offset -1 is negative"),
    ("null count without a bitmap", Chunk(1, null_count=1, items=[1.0]),
     ValueError, "null count 1 without a validity bitmap"),
    ("null count beyond the length", Chunk(1, null_count=2, items=[1.0], validity=[0]),
     ValueError, "null count 2 of an array of length 1"),
    ("null count below -1", Chunk(1, null_count=-2, items=[1.0]), ValueError, "null count -2 of an array"),
    ("no buffers", Chunk(1, n_buffers=0, items=[1.0]), ValueError, f"{BUFFERS} 0"),
    ("one buffer", Chunk(1, n_buffers=1, items=[1.0]), ValueError, f"{BUFFERS} 1"),
    ("three buffers", Chunk(1, n_buffers=3, items=[1.0]), ValueError, f"{BUFFERS} 3"),
    ("a child", Chunk(1, n_children=1, items=[1.0]), ValueError, f"{NUMBERS} children, this one has 1"),
    ("a dictionary", Chunk(1, items=[1.0], dictionary=True), ValueError, f"{NUMBERS} dictionary, this one has one"),
]


@pytest.mark.parametrize("chunk, error, message", [r[1:] for r in REFUSED], ids=[r[0] for r in REFUSED])
@pytest.mark.parametrize("producer", [ArrayProducer, StreamProducer], ids=["array", "stream"])
def test_an_array_whose_numbers_do_not_hold_is_refused_before_it_is_read(producer, chunk, error, message):
    source, v = producer(chunk), VD([9.0])
    with pytest.raises(error, match=f"^invalid Arrow array: {message}") as raised:
        v.extend(source)
    assert "\n" not in str(raised.value)
    assert list(v) == [9.0]
    assert source.released == source.made


def test_a_stream_whose_lengths_add_up_beyond_memory_is_a_memory_error():
    # Each chunk fits an address on its own; the wrapped sum would be 2 items.
    source, v = StreamProducer(*[Chunk(2**59)] * 4, Chunk(2)), VD([9.0])
    with pytest.raises(MemoryError, match="^cannot make a VectorDouble of 1729382256910270464 \\+ "
                                          "576460752303423488 items of 8 bytes: more than memory allows$"):
        v.extend(source)
    assert list(v) == [9.0] and source.released == source.made


@pytest.mark.parametrize("producer", [ArrayProducer, StreamProducer], ids=["array", "stream"])
def test_valid_hand_made_arrays_come_in_from_their_offset(producer):
    # bits 1 to 3 of 0b00001110 are set: items 1 to 3, an unknown null count
    source = producer(Chunk(3, offset=1, null_count=-1, items=[0.0, 1.5, -0.0, math.inf], validity=[0b00001110]))
    v = VD(source)
    assert list(v) == [1.5, -0.0, math.inf] and math.copysign(1.0, v[1]) == -1.0
    assert source.released == source.made


def test_a_null_of_a_hand_made_stream_is_named_at_its_position():
    source = StreamProducer(Chunk(2, items=[1.0, 2.0]), Chunk(2, null_count=-1, items=[3.0, 4.0], validity=[0b01]))
    with pytest.raises(TypeError, match="^VectorDouble item 3 is null"):
        VD(source)
    assert source.released == source.made


# nanoarrow (Apache Arrow's small C library for this interface) as an independent
# producer and consumer: valid arrays with offsets, nulls and chunks; invalid ones
# built with its validation turned off; the vectors' exports read back with its
# full validation.
@pytest.fixture
def na():
    return pytest.importorskip("nanoarrow", reason="nanoarrow is not installed (the free-threaded session leaves "
                                                   "it out: its modules would turn the GIL back on)")


def float64_buffer(na, items):
    return na.c_buffer(array.array("d", items))


def chunked(na, chunks, kind):
    from nanoarrow.c_array_stream import CArrayStream

    return CArrayStream.from_c_arrays([na.c_array(chunk, kind) for chunk in chunks], na.c_schema(kind))


def chunks_of(na, v):
    """The chunks of a vector's stream, as nanoarrow reads them."""
    return list(na.c_array_stream(v))


@pytest.mark.parametrize("make, cls, items", [
    (lambda na: na.c_array([1.0, 2.0, 3.0, 4.0], na.float64())[1:3], VD, [2.0, 3.0]),
    (lambda na: na.c_array_from_buffers(na.float64(), 2, [na.c_buffer(b"\x06"), float64_buffer(na, [0, 1, 2])],
                                        null_count=-1, offset=1, validation_level="full"), VD, [1.0, 2.0]),
    (lambda na: na.c_array([1, 2, 2**31 - 1], na.int64()), VI, [1, 2, 2**31 - 1]),
    (lambda na: chunked(na, [[1, 2], [], [3]], na.uint8()), VQ, [1, 2, 3]),
], ids=["slice", "offset and bitmap", "int64 into VectorInt", "stream of uint8"])
def test_nanoarrow_arrays_and_streams_come_in(na, make, cls, items):
    assert list(cls(make(na))) == items


@pytest.mark.parametrize("make, error, message", [
    (lambda na: na.c_array([1, None, 3], na.int64()), TypeError, "VectorInt item 1 is null"),
    (lambda na: chunked(na, [[1], [2, 2**40]], na.int64()), TypeError, "VectorInt item 2 is 1099511627776, outside"),
    (lambda na: na.c_array_from_buffers(na.int32(), 2, [None, na.c_buffer(array.array("i", [1]))], null_count=0,
                                        offset=2**62, validation_level="none"),
     ValueError, "invalid Arrow array: offset 4611686018427387904 \\+ length 2 items of 4 bytes reach beyond"),
    (lambda na: na.c_array_from_buffers(na.int32(), 1, [None, na.c_buffer(array.array("i", [1]))], null_count=1,
                                        validation_level="none"),
     ValueError, "invalid Arrow array: null count 1 without a validity bitmap"),
], ids=["null", "out of range in a later chunk", "offset beyond any address", "null count without a bitmap"])
def test_nanoarrow_arrays_that_do_not_convert_or_do_not_hold_are_refused(na, make, error, message):
    v = VI([9])
    with pytest.raises(error, match=f"^{message}"):
        v.extend(make(na))
    assert list(v) == [9]


@pytest.mark.parametrize("length", [0, 1, 100_000])
@pytest.mark.parametrize("cls", [VD, VI, VQ], ids=lambda cls: cls.__name__)
def test_the_exports_pass_nanoarrows_full_validation(na, cls, length):
    v = cls(range(length))
    for exported in (na.c_array(v), *chunks_of(na, v)):
        view = exported.view()
        again = na.c_array_from_buffers(exported.schema, exported.length, list(view.buffers),
                                        null_count=exported.null_count, offset=exported.offset,
                                        validation_level="full")
        assert again.length == length and na.Array(again).to_pylist() == list(range(length))


def test_a_released_export_stream_answers_einval_to_every_call():
    from arrow_producer import GET_NEXT, GET_SCHEMA, LAST_ERROR, RELEASE, ArrowArray, ArrowArrayStream, ArrowSchema

    capsule = VD([1.0]).__arrow_c_stream__()
    pointer = ctypes.pythonapi.PyCapsule_GetPointer
    pointer.restype, pointer.argtypes = ctypes.c_void_p, [ctypes.py_object, ctypes.c_char_p]
    stream = ArrowArrayStream.from_address(pointer(capsule, b"arrow_array_stream"))
    get_schema, get_next = GET_SCHEMA(stream.get_schema), GET_NEXT(stream.get_next)
    last_error = LAST_ERROR(stream.get_last_error)
    RELEASE(stream.release)(ctypes.addressof(stream))
    assert stream.release is None
    address = ctypes.addressof(stream)
    assert get_schema(address, ctypes.pointer(ArrowSchema())) == errno.EINVAL
    assert get_next(address, ctypes.pointer(ArrowArray())) == errno.EINVAL
    assert last_error(address) == b"the stream is released"
