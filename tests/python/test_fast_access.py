"""len(), indexing, item assignment and iteration reach the vector through the type's
own slots. Each answers exactly as the explicit dunder call does: the same result,
the same exception type and message, the same contents afterwards."""

import ctypes
import operator

import pytest


np = pytest.importorskip("numpy")

from helpers import FailingIndex, IndexOf
from vector_kinds import CLASSES, VD, VI, VQ

pytestmark = pytest.mark.memory_safety


def outcome(call, v):
    """What a call gives: its result, or its exception's type and message, and the
    vector's contents afterwards."""
    try:
        result = call()
        if isinstance(result, (VD, VI, VQ)):
            result = (type(result).__name__, list(result))
        answer = ("result", result)
    except Exception as error:  # every outcome is compared, errors included
        answer = ("error", type(error).__name__, str(error))
    try:
        contents = list(v.__iter__())
    except TypeError as error:
        contents = str(error)
    return answer, contents


def made(cls, state):
    """A vector in one of the states the slots must handle, and what keeps it so."""
    if state == "uninitialised":
        return cls.__new__(cls), None
    v = cls([] if state == "empty" else [1, 2, 3])
    return v, memoryview(v) if state == "exported" else None


STATES = ["three items", "empty", "uninitialised", "exported"]
INDICES = [0, 2, -1, -3, 3, -4, 99, -99, 2**63, -(2**63) - 1, 10**30, True, False, IndexOf(1),
           IndexOf(-1), IndexOf(2**70), np.int64(1), np.uint8(2), FailingIndex(), 1.0, "1", None,
           slice(0, 2), slice(None, None, -1), slice(5, 1, -2)]
INDEX_IDS = [f"{type(i).__name__}({i if not isinstance(i, (IndexOf, FailingIndex)) else '...'})"
             for i in INDICES]
VALUES = [7, -1, 2**31, 2**64, 1.5, -0.0, True, np.float32(2.5), np.int64(5), IndexOf(4), "x", None,
          [1]]


@pytest.fixture(params=CLASSES, ids=lambda c: c.__name__)
def cls(request):
    return request.param


@pytest.mark.parametrize("state", STATES)
@pytest.mark.parametrize("index", INDICES, ids=INDEX_IDS)
def test_indexing_answers_as_getitem(cls, state, index):
    v, keep = made(cls, state)
    w, keep_w = made(cls, state)
    assert outcome(lambda: v[index], v) == outcome(lambda: w.__getitem__(index), w)


@pytest.mark.parametrize("state", STATES)
@pytest.mark.parametrize("value", VALUES, ids=lambda x: type(x).__name__ + "-" + repr(x)[:12])
@pytest.mark.parametrize("index", [0, -1, 3, 2**63, True, IndexOf(1), 1.0, slice(0, 1)],
                         ids=["0", "-1", "3", "2**63", "True", "__index__", "float", "slice"])
def test_item_assignment_answers_as_setitem(cls, state, index, value):
    v, keep = made(cls, state)
    w, keep_w = made(cls, state)

    def assign():
        v[index] = value

    assert outcome(assign, v) == outcome(lambda: w.__setitem__(index, value), w)


@pytest.mark.parametrize("state", STATES)
@pytest.mark.parametrize("index", [0, -1, 3, 2**63, IndexOf(1), slice(0, 2), 1.0],
                         ids=["0", "-1", "3", "2**63", "__index__", "slice", "float"])
def test_deletion_answers_as_delitem(cls, state, index):
    v, keep = made(cls, state)
    w, keep_w = made(cls, state)

    def delete():
        del v[index]

    assert outcome(delete, v) == outcome(lambda: w.__delitem__(index), w)


@pytest.mark.parametrize("state", STATES)
def test_len_and_iteration_answer_as_the_dunders(cls, state):
    v, keep = made(cls, state)
    assert outcome(lambda: len(v), v) == outcome(lambda: v.__len__(), v)
    assert outcome(lambda: list(v), v) == outcome(lambda: list(v.__iter__()), v)
    assert outcome(lambda: sum(v), v) == outcome(lambda: sum(v.__iter__()), v)


def test_the_sequence_slot_answers_as_indexing(cls):
    get = ctypes.pythonapi.PySequence_GetItem
    get.restype, get.argtypes = ctypes.py_object, [ctypes.py_object, ctypes.c_ssize_t]
    v, lst = cls([1, 2, 3]), [1, 2, 3]
    for i in range(-3, 3):
        assert get(v, i) == v[i] == lst[i]
    with pytest.raises(IndexError, match="index out of range"):
        get(v, 3)


@pytest.mark.parametrize("mutate", [lambda v: v.append(9), lambda v: v.clear(), lambda v: v.pop(0)],
                         ids=["append", "clear", "pop front"])
def test_iteration_sees_the_current_length(cls, mutate):
    v, lst = cls([1, 2, 3]), [1, 2, 3]
    seen_v, seen_l = [], []
    for container, seen in ((v, seen_v), (lst, seen_l)):
        for x in container:
            seen.append(x)
            if len(seen) == 1:
                mutate(container)
    assert seen_v == seen_l


def test_a_subclass_uses_its_own_dunders():
    class Doubled(VI):
        def __getitem__(self, i):
            return 2 * super().__getitem__(i)

        def __len__(self):
            return 100

        def __iter__(self):
            return iter(["own"])

    d = Doubled([1, 2])
    assert (d[1], len(d), list(d)) == (4, 100, ["own"])
    d[0] = 5
    assert d.__getitem__(0) == 10


def test_a_dunder_assigned_later_takes_effect():
    class Plain(VD):
        pass

    p = Plain([1.0, 2.0])
    assert (p[0], len(p), list(p)) == (1.0, 2, [1.0, 2.0])
    Plain.__getitem__ = lambda self, i: "patched"
    Plain.__len__ = lambda self: 7
    Plain.__setitem__ = lambda self, i, x: None
    assert (p[0], len(p)) == ("patched", 7)
    p[0] = 5.0
    assert VD.__getitem__(p, 0) == 1.0
    assert VD([3.0])[0] == 3.0  # the base class keeps its own


def test_plain_container_protocol_helpers_agree():
    v = VQ([5, 6, 7])
    assert operator.getitem(v, -1) == 7
    assert operator.length_hint(v) == 3
    assert sorted(v, reverse=True) == [7, 6, 5]
    assert dict(enumerate(v)) == {0: 5, 1: 6, 2: 7}


CONSTRUCTOR_ARGUMENTS = [((), {}), (([1, 2],), {}), ((None,), {}), (("ab",), {}), ((1, 2, 3, 4, 5), {}),
                         ((), {"x": 1}), (([1],), {"arg0": 1})]


def initialised_explicitly(cls, *args, **kwargs):
    v = cls.__new__(cls)
    v.__init__(*args, **kwargs)
    return v


@pytest.mark.parametrize("args, kwargs", CONSTRUCTOR_ARGUMENTS,
                         ids=["nothing", "list", "None", "str", "five", "keyword", "list and keyword"])
def test_calling_the_class_answers_as_init(cls, args, kwargs):
    assert outcome(lambda: cls(*args, **kwargs), cls()) == \
        outcome(lambda: initialised_explicitly(cls, *args, **kwargs), cls())


def test_calling_the_class_copies_buffers_and_vectors_as_init(cls):
    for source in (np.arange(3).astype(np.asarray(cls()).dtype), cls([4, 5])):
        assert list(cls(source)) == list(initialised_explicitly(cls, source)) == list(source)
