"""The vectors as the containers users already know: a MutableSequence with list's
members, membership through ==, an honest size, short messages whatever the size."""

import collections.abc
import random
import sys
import weakref
import unittest.mock

import pytest

import tamrix_pybind as t
from helpers import class_ids, run_isolated
from vector_kinds import CLASSES, VD, VI, VQ

pytestmark = pytest.mark.memory_safety


@class_ids
def test_a_vector_is_a_mutable_sequence_that_the_standard_library_takes(cls):
    v = cls(range(10))
    assert isinstance(v, collections.abc.MutableSequence)
    assert issubclass(cls, collections.abc.Sequence)
    assert sorted(random.Random(1).sample(v, 3)) == sorted(random.Random(1).sample(list(v), 3))


@class_ids
@pytest.mark.parametrize(
    "call",
    [lambda s: s.index(2), lambda s: s.index(2, 2), lambda s: s.index(2, -2), lambda s: s.index(3, 0, 3),
     lambda s: s.index(9), lambda s: s.index(2, 5), lambda s: s.index(2, 1, -5),
     lambda s: s.reverse(), lambda s: list(reversed(s)), lambda s: s.__iadd__([7, 8]),
     lambda s: s.__iadd__(5)],
    ids=["index", "index from", "index from the end", "index within", "index missing", "index past",
         "index empty range", "reverse", "reversed", "+=", "+= not iterable"],
)
def test_the_sequence_members_answer_as_a_list_does(cls, call):
    def outcome(sequence):
        try:
            result = call(sequence)
            result = "itself" if result is sequence else result
        except Exception as error:  # compared with the list's, errors included
            result = type(error).__name__
        return result, list(sequence)

    assert outcome(cls([1, 2, 3, 2])) == outcome([1, 2, 3, 2])


def test_a_reversed_iterator_follows_changes_as_a_lists_does():
    for change in (lambda s: s.append(9), lambda s: s.pop(), lambda s: s.clear(), lambda s: s.insert(0, 9)):
        v, lst = VI([1, 2, 3, 4]), [1, 2, 3, 4]
        it_v, it_l = reversed(v), reversed(lst)
        assert next(it_v) == next(it_l)
        change(v)
        change(lst)
        assert list(it_v) == list(it_l)
        assert list(it_v) == list(it_l) == []


class AlwaysEqual:
    def __eq__(self, other):
        return True

    __hash__ = None


@pytest.mark.parametrize(
    "cls, items, probe",
    [(VD, [0.1 + 0.2], pytest.approx(0.3)), (VI, [1, 2], unittest.mock.ANY), (VQ, [5], AlwaysEqual()),
     (VD, [1.0], True), (VI, [1], 1.0), (VI, [1], 1.5), (VQ, [1], -1), (VD, [2.0**53], 2**53 + 1),
     (VI, [1], "1"), (VD, [float("nan")], float("nan"))],
    ids=["approx", "mock.ANY", "always equal", "True", "1.0 in ints", "1.5 in ints", "-1 in unsigned",
         "2**53 + 1", "str", "nan"],
)
def test_membership_count_remove_and_index_compare_as_a_list_does(cls, items, probe):
    v, lst = cls(items), list(cls(items))
    assert (probe in v, v.count(probe)) == (probe in lst, lst.count(probe))
    for method in ("index", "remove"):
        try:
            expected = getattr(lst, method)(probe), list(lst)
        except ValueError:
            expected = "ValueError"
        try:
            got = getattr(v, method)(probe), list(v)
        except ValueError:
            got = "ValueError"
        assert got == expected


@class_ids
@pytest.mark.parametrize("keywords, positions", [({"stop": 4}, (0, 4)), ({"start": 2, "stop": 4}, (2, 4)),
                                                 ({"stop": 1}, (0, 1)), ({"start": 2}, (2,))],
                         ids=["stop", "start and stop", "stop before it", "start"])
