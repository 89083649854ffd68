"""Iterators: list iterators over a vector that may change meanwhile, and iterator
classes that nothing can subvert."""

import ctypes
import gc
import operator
import sys
import textwrap

import pytest

np = pytest.importorskip("numpy")

from helpers import class_ids, run_isolated
from members import MEMBERS, run
from vector_kinds import CLASSES, VD, VI, VQ

pytestmark = pytest.mark.memory_safety


# Every member that changes the size or writes an item and that a list has too
# (the same change is made to both), and a few larger changes.
CHANGES = [(m.name, lambda v, m=m: run(m, v)) for m in MEMBERS
           if (m.storage in ("moves", "changes") or m.name == "__setitem__") and hasattr(list, m.name)] + [
    ("extend a lot", lambda s: s.extend(list(range(2000)))),
    ("delete front", lambda s: s.__delitem__(slice(0, 2))),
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


# Writes of items during an iteration, each of which the next step must see
# (directly, through a view, or by the vector's own members).
ITEM_WRITES = [
    ("item", lambda v: v.__setitem__(2, 9)),
    ("slice of the same size", lambda v: v.__setitem__(slice(2, 4), [9, 9])),
    ("extended slice", lambda v: v.__setitem__(slice(0, 4, 2), [9, 9])),
    ("reverse", lambda v: v.reverse()),
    ("memoryview", lambda v: memoryview(v).__setitem__(2, 9)),
    ("numpy view", lambda v: np.asarray(v).__setitem__(2, 9)),
]


@class_ids
@pytest.mark.parametrize("write", [w[1] for w in ITEM_WRITES], ids=[w[0] for w in ITEM_WRITES])
@pytest.mark.parametrize("make_iterator", [iter, reversed], ids=["forward", "reversed"])
def test_an_iterator_reads_each_item_as_it_is_at_that_step(cls, write, make_iterator):
    v, lst = cls(range(100)), list(range(100))
    it_v, it_l = make_iterator(v), make_iterator(lst)
    assert [next(it_v) for _ in range(2)] == [next(it_l) for _ in range(2)]
    write(v)
    lst[:] = list(v)  # the same items, written in place
    assert list(it_v) == list(it_l)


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


# With the GIL off an iterator reads its vector without the vector's lock: a
# change that moves the items keeps the block they left while an iterator of
# the vector is alive (another thread may be reading it at that moment).
gil_off = pytest.mark.skipif(getattr(sys, "_is_gil_enabled", lambda: True)(),
                             reason="iterators read without the lock only with the GIL off")


def block_address(v):
    return np.asarray(v).__array_interface__["data"][0]


@gil_off
@class_ids
def test_the_block_that_growth_moves_the_items_from_stays_readable_while_an_iterator_lives(cls):
    v = cls(range(1, 200_001))  # (a block mapped on its own, which a move would unmap)
    first = memoryview(v).cast("B")[:64].tobytes()
    old = block_address(v)
    it = iter(v)
    v.extend(range(2_000_000))
    assert block_address(v) != old
    assert ctypes.string_at(old, len(first)) == first
    assert next(it) == 1


@gil_off
@class_ids
def test_refilling_a_vector_that_an_iterator_reads_copies_into_its_own_block(cls):
    v = cls(range(100_000))
    it = iter(v)
    blocks = {block_address(v)}
    for k in range(20):
        refill = list(range(100_000 + 1000 * k))
        v.clear()
        v.extend(refill)  # (without an iterator, the converted items' block is taken)
        blocks.add(block_address(v))
    # One move to a block of twice the room, which each later refill fits.
    assert len(blocks) == 2
    assert list(it) == refill
