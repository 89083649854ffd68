"""Pickling and copying: bit for bit on every protocol, subclasses, stored pickles,
both byte orders, refused states and process pools."""

import copy
import pickle
import struct
import sys

import pytest

import tamrix_pybind as t

np = pytest.importorskip("numpy")

from helpers import EXTREMES, HERE, class_ids
from vector_kinds import VD, VI, VQ

pytestmark = pytest.mark.memory_safety


COPIERS = [("pickle protocol %d" % p, lambda v, p=p: pickle.loads(pickle.dumps(v, p)))
           for p in range(0, pickle.HIGHEST_PROTOCOL + 1)]
COPIERS += [("copy", copy.copy), ("deepcopy", copy.deepcopy)]


@class_ids
@pytest.mark.parametrize("contents", ["empty", "extremes"])
@pytest.mark.parametrize("copier", [c[1] for c in COPIERS], ids=[c[0] for c in COPIERS])
def test_pickle_and_copy_round_trip_bit_for_bit(cls, contents, copier):
    v = cls(EXTREMES[cls] if contents == "extremes" else [])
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


class Slotted(VI):
    """A subclass with __slots__ (and so no __dict__ of its own beyond them)."""

    __slots__ = ("unit", "scale")


class OwnState(VQ):
    """A subclass that pickles a state of its own making."""

    def __getstate__(self):
        return {"note": self.note.upper()}

    def __setstate__(self, state):
        self.note = state["note"].lower() + " restored"


class SlottedList(list):
    __slots__ = ("unit", "scale")


@pytest.mark.parametrize("copier", [c[1] for c in COPIERS], ids=[c[0] for c in COPIERS])
def test_a_subclass_keeps_its_slots_as_a_list_subclass_does(copier):
    v, model = Slotted([3, -4]), SlottedList([3, -4])
    for obj in (v, model):
        obj.unit = "m"  # `scale` left empty
    result = copier(v)
    assert type(result) is Slotted and list(result) == [3, -4]
    assert result.unit == "m" and not hasattr(result, "scale")
    try:
        expected = copier(model)
    except TypeError:  # a list subclass with __slots__ does not pickle on protocols 0 and 1
        return
    assert expected.unit == "m" and not hasattr(expected, "scale")


@pytest.mark.parametrize("copier", [c[1] for c in COPIERS], ids=[c[0] for c in COPIERS])
def test_a_subclass_with_its_own_getstate_gets_it_back_in_its_setstate(copier):
    v = OwnState([2**64 - 1, 0])
    v.note = "kept"
    result = copier(v)
    assert type(result) is OwnState and list(result) == [2**64 - 1, 0]
    assert result.note == "kept restored"


def test_a_subclass_state_of_attributes_alone_is_refused_on_an_empty_instance():
    with pytest.raises(TypeError, match="expected a \\(format, bytes\\) tuple"):
        Tagged.__new__(Tagged).__setstate__({"label": "x"})


STORED_PICKLES = sorted((HERE / "stored_pickles").glob("*.pickle"))


@pytest.mark.parametrize("path", STORED_PICKLES, ids=[p.stem for p in STORED_PICKLES])
def test_stored_pickles_of_every_protocol_still_load(path):
    cls = getattr(t, path.stem.split("-")[0])
    v = pickle.loads(path.read_bytes())
    assert type(v) is cls
    expected = [] if "empty" in path.stem else EXTREMES[cls]
    assert bytes(memoryview(v)) == bytes(memoryview(cls(expected)))


def test_pickle_is_the_raw_bytes_and_a_small_constant():
    assert len(pickle.dumps(VD(range(10_000)), 4)) < 8 * 10_000 + 120
    assert len(pickle.dumps(VI(range(10_000)), 4)) < 4 * 10_000 + 120


@pytest.mark.parametrize("copier", [copy.copy, copy.deepcopy, VI.copy], ids=["copy", "deepcopy", "method"])
def test_a_copy_is_independent_of_the_original(copier):
    v = VI([1, 2])
    w = copier(v)
    w.append(3)
    v[0] = 9
    assert list(v) == [9, 2] and list(w) == [1, 2, 3]


def test_the_copy_method_gives_the_class_itself_as_list_copy_gives_a_list():
    class Sub(VD):
        pass

    sub = Sub([1.5])
    sub.note = "kept by copy.copy only"
    assert type(sub.copy()) is VD and sub.copy() == VD([1.5])
    assert type([].copy()) is list  # the model


@class_ids
def test_tolist_gives_python_numbers_of_the_item_type(cls):
    items = [0, 1, {VD: -1.5, VI: -(2**31), VQ: 2**64 - 1}[cls]]
    result = cls(items).tolist()
    assert type(result) is list and result == items
    assert all(type(x) is (float if cls is VD else int) for x in result)


def test_deepcopy_keeps_references_to_the_vector_itself_and_shares_nothing():
    class Node(VI):
        pass

    node = Node([1])
    node.me, node.data = node, {"k": [1]}
    twin = copy.deepcopy(node)
    assert twin.me is twin and twin.data == node.data and twin.data["k"] is not node.data["k"]


@pytest.mark.parametrize("copier", [copy.copy, copy.deepcopy], ids=["copy", "deepcopy"])
def test_a_subclass_with_its_own_reduce_is_copied_from_it(copier):
    class Tagged(VI):
        def __reduce__(self):
            return (Tagged.rebuild, (list(self),))

        @staticmethod
        def rebuild(items):
            made = Tagged(items)
            made.rebuilt = True
            return made

    twin = copier(Tagged([4, 5]))
    assert type(twin) is Tagged and list(twin) == [4, 5] and twin.rebuilt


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
        (VD, ("\ud800", b""), ValueError),
        (VD, ("<\ud800", b"\0" * 8), ValueError),
    ],
)
def test_corrupted_or_foreign_state_is_refused(cls, state, error):
    v = cls.__new__(cls)
    with pytest.raises(error, match="pickled"):
        v.__setstate__(state)
    with pytest.raises(TypeError, match="not initialised"):
        len(v)


class BrokenDict(VD):
    """A subclass whose __dict__ cannot be read: its own error, not a missing dict."""

    @property
    def __dict__(self):
        raise KeyError("no dict today")


class BrokenBuffer:
    """State data whose buffer export fails with an error of its own."""

    def __buffer__(self, flags):
        raise KeyError("no buffer today")


@pytest.mark.parametrize(
    "call",
    [
        lambda: pickle.dumps(BrokenDict([1.0])),
        lambda: copy.copy(BrokenDict([1.0])),
        lambda: copy.deepcopy(BrokenDict([1.0])),
        lambda: BrokenDict.__new__(BrokenDict).__setstate__(("<d", b"", {"x": 1})),
        pytest.param(lambda: VD.__new__(VD).__setstate__(("<d", BrokenBuffer())),
                     marks=pytest.mark.skipif(sys.version_info < (3, 12), reason="__buffer__ needs Python 3.12")),
    ],
    ids=["pickle", "copy", "deepcopy", "setstate attributes", "setstate data"],
)
def test_pickling_and_copying_let_an_objects_own_errors_through(call):
    with pytest.raises(KeyError, match="today"):
        call()


def scale_by_three(vec):
    return t.multiply_by_scalar_int(vec, 3)


def test_vectors_cross_process_boundaries():
    from concurrent.futures import ProcessPoolExecutor

    vectors = [VI(range(n)) for n in (0, 1, 1000)]
    with ProcessPoolExecutor(max_workers=2) as pool:
        results = list(pool.map(scale_by_three, vectors))
    assert [list(r) for r in results] == [[3 * x for x in v] for v in vectors]
