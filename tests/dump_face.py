"""Prints, as JSON, everything of tamrix_pybind that a user reads: the docstring of the
module, of each class, function and member, and the messages of typical errors.

Every build the tests run (pybind11 2.13 and 3, each Python version) compares its
output with tests/face.json, and any difference fails the run:

    python tests/dump_face.py                               # print it
    python tests/dump_face.py --compare tests/face.json     # compare, exit 1 if different
    python tests/dump_face.py > tests/face.json             # after a deliberate change
"""

import argparse
import difflib
import json
import pathlib
import sys

import tamrix_pybind as t

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent / "python"))
from vector_kinds import CLASSES  # noqa: E402


def member_docs(cls):
    """The members the module defines (CPython adds slot wrappers such as __buffer__
    that differ between Python versions), and what else the class says of itself."""
    docs = {name: value.__doc__ for name, value in vars(cls).items()
            if type(value).__name__ in ("instancemethod", "method_descriptor")}
    docs["__hash__ is None"] = cls.__hash__ is None
    return docs


def iterator_face(kind):
    return {"name": f"{kind.__module__}.{kind.__qualname__}", "doc": kind.__doc__,
            "__length_hint__": kind.__length_hint__.__doc__}


def error_messages():
    calls = {
        "float for int scalar": lambda: t.multiply_by_scalar_int(t.VectorInt(), 2.5),
        "list for vec": lambda: t.multiply_by_scalar_double([1.0], 2.0),
        "other class for vec": lambda: t.multiply_by_scalar_double(t.VectorInt([1]), 2.0),
        "vectors added": lambda: t.VectorDouble() + t.VectorDouble(),
        "vector times a number": lambda: t.VectorInt() * 2,
        "None for name": lambda: t.hello(None),
        "item that does not convert": lambda: t.VectorInt([1.5]),
        "append of a str": lambda: t.VectorDouble().append("x"),
        "constructor from None": lambda: t.VectorInt(None),
        "index out of range": lambda: t.VectorInt()[3],
        "extended slice size mismatch": lambda: t.VectorInt([1, 2, 3]).__setitem__(slice(0, 3, 2), t.VectorInt()),
        "item out of range": lambda: t.VectorInt().append(2**31),
        "resize while viewed": lambda: (lambda v, m: v.append(1))(*(lambda v: (v, memoryview(v)))(t.VectorInt())),
        "buffer of floats for ints": lambda: t.VectorInt(memoryview(b"\0" * 8).cast("d")),
        "buffer of no numbers": lambda: t.VectorInt(memoryview(b"ab").cast("c")),
        "class assignment": lambda: setattr(t.VectorInt(), "__class__", t.VectorDouble),
        "bad pickled state": lambda: t.VectorInt.__new__(t.VectorInt).__setstate__(("<d", b"")),
    }
    messages = {}
    for name, call in calls.items():
        try:
            call()
        except Exception as error:  # every one of them raises
            messages[name] = f"{type(error).__name__}: {error}"
    return messages


def main():
    classes = CLASSES
    face = {
        "module": t.__doc__,
        "names": [name for name in vars(t) if not name.startswith("__")],
        "functions": {f.__name__: f.__doc__ for f in vars(t).values() if callable(f) and not isinstance(f, type)},
        "classes": {cls.__name__: {"doc": cls.__doc__, "members": member_docs(cls)} for cls in classes},
        "iterators": {cls.__name__: iterator_face(type(iter(cls()))) for cls in classes},
        "errors": error_messages(),
    }
    text = json.dumps(face, indent=1, sort_keys=True) + "\n"
    parser = argparse.ArgumentParser()
    parser.add_argument("--compare", metavar="REFERENCE", help="compare with this file instead of printing")
    args = parser.parse_args()
    if args.compare is None:
        sys.stdout.write(text)
        return 0
    reference = pathlib.Path(args.compare).read_text(encoding="utf-8")
    if text == reference:
        print(f"what users read equals {args.compare}")
        return 0
    sys.stdout.writelines(difflib.unified_diff(reference.splitlines(True), text.splitlines(True),
                                               args.compare, "this build"))
    return 1


if __name__ == "__main__":
    sys.exit(main())
