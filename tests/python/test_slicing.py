"""Slices of every step and bound, read, deleted and assigned as on a list."""


import pytest

np = pytest.importorskip("numpy")

from vector_kinds import VI, VQ

pytestmark = pytest.mark.memory_safety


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


# Slice assignment from other sources than a vector of the class, as on a list.
SOURCES = {
    "list": lambda items: list(items),
    "generator": lambda items: (x for x in items),
    "range": lambda items: range(100, 100 + len(items)),
    "another class": lambda items: VQ(items),
    "numpy array": lambda items: np.array(items, dtype=np.int32),
}


@pytest.mark.parametrize("source", SOURCES.values(), ids=SOURCES.keys())
@pytest.mark.parametrize("target, new", [(slice(0, 1), [7, 8]), (slice(1, 1), [9]), (slice(None), [5]),
                                         (slice(4, 1), [6, 6]), (slice(0, 3), []), (slice(None, None, 2), [4, 4])],
                         ids=["grow", "insert", "replace all", "start after stop", "delete", "extended"])
def test_slice_assignment_takes_any_iterable_as_a_list_does(source, target, new):
    v, lst = VI([1, 2, 3]), [1, 2, 3]
    v[target] = source(new)
    lst[target] = list(source(new))
    assert list(v) == lst


def test_slice_assignment_refusals_leave_the_vector_as_it_was():
    v = VI([1, 2, 3])
    with pytest.raises(ValueError, match="attempt to assign sequence of size 1 to extended slice of size 2"):
        v[::2] = [1]
    with pytest.raises(ValueError, match="step cannot be zero"):
        v[::0]
    with pytest.raises(TypeError, match="VectorInt item 1 of type str does not convert"):
        v[0:1] = [1, "x"]
    with pytest.raises(TypeError, match="incompatible function arguments"):
        v[0:1] = 5
    assert list(v) == [1, 2, 3]


