"""Writes the typed stub module/tamrix_pybind.pyi from the built module and the
members' declarations (module/vector_members.py): each class with its docstring
as the class carries it and its members as declared, and each function with its
signature and docstring. The tests keep
the committed stub equal to what this writes (tests/python/test_typing.py).

    python module/make_stub.py            # rewrite module/tamrix_pybind.pyi
    python module/make_stub.py --check    # exit 1 if the committed stub differs
"""

import argparse
import pathlib
import sys
import textwrap

import tamrix_pybind as t
from member_declaration import load, stub_methods

STUB = pathlib.Path(__file__).resolve().parent / "tamrix_pybind.pyi"

HEADER = '''"""{module_doc}"""

import sys
from collections.abc import MutableSequence
from typing import Any, Callable, ClassVar, Iterable, Iterator, SupportsFloat, TypeVar, overload

from typing_extensions import Buffer, Never, Self, SupportsIndex

if sys.version_info >= (3, 9):
    from typing_extensions import disjoint_base as _disjoint_base
else:  # the newest mypy for Python 3.8 predates disjoint_base: the mark reads as nothing there
    _Class = TypeVar("_Class", bound=type)
    def _disjoint_base(cls: _Class, /) -> _Class: ...

__version__: str
'''

# A class: its docstring, what it says of itself besides its members, then its
# members, made from their declarations (module/vector_members.py). Each class
# is a disjoint base: its instances have a layout of their own, so no class can
# derive from two of them (or from one and another built-in with a layout).
CLASS = '''
@_disjoint_base
class {cls}(MutableSequence[{item}]):
{doc}
    __hash__: ClassVar[None]  # type: ignore[assignment]
    if sys.version_info >= (3, 12):
        def __buffer__(self, flags: int, /) -> memoryview: ...
    # A vector neither adds nor multiplies (these raise TypeError saying what to
    # use instead); numpy's operands take a vector as an array, as at run time.
    def __add__(self, value: Never, /) -> Never: ...
    def __radd__(self, value: Never, /) -> Never: ...
    def __mul__(self, value: Never, /) -> Never: ...
    def __rmul__(self, value: Never, /) -> Never: ...
'''

# (class, its items' Python type)
CLASSES = [(t.VectorDouble, "float"), (t.VectorInt, "int"), (t.VectorULongInt, "int")]

# (function, its typed signature after the name)
FUNCTIONS = [
    (t.hello, "(name: str | bytes) -> str"),
    (t.multiply_by_scalar_double, "(vec: VectorDouble, scalar: SupportsFloat | SupportsIndex) -> VectorDouble"),
    (t.multiply_by_scalar_int, "(vec: VectorInt, scalar: SupportsIndex) -> VectorInt"),
    (t.multiply_by_scalar_size_t, "(vec: VectorULongInt, scalar: SupportsIndex) -> VectorULongInt"),
    (t.get_tamrix_version, "() -> str"),
]


def docstring(text, indent):
    """`text` as a docstring at `indent`, each line without trailing blanks."""
    lines = [line.rstrip() for line in text.strip("\n").split("\n")]
    if len(lines) == 1:
        line = lines[0]
        if line.endswith('"'):  # it would run into the closing quotes
            line = line[:-1] + '\\"'
        return f'{indent}"""{line}"""'
    body = textwrap.indent("\n".join(lines[1:]), indent)
    body = "\n".join(line.rstrip() for line in body.split("\n"))
    return f'{indent}"""{lines[0]}\n{body}\n{indent}"""'


def members(cls, item):
    text = ""
    for declared in load():
        for head, doc in stub_methods(declared, cls, item):
            text += textwrap.indent(head, "    ") + ":\n" + docstring(doc, "        ") + "\n"
    return text


def stub():
    text = HEADER.format(module_doc=t.__doc__)
    for cls, item in CLASSES:
        text += CLASS.format(cls=cls.__name__, item=item, doc=docstring(cls.__doc__, "    "))
        text += members(cls.__name__, item)
    for function, signature in FUNCTIONS:
        doc = function.__doc__
        if doc.startswith(function.__name__ + "(") and " -> " in doc.split("\n", 1)[0]:
            doc = doc.split("\n\n", 1)[1]  # pybind11's typed signature line: the stub's types say it
        text += f"\ndef {function.__name__}{signature}:\n{docstring(doc, '    ')}\n"
    return text


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--check", action="store_true", help="compare with the committed stub instead of writing")
    if parser.parse_args().check:
        if STUB.read_text(encoding="utf-8") != stub():
            print(f"{STUB} differs from what the module gives: run python module/make_stub.py")
            return 1
        print(f"{STUB} is what the module gives")
        return 0
    STUB.write_text(stub(), encoding="utf-8")
    return 0


if __name__ == "__main__":
    sys.exit(main())
