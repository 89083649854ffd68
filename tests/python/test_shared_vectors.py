"""Vectors shared by threads: four threads append, pop, extend, assign and delete
slices, iterate, sort, export views and Arrow capsules, ask for arrays, pickle,
copy and multiply (long vectors with the lock released), all at once on the same
vectors. Every item read is one that some thread wrote, every length is the one
the threads' own counts give, a refusal is only a BufferError or an IndexError
(or the ValueError of a sort by key during which an item was written), and the
vectors are free again afterwards. On a free-threaded build the threads truly
run at once; with the GIL they are switched as often as the interpreter allows."""

import copy
import pickle
import random
import threading

import pytest

from helpers import run_together
from members import MEMBERS, run
from vector_kinds import KINDS

np = pytest.importorskip("numpy")

pytestmark = [pytest.mark.memory_safety, pytest.mark.usefixtures("switch_often")]

THREADS = 4
ROUNDS = 150
VALUES = range(1, 10)  # every item any thread writes
LONG = 1 << 16  # long enough for multiplies and copies to run with the lock released


def check_items(items, kind):
    written = {kind.cls([v])[0] for v in VALUES}
    bad = [x for x in items if x not in written]
    assert not bad, f"items never written: {bad[:5]}"


def whole_items(array):
    """A copy of a numpy array that another thread may be writing, read item by
    item (by a ufunc). numpy's own copy is a memmove, which AddressSanitizer's
    runtime does byte by byte: an item written meanwhile would read half old,
    half new."""
    return array + array.dtype.type(0)


def operations(kind, short, long, other):
    """The operations, each returning the change of len(short) it made."""

    def value():
        return random.choice(VALUES)

    def append():
        short.append(value())
        return 1

    def pop():
        short.pop()
        return -1

    def pop_first():
        short.pop(0)
        return -1

    def insert():
        short.insert(0, value())
        return 1

    def extend_list():
        short.extend([value(), value()])
        return 2

    def extend_vector():
        short.extend(other)
        return len(other)

    def inplace():
        nonlocal short
        before = short
        short += [value()]
        assert short is before
        return 1

    def assign_front():
        short[0:0] = [value(), value()]
        return 2

    def delete_first():
        del short[0]
        return -1

    def write_item():
        short[random.randrange(-1, 1)] = value()
        return 0

    def read_items():
        check_items(list(short), kind)
        check_items(list(reversed(short)), kind)
        check_items(short[::2], kind)
        return 0

    def sort():
        short.sort(reverse=random.random() < 0.5)
        return 0

    def sort_by_key():
        # Resizes by other threads meanwhile are refused (the items are pinned);
        # an item written meanwhile keeps its value and the sort is refused.
        try:
            short.sort(key=lambda x: -x)
        except ValueError as refused:
            assert str(refused) == f"{kind.cls.__name__} modified during sort"
        return 0

    def search():
        value() in short
        short.count(value())
        return 0

    def view():
        with memoryview(short) as m:
            check_items(m.tolist(), kind)
        return 0

    def arrow_capsules():
        schema, items = short.__arrow_c_array__()  # an export, released with the capsule
        stream = long.__arrow_c_stream__()
        del schema, items, stream
        return 0

    def array():
        a = np.asarray(long)
        check_items(np.unique(whole_items(a)).tolist(), kind)
        del a
        return 0

    def pickled():
        check_items(pickle.loads(pickle.dumps(short, 5)), kind)
        check_items(pickle.loads(pickle.dumps(short, 4)), kind)
        return 0

    def copies():
        check_items(copy.copy(short), kind)
        check_items(np.unique(np.asarray(kind.cls(long))).tolist(), kind)
        return 0

    def multiply():
        check_items(np.unique(np.asarray(kind.multiply(long, 1))).tolist(), kind)
        return 0

    def write_long_item():
        long[random.randrange(LONG)] = value()  # a multiply or copy meanwhile reads the old or the new value
        return 0

    def resize_long():
        long.append(value())
        while True:  # the item goes again once no other thread reads the vector
            try:
                long.pop()
                return 0
            except BufferError:
                pass

    return [append, pop, pop_first, insert, extend_list, extend_vector, inplace, assign_front, delete_first,
            write_item, read_items, sort, sort_by_key, search, view, arrow_capsules, array, pickled, copies, multiply,
            write_long_item, resize_long]


@pytest.mark.parametrize("kind", KINDS, ids=lambda kind: kind.cls.__name__)
def test_threads_sharing_vectors_see_only_written_items_and_counted_lengths(kind):
    short = kind.cls([1] * 64)
    long = kind.cls(np.ones(LONG, dtype=kind.dtype))
    other = kind.cls([2, 3, 4])
    ops = operations(kind, short, long, other)
    changes = [0] * THREADS

    def work(index):
        rng = random.Random(index)
        for _ in range(ROUNDS):
            for op in rng.sample(ops, len(ops)):
                try:
                    changes[index] += op()
                except (BufferError, IndexError):
                    pass  # refused while another thread held the storage, or nothing there

    run_together(*(lambda i=i: work(i) for i in range(THREADS)))
    assert len(short) == 64 + sum(changes)
    assert len(long) == LONG and len(other) == 3
    check_items(short, kind)
    # Nothing holds the vectors any more: every change goes through.
    for v in (short, long):
        v.append(1)
        v.extend(other)
        del v[:]
        assert len(v) == 0


