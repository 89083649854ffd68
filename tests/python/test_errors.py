"""Answers and errors as a list gives them: membership, messages, indices of any
size, items that do not convert, sources whose errors pass through."""


import pytest

np = pytest.importorskip("numpy")

from helpers import HUGE, HUGE_IDS, IndexOf, class_ids, run_isolated
import tamrix_pybind as t
from vector_kinds import VD, VI, VQ

pytestmark = pytest.mark.memory_safety


# Membership, count and remove with items of any type: (class, items, probe).
PROBES = [
    (VD, [1.0, 2.0], "a"),
    (VD, [1.0, 2.0], None),
    (VD, [1.0, 2.0], 1),
    (VD, [1.0, 2.0], True),
    (VD, [2.0**53], 2**53 + 1),
    (VD, [1.0], 10**400),
    (VD, [float("inf")], float("inf")),
    (VI, [1, 2], 1.5),
    (VI, [1, 2], 1.0),
    (VI, [1, 2], 2**40),
    (VI, [1, 2], IndexOf(2)),
    (VI, [1, 2], np.int64(2)),
    (VD, [0.5], np.float32(0.5)),
    (VI, [-(2**31)], -(2.0**31)),
    (VI, [1], float("nan")),
    (VQ, [1, 2], -1),
    (VQ, [1, 2**64 - 1], 2**64 - 1),
    (VQ, [0], 2.0**64),
    (VQ, [1], b"\x01"),
]


@pytest.mark.parametrize("cls, items, probe", PROBES,
                         ids=[f"{c.__name__}-{type(p).__name__}-{i}" for i, (c, _, p) in enumerate(PROBES)])
def test_membership_count_and_remove_answer_as_a_list(cls, items, probe):
    v, lst = cls(items), list(items)
    assert (probe in v) == (probe in lst)
    assert v.count(probe) == lst.count(probe)
    if probe in lst:
        v.remove(probe)
        lst.remove(probe)
        assert list(v) == lst
    else:
        with pytest.raises(ValueError, match=rf"{cls.__name__}\.remove\(x\): x not in vector"):
            v.remove(probe)
        assert list(v) == items


# Every IndexError and ValueError says what went wrong.
MESSAGES = [
    ("pop from empty", lambda: VD().pop(), IndexError, "pop from empty VectorDouble"),
    ("pop index from empty", lambda: VD().pop(0), IndexError, "pop from empty VectorDouble"),
    ("pop index", lambda: VI([1]).pop(5), IndexError, "VectorInt pop index out of range"),
    ("index", lambda: VD([1.0])[99], IndexError, "VectorDouble index out of range"),
    ("negative index", lambda: VQ([1])[-2], IndexError, "VectorULongInt index out of range"),
    ("assignment", lambda: VI([1]).__setitem__(1, 0), IndexError, "VectorInt assignment index out of range"),
    ("deletion", lambda: VI([1]).__delitem__(-2), IndexError, "VectorInt assignment index out of range"),
    ("insert", lambda: VI([1]).insert(3, 0), IndexError, "VectorInt insert index out of range"),
    ("remove", lambda: VD([1.0]).remove(2.0), ValueError, r"VectorDouble\.remove\(x\): x not in vector"),
    ("extended slice size", lambda: VD([1.0, 2.0]).__setitem__(slice(None, None, 2), VD([1.0, 2.0])), ValueError,
     "attempt to assign sequence of size 2 to extended slice of size 1"),
]


@pytest.mark.parametrize("call, error, message", [m[1:] for m in MESSAGES], ids=[m[0] for m in MESSAGES])
def test_errors_say_what_went_wrong(call, error, message):
    with pytest.raises(error, match=f"^{message}"):
        call()




@pytest.mark.parametrize("index", HUGE, ids=HUGE_IDS)
@pytest.mark.parametrize(
    "call",
    [lambda v, i: v[i], lambda v, i: v.__getitem__(i), lambda v, i: v.__setitem__(i, 1),
     lambda v, i: v.__delitem__(i), lambda v, i: v.pop(i), lambda v, i: v.insert(i, 1)],
    ids=["v[i]", "__getitem__", "__setitem__", "__delitem__", "pop", "insert"],
)
def test_an_integer_index_of_any_size_is_an_index_error(call, index):
    v = VI([1, 2])
    with pytest.raises(IndexError, match="out of range"):
        call(v, index)
    assert list(v) == [1, 2]


