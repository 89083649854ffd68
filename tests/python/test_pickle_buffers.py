"""Pickling with protocol 5's out-of-band buffers: a vector travels as its own memory,
without a copy at dump time, and loads with one copy into the new vector."""

import pickle
import struct
import sys

import pytest


from vector_kinds import BY_CLASS, VD, VI, VQ

pytestmark = pytest.mark.memory_safety
NAN_WITH_PAYLOAD = struct.unpack("<d", struct.pack("<Q", 0x7FF8_0000_0000_1234))[0]
CONTENTS = {
    VD: [0.0, -0.0, float("inf"), NAN_WITH_PAYLOAD, 5e-324, 1.7976931348623157e308],
    VI: [0, -1, 2**31 - 1, -(2**31)],
    VQ: [0, 1, 2**63, 2**64 - 1],
}

# (protocol, out of band): every protocol in band, protocol 5 also out of band.
WAYS = [(p, False) for p in range(pickle.HIGHEST_PROTOCOL + 1)]
WAYS += [(p, True) for p in range(5, pickle.HIGHEST_PROTOCOL + 1)]


def round_trip(v, protocol, out_of_band):
    if not out_of_band:
        return pickle.loads(pickle.dumps(v, protocol))
    buffers = []
    stream = pickle.dumps(v, protocol, buffer_callback=buffers.append)
    return pickle.loads(stream, buffers=buffers)


@pytest.mark.parametrize("cls", CONTENTS, ids=lambda c: c.__name__)
@pytest.mark.parametrize("contents", ["empty", "extremes", "many"])
@pytest.mark.parametrize("protocol, out_of_band", WAYS,
                         ids=[f"protocol {p}{' out of band' if o else ''}" for p, o in WAYS])
def test_round_trip_is_bit_for_bit(cls, contents, protocol, out_of_band):
    items = {"empty": [], "extremes": CONTENTS[cls], "many": list(range(10_000))}[contents]
    v = cls(items)
    result = round_trip(v, protocol, out_of_band)
    assert type(result) is cls and result is not v
    assert bytes(memoryview(result)) == bytes(memoryview(v))


@pytest.mark.parametrize("cls", CONTENTS, ids=lambda c: c.__name__)
def test_out_of_band_dump_hands_over_the_vectors_own_memory(cls):
    v = cls(range(1000))
    buffers = []
    stream = pickle.dumps(v, 5, buffer_callback=buffers.append)
    assert len(stream) < 200
    assert len(buffers) == 1
    raw = buffers[0].raw()
    assert raw.nbytes == len(v) * memoryview(v).itemsize
    raw.cast(BY_CLASS[cls].format)[7] = 42  # a write through the buffer shows in the vector
    assert v[7] == 42
    with pytest.raises(BufferError, match="while a buffer of it is exported"):
        v.append(1)
    loaded = pickle.loads(stream, buffers=buffers)
    assert loaded == v and loaded[7] == 42
    raw.release()
    buffers.clear()
    v.append(1)  # released: the vector resizes again
    assert len(v) == 1001 and len(loaded) == 1000  # the loaded vector owns a copy


def test_in_band_protocol_5_writes_the_items_once():
    v = VD(range(10_000))
    stream = pickle.dumps(v, 5)
    assert len(stream) < 8 * len(v) + 120
    assert pickle.loads(stream) == v


def empty_instance(cls):
    return cls.__new__(cls)


class ForeignOrder:
    """Pickles as a vector made on a machine of the other byte order would."""

    def __init__(self, cls, values):
        self.cls, self.values = cls, values

    def __reduce_ex__(self, protocol):
        foreign = ">" if sys.byteorder == "little" else "<"
        code = BY_CLASS[self.cls].format
        data = struct.pack(f"{foreign}{len(self.values)}{code}", *self.values)
        return empty_instance, (self.cls,), (foreign + code, pickle.PickleBuffer(bytearray(data)))


@pytest.mark.parametrize("cls", CONTENTS, ids=lambda c: c.__name__)
@pytest.mark.parametrize("out_of_band", [False, True], ids=["in band", "out of band"])
def test_a_buffer_of_the_other_byte_order_reads_the_same_values(cls, out_of_band):
    values = [v for v in CONTENTS[cls] if v == v]  # NaN aside: compared by value here
    result = round_trip(ForeignOrder(cls, values), 5, out_of_band)
    assert type(result) is cls and list(result) == values


@pytest.mark.parametrize(
    "data, error",
    [(pickle.PickleBuffer(b"\0" * 7), ValueError), (memoryview(b"\0" * 16)[::2], TypeError),
     ("text", TypeError)],
    ids=["partial item", "strided", "not a buffer"],
)
def test_a_bad_out_of_band_buffer_is_refused(data, error):
    v = VD.__new__(VD)
    with pytest.raises(error, match="pickled"):
        v.__setstate__(("<d", data))
    with pytest.raises(TypeError, match="not initialised"):
        len(v)
