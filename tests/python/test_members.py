"""Every member of the vector classes has a row in members.py (the tests of views,
of instances whose __init__ never ran and of changes during iteration run the
rows), and the members that fill an instance fill only a new one."""

import pytest

from helpers import class_ids
from members import MEMBERS, run

pytestmark = pytest.mark.memory_safety


@class_ids
def test_every_member_has_a_row(cls):
    defined = {name for name, value in vars(cls).items() if type(value).__name__ == "method_descriptor"}
    assert defined == {m.name for m in MEMBERS}


@class_ids
@pytest.mark.parametrize("member", [m for m in MEMBERS if m.size == "fills"], ids=lambda m: m.name)
def test_the_filling_members_fill_only_a_new_instance(cls, member):
    fresh = cls.__new__(cls)
    run(member, fresh)
    assert list(fresh) == [1]
    live = cls([1, 2, 3])
    with pytest.raises(TypeError, match="already initialised"):
        run(member, live)
    assert list(live) == [1, 2, 3]
