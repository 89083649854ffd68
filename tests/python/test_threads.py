"""Threads: the multiply functions and the constructor from a buffer let other
threads run while they work on a long vector, which stays pinned meanwhile: its
items may change, its size may not."""

import array
import threading

import pytest

from helpers import run_together
from vector_kinds import KINDS, VI, VQ

# Long enough for the functions to release the interpreter's lock.
LONG = 1 << 18

pytestmark = pytest.mark.memory_safety


def append_and_pop(vector, value, done, refused):
    """Appends `value` and pops it again until `done` is set, retrying each
    change that is refused (the message kept in `refused`)."""
    while not done.is_set():
        for change in (lambda: vector.append(value), vector.pop):
            while True:
                try:
                    change()
                    break
                except BufferError as error:
                    refused.append(str(error))


@pytest.mark.parametrize("kind", KINDS, ids=lambda kind: kind.cls.__name__)
def test_multiplies_on_two_threads_while_a_third_resizes_give_whole_results(kind):
    vector = kind.cls(array.array(kind.format, (i % 1000 for i in range(LONG))))
    expected = kind.multiply(vector, 3)
    extra = kind.cls([7])
    extra_product = kind.multiply(extra, 3)[0]
    done = threading.Event()
    refused = []

    def multiply():
        try:
            for _ in range(20):
                result = kind.multiply(vector, 3)
                # Whole: the items before the resizer's extra one, and that one if
                # the multiply started while it was there.
                assert len(result) in (LONG, LONG + 1)
                assert result[:LONG] == expected
                if len(result) > LONG:
                    assert result[LONG] == extra_product
        finally:
            done.set()

    run_together(multiply, multiply, lambda: append_and_pop(vector, 7, done, refused))
    assert all("while one of its operations reads its items" in message for message in refused)
    # Once the multiplies have returned, nothing holds the vector.
    vector.append(7)
    assert len(vector) == LONG + 1 and vector[LONG] == 7


@pytest.mark.parametrize("kind", KINDS, ids=lambda kind: kind.cls.__name__)
def test_a_vector_being_copied_into_a_new_one_cannot_be_resized_meanwhile(kind):
    source = kind.cls(array.array(kind.format, (i % 1000 for i in range(LONG))))
    copies = []
    refused = []
    done = threading.Event()

    def copy():
        try:
            for _ in range(20):
                copies.append(kind.cls(source))
                copies.append(kind.cls(memoryview(source)))
        finally:
            done.set()

    run_together(copy, lambda: append_and_pop(source, 1, done, refused))
    assert all("while a buffer of it is exported" in message or "reads its items" in message for message in refused)
    assert all(len(copy) in (LONG, LONG + 1) and copy[:LONG] == source[:LONG] for copy in copies)


@pytest.mark.parametrize("cls, bad", [(VI, 2**40), (VQ, -1)], ids=["VectorInt", "VectorULongInt"])
def test_a_long_buffer_with_a_value_out_of_range_is_refused_with_its_position(cls, bad):
    values = array.array("q", bytes(8 * LONG))
    values[LONG - 3] = bad
    with pytest.raises(TypeError, match=f"item {LONG - 3} is {bad}, outside the range"):
        cls(values)
