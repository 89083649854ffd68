"""sort(*, key=None, reverse=False) as list.sort: the same order, stable (reverse
too), the key called once per item with the items pinned, the items whole when
a key or a comparison fails or an item is written meanwhile, a permutation of
the items whatever the keys' `<` answers, and where NaN and signed zeros land."""

import itertools
import math
import struct

import numpy as np
import pytest

from helpers import class_ids
from vector_kinds import VD

pytestmark = pytest.mark.memory_safety  # sorting writes the items in place, around Python keys

CASES = [
    ([], {}),
    ([5], {"reverse": True}),
    ([3, 1, 2, 3, 0, 2], {}),
    ([3, 1, 2, 3, 0, 2], {"reverse": True}),
    ([9, 4, 7, 1, 8, 2, 6], {"key": lambda x: x % 3}),
    ([9, 4, 7, 1, 8, 2, 6], {"key": lambda x: x % 3, "reverse": True}),
    ([4, 3, 2, 1], {"key": None, "reverse": False}),
    (list(range(200, 0, -3)) * 3, {"key": lambda x: str(x)}),
]


@class_ids
@pytest.mark.parametrize("items, keywords", CASES)
def test_sorts_as_a_list_sorts(cls, items, keywords):
    v, expected = cls(items), list(items)
    assert v.sort(**keywords) is None
    expected.sort(**keywords)
    assert list(v) == expected


@pytest.mark.parametrize("reverse", [False, True])
def test_equal_items_keep_their_order_and_nan_goes_to_the_end(reverse):
    items = [0.0, 2.0, float("nan"), -0.0, 1.0, -math.inf, 0.0, -0.0]
    v = VD(items)
    v.sort(reverse=reverse)
    signs = [math.copysign(1, x) for x in v if x == 0]
    assert signs == [1, -1, 1, -1]  # the zeros in the order they came
    numbers = sorted((x for x in items if not math.isnan(x)), reverse=reverse)
    assert ([x for x in v if not math.isnan(x)] == numbers) and math.isnan(v[0 if reverse else -1])
    as_bits = sorted(struct.pack("<d", x) for x in v)
    assert as_bits == sorted(struct.pack("<d", x) for x in items)  # a permutation, NaN's payload kept


@class_ids
def test_the_key_runs_once_per_item(cls):
    seen = []
    v = cls([3, 1, 2])
    v.sort(key=lambda x: seen.append(x) or -x)
    assert seen == [3, 1, 2] and list(v) == [3, 2, 1]


class Unordered:
    def __lt__(self, other):
        raise ArithmeticError("no order")


@class_ids
@pytest.mark.parametrize("key, error", [
    (lambda x: 1 / 0, ZeroDivisionError),
    (lambda x: Unordered(), ArithmeticError),
    (lambda x: "a" if x == 2 else x, TypeError),
], ids=["key raises", "comparison raises", "keys do not compare"])
def test_a_failing_key_or_comparison_leaves_the_items_whole(cls, key, error):
    v = cls([3, 1, 2, 5])
    with pytest.raises(error):
        v.sort(key=key)
    assert list(v) == [3, 1, 2, 5]


@class_ids
@pytest.mark.parametrize("change", [lambda v: v.append(1), lambda v: v.clear(), lambda v: v.pop()],
                         ids=["append", "clear", "pop"])
def test_a_key_that_resizes_the_vector_is_refused_and_the_items_stay(cls, change):
    v = cls([3, 1, 2])
    with pytest.raises(BufferError):
        v.sort(key=lambda x: change(v))
    assert list(v) == [3, 1, 2]


def whimsical_key(answer):
    """A key whose keys' `<` is no order: it answers `answer(comparisons so far)`."""
    calls = itertools.count(1)

    class Key:
        def __lt__(self, other):
            return answer(next(calls))

    return lambda item: Key()


@class_ids
@pytest.mark.parametrize("answer", [
    lambda n: True,
    lambda n: False,
    lambda n: n % 2 == 0,
    lambda n: (n * 2654435761) % 7 < 3,  # scattered, the same on every run
], ids=["always", "never", "alternating", "scattered"])
@pytest.mark.parametrize("reverse", [False, True])
def test_a_key_without_an_order_gives_a_permutation_of_the_items(cls, answer, reverse):
    items = [(i * 37) % 101 for i in range(300)]
    v = cls(items)
    v.sort(key=whimsical_key(answer), reverse=reverse)
    assert sorted(v) == sorted(items)


@class_ids
def test_an_item_written_during_a_sort_stays_and_the_sort_is_refused(cls):
    v = cls([3, 1, 2])

    class WritesFirst:
        def __init__(self, item):
            self.item = item

        def __lt__(self, other):
            v[0] = 7
            return self.item < other.item

    with pytest.raises(ValueError, match=f"^{cls.__name__} modified during sort$"):
        v.sort(key=WritesFirst)
    assert list(v) == [7, 1, 2]


@class_ids
def test_sorting_under_a_view_moves_the_items_not_the_block(cls):
    v = cls([3, 1, 2])
    view = np.asarray(v)
    address = view.__array_interface__["data"][0]
    v.sort()
    v.sort(key=lambda x: x, reverse=True)
    assert view.tolist() == [3, 2, 1] and np.asarray(v).__array_interface__["data"][0] == address


@pytest.mark.parametrize("call", [
    lambda v: v.sort(None),
    lambda v: v.sort(lambda x: x),
    lambda v: v.sort(cmp=None),
    lambda v: v.sort(key=None, reversed=True),
], ids=["key by position", "key by position (callable)", "unknown keyword", "misspelt keyword"])
def test_sort_takes_its_arguments_by_keyword_only(call):
    v = VD([2, 1])
    with pytest.raises(TypeError) as raised:
        call(v)
    assert str(raised.value).startswith("sort(): incompatible function arguments. The following argument types are "
                                        "supported:\n    1. (self: tamrix_pybind.VectorDouble, *, key: object = None, "
                                        "reverse: bool = False) -> None\n\nInvoked with: VectorDouble[2, 1]")
    assert list(v) == [2, 1]