@pytest.mark.parametrize("kind", KINDS, ids=lambda kind: kind.cls.__name__)
def test_threads_sharing_an_iterator_see_only_the_vectors_items(kind):
    vector = kind.cls(list(VALUES) * 200)
    seen = [[] for _ in range(THREADS)]
    iterators = [iter(vector), reversed(vector)]

    def work(index):
        for item in iterators[index % 2]:
            seen[index].append(item)
            if index == 0 and len(seen[0]) % 50 == 0:
                vector.append(5)

    run_together(*(lambda i=i: work(i) for i in range(THREADS)))
    for items in seen:
        check_items(items, kind)
    # Every position is read at least once: an index only moves on from one read.
    assert len(seen[0]) + len(seen[2]) >= len(VALUES) * 200
    assert len(seen[1]) + len(seen[3]) >= len(VALUES) * 200
    assert next(iterators[0], None) is None and next(iterators[1], None) is None


@pytest.mark.parametrize("kind", KINDS, ids=lambda kind: kind.cls.__name__)
def test_iterating_threads_see_only_written_items_while_another_moves_and_refills_the_items(kind):
    # On a free-threaded build iterators read without the vector's lock: here
    # the items move to larger blocks over and over (a new vector each round,
    # grown a few items at a time), shift, and are cleared and refilled beneath
    # them.
    done = threading.Event()
    vectors = [kind.cls([1])]
    seen = [[] for _ in range(THREADS - 1)]

    def change():
        try:
            for round_ in range(40):
                vector = kind.cls([1])
                vectors.append(vector)
                for i in range(3000):
                    vector.append(VALUES[i % len(VALUES)])
                    if i % 7 == 0:
                        vector.insert(0, 2)
                        vector.pop(0)
                while len(vector) < 50_000:  # (blocks large enough to be mapped on their own)
                    vector.extend(VALUES)
                vector.clear()
                vector.extend([3] * (4000 + round_))
                del vector[::2]
        finally:
            done.set()

    def iterate(index):
        order = iter if index % 2 == 0 else reversed
        while not done.is_set():
            seen[index].extend(order(vectors[-1]))

    run_together(change, *(lambda i=i: iterate(i) for i in range(THREADS - 1)))
    for items in seen:
        check_items(items, kind)
    assert sum(map(len, seen)) > 0


# What the members' example calls write, beside the vector's own [1, 2, 3].
EXAMPLE_VALUES = {1, 2, 3, 4, 5, 7, 8, 9}


@pytest.mark.parametrize("kind", KINDS, ids=lambda kind: kind.cls.__name__)
def test_threads_running_every_member_on_one_vector_leave_it_whole(kind):
    # Every declared member, by its example call, on one shared vector: each
    # answers or refuses (a resize under another thread's view or pin, an item
    # that is not there, a fill of a live instance), and the vector holds only
    # items that some call wrote.
    vector = kind.cls([1, 2, 3])

    def work(index):
        rng = random.Random(index)
        for _ in range(ROUNDS // 3):
            for member in rng.sample(MEMBERS, len(MEMBERS)):
                refusals = (BufferError, IndexError, ValueError) + ((TypeError,) if member.storage == "fills" else ())
                try:
                    run(member, vector)
                except refusals:
                    pass

    run_together(*(lambda i=i: work(i) for i in range(THREADS)))
    items = vector.tolist()
    assert len(items) == len(vector)
    assert set(items) <= EXAMPLE_VALUES
    vector.append(1)  # nothing holds the vector any more
    assert vector.tolist() == items + [1]


@pytest.mark.parametrize("source", ["vector", "view"])
@pytest.mark.parametrize("kind", KINDS, ids=lambda kind: kind.cls.__name__)
def test_copies_of_a_vector_that_a_view_rewrites_hold_whole_items(kind, source):
    # A numpy view rewrites every item with the lock released while the vector,
    # or the view, is copied (with the lock released too, at this length). Each
    # item of a copy is the old value or the new one, never the bytes of both:
    # the two values differ in every byte.
    old, new = (np.frombuffer(bytes([byte]) * kind.itemsize, dtype=kind.dtype)[0] for byte in (0x11, 0x22))
    vector = kind.cls(np.full(LONG, old, dtype=kind.dtype))
    view = np.asarray(vector)
    done = threading.Event()

    def rewrite():
        while not done.is_set():
            view[:] = new
            view[:] = old

    def copy():
        try:
            for _ in range(40):
                items = kind.cls(vector if source == "vector" else view)
                mixed = [x for x in np.unique(np.asarray(items)).tolist() if x not in (old, new)]
                assert not mixed, f"items of neither value: {mixed[:3]}"
        finally:
            done.set()

    run_together(rewrite, copy)