@pytest.mark.parametrize(
    "cls, items, position, type_name",
    [(VI, [1, 2, "x"], 2, "str"), (VI, [1.5], 0, "float"), (VD, [1.0, None], 1, "NoneType"), (VD, "ab", 0, "str")],
)
@pytest.mark.parametrize("how", ["constructor", "extend"])
def test_an_item_that_does_not_convert_is_a_type_error_naming_it(cls, items, position, type_name, how):
    v = cls([7])
    with pytest.raises(TypeError, match=f"^{cls.__name__} item {position} of type {type_name} does not convert"):
        cls(items) if how == "constructor" else v.extend(items)
    assert list(v) == [7]


# An integer that does not fit: its position, its value and the range, in one line.
OUT_OF_RANGE = [
    (VI, [1, 2**31], "VectorInt item 1 is 2147483648, outside the range of a native 32-bit signed int "
                     r"\(-2147483648 to 2147483647\)"),
    (VI, [-(2**31) - 1], "VectorInt item 0 is -2147483649, outside the range"),
    (VQ, [3, -1], "VectorULongInt item 1 is -1, outside the range of a native 64-bit unsigned int "
                  r"\(0 to 18446744073709551615\)"),
    (VQ, [2**64], "VectorULongInt item 0 is 18446744073709551616, outside the range"),
    (VD, [10**400], r"VectorDouble item 0 is 1000000000.*\.\.\..*0000, outside the range of a native double"),
]


@pytest.mark.parametrize("cls, items, message", OUT_OF_RANGE)
@pytest.mark.parametrize("how", ["constructor", "extend", "slice assignment"])
def test_an_integer_that_does_not_fit_is_named_with_its_position_and_the_range(cls, items, message, how):
    v = cls([7])
    with pytest.raises(TypeError, match="^" + message) as raised:
        if how == "constructor":
            cls(items)
        elif how == "extend":
            v.extend(items)
        else:
            v[0:1] = items
    assert list(v) == [7] and "\n" not in str(raised.value) and len(str(raised.value)) < 300


@class_ids
@pytest.mark.parametrize("call", [lambda v, x: v.append(x), lambda v, x: v.insert(0, x),
                                  lambda v, x: v.__setitem__(0, x)], ids=["append", "insert", "item assignment"])
def test_an_argument_that_does_not_fit_names_its_value_and_the_range(cls, call):
    too_large = {VD: 10**400, VI: 2**31, VQ: 2**64}[cls]
    v = cls([7] * 10**6)
    with pytest.raises(TypeError, match=f"^{cls.__name__} item {str(too_large)[:20]}.* is outside the range of a native"):
        call(v, too_large)
    assert len(v) == 10**6 and v[0] == 7


class OnceIterable:
    """Iterable once; a second __iter__ is an error."""

    def __init__(self, items):
        self.items, self.calls = items, 0

    def __iter__(self):
        self.calls += 1
        if self.calls > 1:
            raise AssertionError("iterated twice")
        return iter(self.items)


class RaisingIterable:
    def __init__(self, error):
        self.error = error

    def __iter__(self):
        raise self.error


@class_ids
@pytest.mark.parametrize("how", ["constructor", "extend"])
def test_a_source_is_iterated_once_and_its_errors_pass_through(cls, how):
    source = OnceIterable([1, 2])
    v = cls(source) if how == "constructor" else cls()
    if how == "extend":
        v.extend(source)
    assert list(v) == [1, 2] and source.calls == 1
    for error in (KeyError("from __iter__"), KeyboardInterrupt(), TypeError("own message")):
        with pytest.raises(type(error)) as raised:
            cls(RaisingIterable(error)) if how == "constructor" else v.extend(RaisingIterable(error))
        assert raised.value is error
    assert list(v) == [1, 2]