def test_index_takes_start_and_stop_by_keyword_as_its_signature_names_them(cls, keywords, positions):
    items = [1, 2, 3, 2]

    def outcome(call):
        try:
            return call()
        except ValueError:
            return "ValueError"

    assert outcome(lambda: cls(items).index(2, **keywords)) == outcome(lambda: items.index(2, *positions))


@class_ids
def test_sizeof_answers_for_an_instance_whose_init_never_ran(cls):
    assert sys.getsizeof(cls.__new__(cls)) == sys.getsizeof(cls())


@class_ids
def test_the_classes_are_immutable_and_their_subclasses_are_their_authors(cls):
    if sys.version_info >= (3, 10):
        with pytest.raises(TypeError, match="immutable type"):
            cls.extra = 1
        with pytest.raises(TypeError, match="immutable type"):
            del cls.append
    assert (cls.__module__, cls.__qualname__) == ("tamrix_pybind", cls.__name__)

    class Sub(cls):
        pass

    Sub.extra = 1  # a subclass's author may add to it
    s = Sub([1])
    s.label = "x"  # __dict__ for subclasses
    assert weakref.ref(s)() is s and vars(s) == {"label": "x"}
    with pytest.raises(AttributeError):  # the classes themselves carry none
        cls([1]).label = "x"


@pytest.mark.parametrize("cls, itemsize", [(VD, 8), (VI, 4), (VQ, 8)])
def test_sizeof_counts_the_storage(cls, itemsize):
    small, large = sys.getsizeof(cls()), sys.getsizeof(cls(range(10**6)))
    assert large - small >= 10**6 * itemsize
    v = cls(range(10**6))
    del v[10:]
    assert sys.getsizeof(v) >= 10**6 * itemsize  # the storage is still reserved


def test_dask_counts_the_storage():
    sizeof = pytest.importorskip("dask.sizeof").sizeof
    assert sizeof(VD(range(10**6))) >= 8 * 10**6


# Calls whose messages would carry a vector of 10^7 items if anything printed it.
HUGE_MESSAGES = {
    "multiply with a str": "t.multiply_by_scalar_double(v, 'x')",
    "multiply with another class": "t.multiply_by_scalar_int(v, 2)",
    "append of a str": "v.append('x')",
    "append of a list of 10^7": "v.append(list(range(10**7)))",
    "insert past the end": "v.insert(10**8, 1.0)",
    "remove a missing item": "v.remove(-1.0)",
    "wrong arguments": "v.count()",
    "extended slice": "v[::2] = [1.0]",
    "repr": "raise TypeError(repr(v))",
}


@pytest.mark.parametrize("code", HUGE_MESSAGES.values(), ids=HUGE_MESSAGES.keys())
def test_no_message_carries_the_vector(code):
    out = run_isolated(
        f"""
        v = t.VectorDouble(np.arange(10**7, dtype=np.float64))
        try:
            {code}
        except Exception as error:
            print(len(str(error)))
        """
    )
    assert 0 < int(out) < 1000


@class_ids
def test_a_c_caller_without_a_view_to_fill_gets_a_buffer_error(cls):
    testcapi = pytest.importorskip("_testcapi")
    if not hasattr(testcapi, "getbuffer_with_null_view"):
        pytest.skip("this Python's _testcapi has no getbuffer_with_null_view")
    with pytest.raises(BufferError):
        testcapi.getbuffer_with_null_view(cls([1]))


def test_the_classes_keep_what_they_have_always_done():
    assert repr(VD([1 / 3])) == "VectorDouble[0.333333]"  # 6 significant digits
    with pytest.raises(IndexError):
        VI([1]).insert(5, 1)  # past the end is an error, unlike list.insert
    with pytest.raises(TypeError):
        VI([1]) < VI([2])  # no ordering
    assert (VI([1]) == VQ([1])) is False  # different classes are never equal
    for cls in CLASSES:
        with pytest.raises(TypeError):
            cls([1]) + cls([2])  # no concatenation: + would be ambiguous for numbers
        with pytest.raises(TypeError):
            cls([1]) * 2
