"""Buffer exports: every view of a vector is counted, and while one is alive the
vector keeps its size (resizing raises BufferError and changes nothing)."""

import gc

import pytest

np = pytest.importorskip("numpy")

from helpers import class_ids, dtypes
from members import KEEPERS, MEMBERS, RESIZERS as MEMBER_RESIZERS, run
from vector_kinds import VD, VI

pytestmark = pytest.mark.memory_safety


# Every member that changes the size, and more ways to call some of them.
RESIZERS = [(m.name, lambda v, m=m: run(m, v)) for m in MEMBER_RESIZERS] + [
    ("extend same class", lambda v: v.extend(type(v)([1]))),
    ("extend itself", lambda v: v.extend(v)),
    ("pop index", lambda v: v.pop(0)),
    ("del last", lambda v: v.__delitem__(-1)),
    ("del slice", lambda v: v.__delitem__(slice(0, 2))),
    ("del stepped slice", lambda v: v.__delitem__(slice(None, None, -2))),
    ("grow by slice", lambda v: v.__setitem__(slice(0, 1), type(v)([1, 2]))),
    ("shrink by slice", lambda v: v.__setitem__(slice(0, 2), [1])),
    ("+=", lambda v: v.__iadd__([1])),
]

VIEWS = [
    ("memoryview", memoryview),
    ("numpy asarray", np.asarray),
    ("numpy frombuffer", lambda v: np.frombuffer(v, dtype=dtypes()[type(v)])),
]


@class_ids
@pytest.mark.parametrize("make_view", [v[1] for v in VIEWS], ids=[v[0] for v in VIEWS])
@pytest.mark.parametrize("resize", [r[1] for r in RESIZERS], ids=[r[0] for r in RESIZERS])
def test_resizing_while_a_view_is_alive_raises_buffer_error(cls, make_view, resize):
    v = with_room(cls)
    view = make_view(v)
    with pytest.raises(BufferError, match="while a buffer of it is exported"):
        resize(v)
    assert list(v) == [1, 2, 3]
    assert list(view) == [1, 2, 3]
    del view
    resize(v)  # released: the vector resizes again


def with_room(cls):
    """A vector of [1, 2, 3] with room for more: a change that only moves the
    items (a shrink) has somewhere to move them from."""
    v = cls([1, 2, 3, 4, 5, 6])
    del v[3:]
    return v


def address(v):
    return np.asarray(v).__array_interface__["data"][0]


@class_ids
@pytest.mark.parametrize("viewed", [False, True], ids=["no view", "viewed"])
@pytest.mark.parametrize("member", KEEPERS, ids=lambda m: m.name)
def test_every_member_that_keeps_the_storage_leaves_the_items_where_they_are(cls, viewed, member):
    v = with_room(cls)
    view = np.asarray(v) if viewed else None
    before = address(v)
    run(member, v)
    assert address(v) == before and len(v) == 3
    if viewed:
        assert view.__array_interface__["data"][0] == before and view.tolist() == list(v)


def outcome(member, v):
    """A call's result (or its exception's type) and the contents afterwards."""
    try:
        result = run(member, v)
        answer = list(result) if isinstance(result, type(v)) else result
        if member.name in ("__reduce__", "__reduce_ex__", "__getstate__"):
            answer = "a state"  # from protocol 5 on it holds a view
    except Exception as error:  # compared below, errors included
        answer = type(error).__name__
    return answer, list(v)


@class_ids
@pytest.mark.parametrize("member", [m for m in MEMBERS if m.storage in ("keeps", "fills")], ids=lambda m: m.name)
def test_every_member_that_keeps_the_storage_answers_the_same_under_a_view(cls, member):
    viewed = cls([1, 2, 3])
    view = memoryview(viewed)
    assert outcome(member, viewed) == outcome(member, cls([1, 2, 3]))
    assert view.tolist() == list(viewed)


# Calls that keep the size are allowed while a view is alive, as on array.array;
# the ones that fail raise their own error. (result or exception, contents after)
SIZE_KEEPING_CALLS = [
    ("extend nothing", lambda v: v.extend([]), None),
    ("extend by an empty vector", lambda v: v.extend(type(v)()), None),
    ("delete an empty slice", lambda v: v.__delitem__(slice(1, 1)), None),
    ("delete an empty stepped slice", lambda v: v.__delitem__(slice(5, 9, 2)), None),
    ("remove a missing item", lambda v: v.remove(7), ValueError),
    ("remove an item of another type", lambda v: v.remove("x"), ValueError),
    ("same-size slice of another size step", lambda v: v.__setitem__(slice(0, 3, 2), [1, 3]), None),
    ("extended slice of the wrong size", lambda v: v.__setitem__(slice(0, 3, 2), [1]), ValueError),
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