def test_no_message_suggests_a_conversion_that_could_change_values():
    with pytest.raises(TypeError) as raised:
        VI(np.array([1, 2**31]))
    assert "asarray" not in str(raised.value) and "dtype" not in str(raised.value)


@class_ids
@pytest.mark.parametrize("how", ["constructor", "extend", "slice assignment"])
def test_a_size_beyond_memory_is_a_memory_error(cls, how):
    huge = range(2**62)
    with pytest.raises(MemoryError, match=f"cannot make a {cls.__name__} of {2**62} items of .* bytes"):
        if how == "constructor":
            cls(huge)
        elif how == "extend":
            cls().extend(huge)
        else:
            cls([1])[0:1] = huge


@pytest.mark.parametrize("text", ["é" * 300, "€" * 300, "😀" * 300, "a" + "😀" * 299],
                         ids=["2-byte", "3-byte", "4-byte", "4-byte offset"])
def test_a_long_repr_that_is_not_ascii_is_cut_between_characters(text):
    class Named:
        def __repr__(self):
            return text

    with pytest.raises(TypeError, match="incompatible function arguments") as raised:
        VD().append(Named())
    message = str(raised.value)
    assert "..." in message and len(message) < 2000


@pytest.mark.parametrize("call", ["VD(**kw)", "t.multiply_by_scalar_double(**kw)"], ids=["member", "function"])
def test_keyword_values_are_held_while_the_message_runs_their_reprs(call):
    out = run_isolated(
        f"""
        class Emptier:
            def __repr__(self):
                kw.clear()
                return "Emptier"
        class Victim:
            def __repr__(self):
                return "Victim"
        kw = {{"a": Emptier(), "b": Victim()}}
        try:
            {call}
        except TypeError as error:
            print(str(error).splitlines()[-1])
        """
    )
    assert out == "Invoked with: kwargs: a=Emptier, b=Victim\n"


@class_ids
@pytest.mark.parametrize("how", ["extend", "+=", "slice assignment"])
def test_extend_and_slice_assignment_take_a_buffer_as_the_constructor_does(cls, how):
    source = np.array([5, 2**40, 7], dtype=np.int64)
    v = cls([1])
    run = {"extend": lambda: v.extend(source), "+=": lambda: v.__iadd__(source),
           "slice assignment": lambda: v.__setitem__(slice(1, 1), source)}[how]
    if cls is VI:  # converted value by value, and refused whole
        with pytest.raises(TypeError, match="^VectorInt item 1 is 1099511627776, outside the range"):
            run()
        assert list(v) == [1]
    else:
        run()
        assert list(v) == [1, 5, 2**40, 7]


@pytest.mark.parametrize("multiply, cls, scalar, range_text", [
    (t.multiply_by_scalar_int, VI, 2**31, "native 32-bit signed int (-2147483648 to 2147483647)"),
    (t.multiply_by_scalar_int, VI, -(2**31) - 1, "native 32-bit signed int (-2147483648 to 2147483647)"),
    (t.multiply_by_scalar_size_t, VQ, -1, "native 64-bit unsigned int (0 to 18446744073709551615)"),
    (t.multiply_by_scalar_size_t, VQ, 2**64, "native 64-bit unsigned int (0 to 18446744073709551615)"),
    (t.multiply_by_scalar_double, VD, 10**400, "native double (about -1.8e308 to 1.8e308)"),
], ids=["int above", "int below", "size_t negative", "size_t above", "double beyond"])
def test_a_multiply_scalar_out_of_range_is_one_line_naming_it_and_the_range(multiply, cls, scalar, range_text):
    with pytest.raises(TypeError) as raised:
        multiply(cls([1]), scalar)
    message = str(raised.value)
    assert "\n" not in message
    assert message.startswith(f"scalar {str(scalar)[:20]}") and message.endswith(f"is outside the range of a {range_text}")


