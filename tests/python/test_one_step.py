"""Each operation is one step: from its first read of the vector to its last write
no other thread's change or item write lands in between. A search and its erasure
(remove) act on the item they found; a source that is the vector itself, or a view
of its items, is read inside the same step as the write (no write of another
thread that has returned is undone); extend(v) appends the items as they were at
that step. On a free-threaded build the threads truly run at once; with the GIL
they are switched as often as the interpreter allows."""

import pathlib
import random
import sys
import threading
from collections import Counter

import pytest

from helpers import run_together
from members import MEMBERS, run
from vector_kinds import VD, VI

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[2] / "module"))
from member_declaration import load  # noqa: E402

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


def self_sources(np, pa):
    sources = {"v[:] = v": lambda v: v.__setitem__(slice(None), v),
               "v[:] = memoryview(v)": lambda v: v.__setitem__(slice(None), memoryview(v))}
    if np is not None:
        sources["v[:] = numpy.asarray(v)"] = lambda v: v.__setitem__(slice(None), np.asarray(v))
    if pa is not None:  # Arrow arrays and streams that view the items
        sources["v[:] = pyarrow.array(v)"] = lambda v: v.__setitem__(slice(None), pa.array(v))
        sources["v[:] = pyarrow.chunked_array([v])"] = lambda v: v.__setitem__(slice(None), pa.chunked_array([v]))
    return sources


try:
    import numpy
except ImportError:  # pragma: no cover - numpy is in the test extra
    numpy = None
try:
    import pyarrow
except ImportError:  # pragma: no cover - pyarrow is in the test extra where it installs
    pyarrow = None

SELF_SOURCES = self_sources(numpy, pyarrow)


@pytest.mark.parametrize("size", [64, 1 << 17])
@pytest.mark.parametrize("assign", list(SELF_SOURCES.values()), ids=list(SELF_SOURCES))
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


# Every member that names an item, by its position (an int or a slice, named as
# a list's members name positions) or by a value it looks for, read from the
# declarations: each of its forms whose parameters are all of these kinds, or new
# items, where a list has the member to compare with. (append names none: it acts
# at the end.)
POSITIONS = {"index", "key", "start", "stop"}
SOUGHT = {"value", "key"}


def role(parameter, form):
    """What the test hands the parameter: a position, a slice, a value of the
    vector's items, a new item, new items for a slice; None for anything else."""
    if parameter.type == "int" and parameter.name in POSITIONS:
        return "position"
    if parameter.type == "slice":
        return "slice"
    if parameter.type == "object" and parameter.name in SOUGHT and parameter.passing == "position":
        return "sought"
    if parameter.type == "{item}":
        return "new"
    if parameter.type == "Iterable" and any(p.type == "slice" for p in form):
        return "new items"
    return None


def naming_forms():
    forms = []
    for d in load():
        if not hasattr(list, d.member.name):
            continue
        for parameters, *_ in d.forms:
            roles = [role(p, parameters) for p in parameters]
            if None not in roles and {"position", "slice", "sought"} & set(roles):
                label = f"{d.member.name}({', '.join(p.type for p in parameters)})"
                forms.append(pytest.param(d.member.name, parameters, roles, id=label))
    return forms


NAMING_FORMS = naming_forms()


def arguments(roles, items, fresh, rng):
    """Arguments that name items of `items` away from both ends: position 0 is the
    shifting thread's and the last item the writing thread's."""
    n = len(items)
    args = []
    for r in roles:
        if r == "position":
            args.append(rng.randrange(1, n - 1))
        elif r == "slice":
            start = rng.randrange(1, n - 2)
            args.append(slice(start, rng.randrange(start + 1, min(n, start + 9)), rng.choice((1, 2))))
        elif r == "sought":
            args.append(rng.choice(items))
        elif r == "new":
            args.append(next(fresh))
        else:
            taken = len(range(*args[-1].indices(n)))
            args.append([next(fresh) for _ in range(taken + (args[-1].step == 1))])
    return args


def answer_of(call):
    """What a call answers, a vector as a list, or the type of its ValueError or
    IndexError."""
    try:
        answer = call()
    except (ValueError, IndexError) as error:
        return type(error)
    return getattr(answer, "tolist", lambda: answer)()


