"""The members of the vector classes, one row each, read from their declarations
(module/vector_members.py): the name, an example call (Python code on a vector `v`
of [1, 2, 3], `C` its class) that a list answers the same way where it has the
member, and what the call does to the items' storage:

    keeps    the storage stays where it is (items may be read or written)
    moves    the items move to another block at the same size (a shrink of the
             room beyond them): refused with BufferError while a view is alive
    changes  the size changes: refused with BufferError while a view is alive
    fills    it fills an instance whose __init__ never ran (refused on a live one)

The tests of views, of instances whose __init__ never ran and of changes during
iteration run every row; test_members.py checks that the classes have exactly
the declared members."""

import pathlib
import sys
from typing import NamedTuple

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[2] / "module"))
from member_declaration import load  # noqa: E402


class Member(NamedTuple):
    name: str
    code: str
    storage: str


MEMBERS = [Member(d.member.name, d.member.example, d.member.storage) for d in load()]

# Members that read the vector: refused on an instance whose __init__ never ran
# (__sizeof__ answers for any instance).
READERS = [m for m in MEMBERS if m.storage != "fills" and m.name != "__sizeof__"]
# Members that move the storage or change the size: refused under a view.
RESIZERS = [m for m in MEMBERS if m.storage in ("moves", "changes")]
KEEPERS = [m for m in MEMBERS if m.storage == "keeps"]


def run(member, v):
    """Runs the member's call on `v` (a vector or a list)."""
    return eval(member.code, {"v": v, "C": type(v)})