# A module function given what it does not take: pybind11's message, each
# argument cut short, and for a multiply a last line that says how to make its vector.
MISMATCHES = [
    ("list", lambda: t.multiply_by_scalar_double([1.0] * 10**5, 2), "<list of 100000 items>, 2",
     "Hint: vec must be a tamrix_pybind.VectorDouble; make one of the list's items with "
     "tamrix_pybind.VectorDouble(vec)"),
    ("tuple", lambda: t.multiply_by_scalar_int((1, 2), 2), "(1, 2), 2",
     "Hint: vec must be a tamrix_pybind.VectorInt; make one of the tuple's items with tamrix_pybind.VectorInt(vec)"),
    ("ndarray by keyword", lambda: t.multiply_by_scalar_size_t(vec=np.arange(3), scalar=2),
     "kwargs: vec=array([0, 1, 2]), scalar=2",
     "Hint: vec must be a tamrix_pybind.VectorULongInt; make one of the numpy.ndarray's items with "
     "tamrix_pybind.VectorULongInt(vec)"),
    ("other class", lambda: t.multiply_by_scalar_double(VI([1]), scalar=2), "VectorInt[1]; kwargs: scalar=2",
     "Hint: vec is a tamrix_pybind.VectorInt: multiply it with tamrix_pybind.multiply_by_scalar_int, or make a "
     "VectorDouble of it with tamrix_pybind.VectorDouble(vec)"),
    ("scalar", lambda: t.multiply_by_scalar_int(VI([1]), 2.5), "VectorInt[1], 2.5", None),
    ("None", lambda: t.multiply_by_scalar_int(None, 2), "None, 2", None),
    ("hello", lambda: t.hello(list(range(10**5))), "<list of 100000 items>", None),
]


@pytest.mark.parametrize("call, invoked, hint", [m[1:] for m in MISMATCHES], ids=[m[0] for m in MISMATCHES])
def test_a_function_mismatch_cuts_its_arguments_short_and_says_how_to_make_the_vector(call, invoked, hint):
    with pytest.raises(TypeError, match=r"^\w+\(\): incompatible function arguments\. The following") as raised:
        call()
    lines = str(raised.value).splitlines()
    assert lines[1].startswith("    1. (") and lines[2] == ""
    assert lines[3] == f"Invoked with: {invoked}"
    assert lines[4:] == ([hint] if hint else [])


OPERATORS = [
    ("v + w", lambda: VD([1.0]) + VD([2.0]), "+: 'tamrix_pybind.VectorDouble' and 'tamrix_pybind.VectorDouble'",
     "v.extend(items) or v += items"),
    ("v + list", lambda: VI([1]) + [2], "+: 'tamrix_pybind.VectorInt' and 'list'", "v.extend(items) or v += items"),
    ("v * 2", lambda: VI([1]) * 2, "*: 'tamrix_pybind.VectorInt' and 'int'",
     "tamrix_pybind.multiply_by_scalar_int(v, number)"),
    ("2.5 * v", lambda: 2.5 * VD([1.0]), "*: 'float' and 'tamrix_pybind.VectorDouble'",
     "tamrix_pybind.multiply_by_scalar_double(v, number)"),
    ("v * w", lambda: VQ([1]) * VD([1.0]), "*: 'tamrix_pybind.VectorULongInt' and 'tamrix_pybind.VectorDouble'",
     "tamrix_pybind.multiply_by_scalar_size_t(v, number)"),
]


@pytest.mark.parametrize("call, operands, instead", [o[1:] for o in OPERATORS], ids=[o[0] for o in OPERATORS])
def test_an_operator_a_vector_lacks_says_what_to_use_instead(call, operands, instead):
    with pytest.raises(TypeError) as raised:
        call()
    assert str(raised.value).startswith(f"unsupported operand type(s) for {operands}; ")
    assert str(raised.value).endswith(instead) and "\n" not in str(raised.value)


@pytest.mark.parametrize("call, expected", [
    (lambda v: v + np.array([10.0, 20.0]), [11.0, 22.0]),
    (lambda v: np.array([10.0, 20.0]) * v, [10.0, 40.0]),
    (lambda v: v * np.float64(2), [2.0, 4.0]),
    (lambda v: np.int64(1) + v, [2.0, 3.0]),
], ids=["v + ndarray", "ndarray * v", "v * float64", "int64 + v"])
def test_numpy_operands_still_make_arrays_of_a_vector(call, expected):
    result = call(VD([1.0, 2.0]))
    assert isinstance(result, np.ndarray) and result.tolist() == expected
