"""The vector classes have exactly the declared members (members.py reads the
declarations; the tests of views, of instances whose __init__ never ran and of
changes during iteration run them), the members that fill an instance fill only a
new one, every member and function has a signature that inspect reads, with a
list's parameter names, and calls are matched to the declared parameters."""

import inspect
import re

import pytest

import tamrix_pybind as t
from helpers import class_ids
from members import MEMBERS, run
from vector_kinds import VI

pytestmark = pytest.mark.memory_safety


@class_ids
def test_the_classes_have_the_declared_members(cls):
    defined = {name for name, value in vars(cls).items() if type(value).__name__ == "method_descriptor"}
    assert defined == {m.name for m in MEMBERS}


@class_ids
@pytest.mark.parametrize("member", [m for m in MEMBERS if m.storage == "fills"], ids=lambda m: m.name)
def test_the_filling_members_fill_only_a_new_instance(cls, member):
    fresh = cls.__new__(cls)
    run(member, fresh)
    assert list(fresh) == [1]
    live = cls([1, 2, 3])
    with pytest.raises(TypeError, match="already initialised"):
        run(member, live)
    assert list(live) == [1, 2, 3]


@class_ids
@pytest.mark.parametrize("member", MEMBERS, ids=lambda m: m.name)
def test_every_member_has_a_signature_with_a_list_s_names(cls, member):
    signature = inspect.signature(getattr(cls, member.name))
    names = list(signature.parameters)
    assert names[0] == "self" and not any(re.fullmatch(r"arg\d+|[A-Z]|[a-z]", n) for n in names[1:])
    if hasattr(list, member.name) and member.name not in ("__init__", "__getitem__", "__reduce_ex__"):
        assert names == list(inspect.signature(getattr(list, member.name)).parameters)


@pytest.mark.parametrize("function, names", [
    (t.hello, ["name"]),
    (t.multiply_by_scalar_double, ["vec", "scalar"]),
    (t.multiply_by_scalar_int, ["vec", "scalar"]),
    (t.multiply_by_scalar_size_t, ["vec", "scalar"]),
    (t.get_tamrix_version, []),
], ids=lambda f: getattr(f, "__name__", ""))
def test_every_function_has_a_signature_and_its_docstring_starts_with_its_name(function, names):
    assert list(inspect.signature(function).parameters) == names
    assert function.__doc__.startswith(function.__name__ + "(") and "\n--\n" not in function.__doc__


@pytest.mark.parametrize("call", [
    lambda v: v.append(x=4),
    lambda v: v.insert(i=0, x=4),
    lambda v: v.extend(L=[4]),
    lambda v: v.pop(i=0),
    lambda v: v.count(x=1),
    lambda v: v.index(x=1, stop=3),
    lambda v: v.remove(x=1),
    lambda v: v.__getitem__(s=slice(0, 1)),
], ids=["append", "insert", "extend", "pop", "count", "index", "remove", "getitem"])
def test_the_keyword_names_of_earlier_releases_still_work(call):
    call(VI([1, 2, 3]))


@pytest.mark.parametrize("call", [
    lambda v: v.pop(index=0),
    lambda v: v.count(value=1),
    lambda v: v.insert(0, i=1),
    lambda v: v.index(1, 0, start=0),
    lambda v: v.count(),
    lambda v: v.append(1, 2),
    lambda v: v.clear(1),
    lambda v: v.__deepcopy__({}, memo={}),
], ids=["positional-only by name", "positional-only by name (count)", "given twice (older name)",
        "given twice", "left out", "one too many", "none taken", "given twice (keyword)"])
def test_calls_that_fit_no_signature_are_refused_with_the_overloads(call):
    v = VI([1, 2, 3])
    with pytest.raises(TypeError, match=r"\(\): incompatible function arguments. The following argument types are "
                                        r"supported:\n    1\. \(self: tamrix_pybind\.VectorInt"):
        call(v)
    assert list(v) == [1, 2, 3]


@pytest.mark.parametrize("call, result", [
    (lambda v: v.__array__(copy=True).tolist(), [1, 2, 3]),
    (lambda v: v.index(3, stop=3), 2),
    (lambda v: v.__deepcopy__(memo={}).tolist(), [1, 2, 3]),
    (lambda v: v.__reduce_ex__(protocol=2)[0].__name__, "__newobj__"),
], ids=["second by keyword", "third by keyword", "by keyword", "protocol by keyword"])
def test_parameters_that_take_keywords_take_them(call, result):
    assert call(VI([1, 2, 3])) == result
