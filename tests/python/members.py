"""The members of the vector classes, one row each: the name, a call (Python code
on a vector `v` of [1, 2, 3], `C` its class) that a list answers the same way where
it has the member, and what the call does to the items' storage:

    keeps    the storage stays where it is (items may be read or written)
    moves    the items move to another block at the same size (a shrink of the
             room beyond them): refused with BufferError while a view is alive
    changes  the size changes: refused with BufferError while a view is alive
    fills    it fills an instance whose __init__ never ran (refused on a live one)

The tests of views, of instances whose __init__ never ran and of changes during
iteration run every row; a member of the classes without a row fails
test_members.py."""

from typing import NamedTuple


class Member(NamedTuple):
    name: str
    code: str
    storage: str


MEMBERS = [
    Member("__init__", "v.__init__([1])", "fills"),
    Member("__setstate__", "v.__setstate__(C([1]).__getstate__())", "fills"),
    Member("__getstate__", "v.__getstate__()", "keeps"),
    Member("__reduce__", "v.__reduce__()", "keeps"),
    Member("__reduce_ex__", "v.__reduce_ex__(2)", "keeps"),
    Member("__copy__", "v.__copy__() == v", "keeps"),
    Member("__deepcopy__", "v.__deepcopy__({}) == v", "keeps"),
    Member("copy", "v.copy() == v", "keeps"),
    Member("tolist", "v.tolist() == [1, 2, 3]", "keeps"),
    Member("__array__", "v.__array__().tolist() == [1, 2, 3]", "keeps"),
    Member("__eq__", "v == C([1, 2, 3])", "keeps"),
    Member("__ne__", "v != C([1])", "keeps"),
    Member("count", "v.count(2)", "keeps"),
    Member("index", "v.index(2)", "keeps"),
    Member("__contains__", "2 in v", "keeps"),
    Member("__repr__", "repr(v)", "keeps"),
    Member("__iter__", "list(iter(v))", "keeps"),
    Member("__bool__", "bool(v)", "keeps"),
    Member("__len__", "len(v)", "keeps"),
    Member("__getitem__", "v[1]", "keeps"),
    Member("__setitem__", "v.__setitem__(-1, 5)", "keeps"),
    Member("reverse", "v.reverse()", "keeps"),
    Member("__reversed__", "list(reversed(v))", "keeps"),
    Member("__sizeof__", "v.__sizeof__() > 0", "keeps"),
    Member("append", "v.append(4)", "changes"),
    Member("extend", "v.extend([7, 8])", "changes"),
    Member("__iadd__", "v.__iadd__([7, 8])", "changes"),
    Member("insert", "v.insert(0, 9)", "changes"),
    Member("pop", "v.pop()", "changes"),
    Member("remove", "v.remove(2)", "changes"),
    Member("clear", "v.clear()", "changes"),
    Member("__delitem__", "v.__delitem__(0)", "changes"),
]

# Members that read the vector: refused on an instance whose __init__ never ran
# (__sizeof__ answers for any instance).
READERS = [m for m in MEMBERS if m.storage != "fills" and m.name != "__sizeof__"]
# Members that move the storage or change the size: refused under a view.
RESIZERS = [m for m in MEMBERS if m.storage in ("moves", "changes")]
KEEPERS = [m for m in MEMBERS if m.storage == "keeps"]


def run(member, v):
    """Runs the member's call on `v` (a vector or a list)."""
    return eval(member.code, {"v": v, "C": type(v)})
