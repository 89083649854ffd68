"""Hostile callbacks, made from the members' declarations: every parameter of every
member is handed, in turn, an object whose hooks (__eq__, __index__, __float__,
__iter__, a key's __call__, __bool__) change the vector while the member runs:
they append to it, clear it, write an item, take a view of it, or raise. Whatever
the member makes of that, it answers or raises a clear Python exception, and
the vector is whole afterwards: its length is its items' count, its items are
numbers, and once the views are released nothing still holds it."""

import pathlib
import sys

import pytest

from vector_kinds import CLASSES

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[2] / "module"))
from member_declaration import load  # noqa: E402

pytestmark = pytest.mark.memory_safety


class Raised(Exception):
    """What the hostile hooks raise."""


ACTIONS = {
    "append": lambda v, views: v.append(1),
    "clear": lambda v, views: v.clear(),
    "write": lambda v, views: v.__setitem__(0, 7) if len(v) else None,
    "view": lambda v, views: views.append(memoryview(v)),
    "raise": lambda v, views: (_ for _ in ()).throw(Raised("from a hook")),
}


class Hostile:
    """Every hook acts on the vector, then answers as a harmless value would."""

    def __init__(self, act):
        self.act = act

    def __eq__(self, other):
        self.act()
        return False

    __hash__ = None

    def __index__(self):
        self.act()
        return 0

    def __float__(self):
        self.act()
        return 1.0

    def __bool__(self):
        self.act()
        return False

    def __iter__(self):
        self.act()
        return iter([1, 2])

    def __call__(self, item):
        self.act()
        return item


def harmless(parameter, cls):
    """A value that the parameter takes without Python code of its own."""
    if parameter.type == "{self}":
        return cls([1])
    if parameter.type == "dict":
        return {}
    if parameter.name == "iterable" or parameter.type == "Iterable":
        return [1]
    if parameter.type in ("bool", "bool | None"):
        return False
    if parameter.name in ("dtype", "requested_schema", "key") and parameter.default == "None":
        return None
    return 1 if parameter.name in ("object", "value", "state") else 0


CALLS = [(d.member.name, d.parameters, i) for d in load() for i in range(len(d.parameters))]


def call(vector, name, parameters, hostile_at, hostile):
    args, kwargs = [], {}
    for i, parameter in enumerate(parameters):
        if i > hostile_at and parameter.default is not None:
            break  # the rest left to their defaults
        value = hostile if i == hostile_at else harmless(parameter, type(vector))
        if parameter.passing == "keyword":
            kwargs[parameter.name] = value
        else:
            args.append(value)
    return getattr(vector, name)(*args, **kwargs)


@pytest.mark.parametrize("cls", CLASSES, ids=lambda cls: cls.__name__)
@pytest.mark.parametrize("action", ACTIONS, ids=list(ACTIONS))
@pytest.mark.parametrize("name, parameters, hostile_at", CALLS,
                         ids=[f"{name}.{parameters[i].name}" for name, parameters, i in CALLS])
def test_a_member_handed_a_hostile_object_answers_or_raises_and_leaves_the_vector_whole(
        cls, action, name, parameters, hostile_at):
    vector = cls([1, 2, 3])
    views = []
    hostile = Hostile(lambda: ACTIONS[action](vector, views))
    try:
        call(vector, name, parameters, hostile_at, hostile)
    except SystemError:
        raise
    except Exception as refused:  # noqa: BLE001 - any clear exception is an answer
        # (one line, or a mismatch's list of the forms a member takes)
        assert "\n" not in str(refused) or "incompatible function arguments" in str(refused)
    for view in views:
        view.release()
    items = vector.tolist()
    assert len(vector) == len(items)
    assert all(type(item) in (int, float) for item in items)
    vector.append(1)  # nothing holds the vector any more
    assert vector.tolist() == items + [1]
