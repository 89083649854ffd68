"""Each operation is one step: from its first read of the vector to its last write
no other thread's change or item write lands in between. A search and its erasure
(remove) act on the item they found; a source that is the vector itself, or a view
of its items, is read inside the same step as the write (no write of another
thread that has returned is undone); extend(v) appends the items as they were at
that step. On a free-threaded build the threads truly run at once; with the GIL
they are switched as often as the interpreter allows."""

import threading

import pytest

from helpers import run_together
from vector_kinds import VD, VI

pytestmark = [pytest.mark.memory_safety, pytest.mark.usefixtures("switch_often")]


def shift_front(vector, done):
    """insert(0, 0) and pop(0) until `done`: every item moves one place and back."""
    while not done.is_set():
        try:
            vector.insert(0, 0)
        except BufferError:
            continue  # refused while the other thread's __eq__ runs (the items are pinned)
        while True:
            try:
                vector.pop(0)
                break
            except BufferError:
                pass


class Five:
    """Equal to 5 through its own __eq__: remove compares with Python code."""

    def __eq__(self, other):
        return other == 5

    __hash__ = None


@pytest.mark.parametrize("probe", [5, Five()], ids=["int", "__eq__"])
def test_remove_erases_the_item_it_found_while_another_thread_shifts_the_items(probe):
    ones, fives = 1 << 17, 200
    vector = VI([1] * ones + [5] * fives)
    done = threading.Event()

    def remove_fives():
        try:
            for _ in range(fives):
                vector.remove(probe)
        finally:
            done.set()

    run_together(remove_fives, lambda: shift_front(vector, done))
    assert vector.count(5) == 0
    assert vector.count(1) == ones
    assert len(vector) == ones


def self_sources(np):
    sources = {"v[:] = v": lambda v: v.__setitem__(slice(None), v),
               "v[:] = memoryview(v)": lambda v: v.__setitem__(slice(None), memoryview(v))}
    if np is not None:
        sources["v[:] = numpy.asarray(v)"] = lambda v: v.__setitem__(slice(None), np.asarray(v))
    return sources


try:
    import numpy
except ImportError:  # pragma: no cover - numpy is in the test extra
    numpy = None


@pytest.mark.parametrize("size", [64, 1 << 17])
@pytest.mark.parametrize("assign", list(self_sources(numpy).values()), ids=list(self_sources(numpy)))
def test_assigning_the_vector_to_itself_keeps_every_write_of_another_thread(assign, size):
    vector = VD([0.0] * size)
    rounds = 3000 // size + 2
    positions = range(0, size, max(1, size // 1500))
    done = threading.Event()
    lost = []

    def write_items():
        # Each position holds the last round's value when the next round comes.
        try:
            for value in range(1, rounds + 1):
                for i in positions:
                    if vector[i] != value - 1:
                        lost.append((i, vector[i], value - 1))
                    vector[i] = value
        finally:
            done.set()

    def assign_repeatedly():
        while not done.is_set():
            assign(vector)

    run_together(write_items, assign_repeatedly)
    assert lost == []
    assert all(vector[i] == rounds for i in positions)


@pytest.mark.parametrize("extend", [lambda v: v.extend(v), lambda v: v.__iadd__(v)], ids=["extend", "+="])
def test_extending_a_vector_by_itself_appends_its_items_as_they_were_at_that_step(extend):
    size, appends = 1 << 17, 400
    for _ in range(3):
        vector = VI([0] * size)
        started = threading.Event()

        def append_sevens():
            started.set()
            for _ in range(appends):
                vector.append(7)

        def extend_once():
            started.wait()
            extend(vector)

        run_together(append_sevens, extend_once)
        before = len(vector) - 2 * size - appends  # sevens appended before the step
        half = [0] * size + [7] * before
        assert vector.tolist() == half + half + [7] * (appends - before)