def outcome(name, args, items):
    """What the member does to a list of `items`: (its answer, the items after)."""
    items = list(items)
    return answer_of(lambda: getattr(items, name)(*args)), items


def logical(items):
    """The items the member thread knows of: without the shifting thread's 0 in
    front (when it is there) and the writing thread's item at the end."""
    return items[1:-1] if items[0] == 0 else items[:-1]


@pytest.mark.skipif(not NAMING_FORMS, reason="no member names an item")
@pytest.mark.parametrize("name, parameters, roles", NAMING_FORMS)
def test_a_member_acts_on_the_item_it_names_while_other_threads_shift_and_write_items(name, parameters, roles):
    """Another thread inserts a 0 in front and pops it, so that every position names
    one item or its neighbour; a third rewrites the last item and checks that its
    writes stay. What the member answers and leaves must be what it does to a list
    in one of the two states, never a mix of both."""
    rng = random.Random(len(name) * 31 + len(roles))
    fresh = iter(range(10, 1 << 30))
    items = [next(fresh) for _ in range(2000)]
    vector = VI(items + [-1])
    done = threading.Event()
    mixed, lost = [], []

    def use_member():
        known = list(items)
        try:
            for _ in range(500):
                if len(known) < 1000:
                    grown = [next(fresh) for _ in range(1000)]
                    vector[-1:-1] = grown  # before the writing thread's item
                    known += grown
                args = arguments(roles, known, fresh, rng)
                expected = [outcome(name, args, known + [-1]), outcome(name, args, [0] + known + [-1])]
                expected = [(answer, logical(after)) for answer, after in expected]
                seen = (answer_of(lambda: getattr(vector, name)(*args)), logical(vector.tolist()))
                if seen not in expected:
                    mixed.append(args)
                    break
                known = seen[1]
        finally:
            done.set()

    def write_last_item():
        written = -1
        while not done.is_set():
            if vector[-1] != written:
                lost.append(written)
                return
            written -= 1
            vector[-1] = written

    run_together(use_member, lambda: shift_front(vector, done), write_last_item)
    assert mixed == [], f"{name}{tuple(mixed[0])} acted on neither state"
    assert lost == []


def keeps_the_items(member):
    """Whether the member's example call leaves a vector of distinct items with the
    same items, in any order (it reads them, or moves them: reverse, sort)."""
    vector = VI(range(1, 9))
    try:
        run(member, vector)
    except Exception:  # noqa: BLE001 - a call that needs more than the example gives
        return False
    return sorted(vector.tolist()) == list(range(1, 9))


ITEM_KEEPERS = [m for m in MEMBERS if m.storage == "keeps" and keeps_the_items(m)]


@pytest.mark.parametrize("member", ITEM_KEEPERS, ids=[m.name for m in ITEM_KEEPERS])
def test_a_member_that_keeps_the_items_neither_loses_nor_brings_back_one_that_another_thread_replaced(member):
    """One thread runs the member's example call over and over; another takes an
    item out (pop(i)) and puts a new one in its place. Whatever order the member
    leaves the items in, they are the first ones less those taken out, plus those
    put in: a member that wrote back items it read in an earlier step would bring
    back one taken out, or lose one put in."""
    items = list(range(1, 3001))
    vector = VI(items)
    fresh = iter(range(10_000, 1 << 30))
    taken, put = [], []
    done = threading.Event()
    rng = random.Random(7)

    def use_member():
        try:
            for _ in range(300):
                try:
                    run(member, vector)
                except (ValueError, IndexError):
                    pass  # the example's item was taken out (index)
        finally:
            done.set()

    def replace_items():
        while not done.is_set():
            i = rng.randrange(len(items))
            try:
                item = vector.pop(i)
            except BufferError:
                continue  # refused while the member's Python code runs (the items are pinned)
            new = next(fresh)
            while True:
                try:
                    vector.insert(i, new)
                    break
                except BufferError:
                    pass
            taken.append(item)
            put.append(new)

    run_together(use_member, replace_items)
    assert sorted(vector.tolist()) == sorted((Counter(items) + Counter(put) - Counter(taken)).elements())
