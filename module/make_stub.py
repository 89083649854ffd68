"""Writes the typed stub module/tamrix_pybind.pyi from the built module: one class
template over (class, item type), with each class's docstring as the class
carries it, and each function with its signature and docstring. The tests keep
the committed stub equal to what this writes (tests/python/test_typing.py).

    python module/make_stub.py            # rewrite module/tamrix_pybind.pyi
    python module/make_stub.py --check    # exit 1 if the committed stub differs
"""

import argparse
import pathlib
import sys
import textwrap

import tamrix_pybind as t

STUB = pathlib.Path(__file__).resolve().parent / "tamrix_pybind.pyi"

HEADER = '''"""{module_doc}"""

import sys
from collections.abc import MutableSequence
from typing import Any, ClassVar, Iterable, Iterator, SupportsFloat, overload

from typing_extensions import Buffer, Self, SupportsIndex

__version__: str
'''

CLASS = '''
class {cls}(MutableSequence[{item}]):
{doc}
    __hash__: ClassVar[None]  # type: ignore[assignment]
    @overload
    def __init__(self) -> None:
        """Make an empty vector"""
    @overload
    def __init__(self, iterable: Buffer, /) -> None:
        """Copy or convert a one-dimensional buffer of numbers (another {cls} too)"""
    @overload
    def __init__(self, iterable: Iterable[{item}], /) -> None:
        """Convert the items of an iterable"""
    def __bool__(self) -> bool:
        """Check whether the list is nonempty"""
    def __contains__(self, key: object, /) -> bool:
        """Return true if the container contains ``key``"""
    @overload
    def __delitem__(self, key: SupportsIndex, /) -> None:
        """Delete the list elements at index ``key``"""
    @overload
    def __delitem__(self, key: slice, /) -> None:
        """Delete list elements using a slice object"""
    def __eq__(self, value: object, /) -> bool:
        """Return self == value: the same items in the same order"""
    def __ne__(self, value: object, /) -> bool:
        """Return self != value: other items, or another order"""
    @overload
    def __getitem__(self, index: SupportsIndex, /) -> {item}:
        """Return the item at ``index``"""
    @overload
    def __getitem__(self, index: slice, /) -> {cls}:
        """Retrieve list elements using a slice object"""
    def __iter__(self) -> Iterator[{item}]:
        """Return an iterator over the items"""
    def __reversed__(self) -> Iterator[{item}]:
        """Return a reverse iterator over the list"""
    def __len__(self) -> int:
        """Return the number of items"""
    @overload
    def __setitem__(self, key: SupportsIndex, value: {item}, /) -> None:
        """Set the item at index ``key``"""
    @overload
    def __setitem__(self, key: slice, value: Iterable[{item}], /) -> None:
        """Assign list elements using a slice object"""
    def __iadd__(self, value: Iterable[{item}], /) -> Self:
        """Extend the list by appending all the items in the given list, and return it"""
    def __sizeof__(self) -> int:
        """Size in memory in bytes: the object and its items' storage"""
    if sys.version_info >= (3, 12):
        def __buffer__(self, flags: int, /) -> memoryview: ...
    # Pickling and copy: the state is (format, raw bytes), format "<d", ">i", ...
    def __getstate__(self) -> tuple[str, bytes]:
        """Return the pickled state: the format and the items' bytes (and attributes)"""
    def __setstate__(self, state: tuple[str, bytes], /) -> None:
        """Fill a new vector from a pickled state, or set a subclass's attributes"""
    def __copy__(self) -> Self:
        """Return a copy of the same class, with the same attributes"""
    def __deepcopy__(self, memo: dict[int, object]) -> Self:
        """Return a copy of the same class, with copies of the attributes"""
    def copy(self) -> {cls}:
        """Return a shallow copy of the list"""
    def tolist(self) -> list[{item}]:
        """Return the items as a list of Python numbers"""
    def __array__(self, dtype: Any = None, copy: bool | None = None) -> Any:
        """Return a numpy array that views the items (a copy if copy is true or dtype differs)"""
    def append(self, object: {item}, /) -> None:
        """Add an item to the end of the list"""
    def clear(self) -> None:
        """Clear the contents"""
    def count(self, value: object, /) -> int:
        """Return the number of times ``value`` appears in the list"""
    def index(self, value: object, /, start: SupportsIndex = 0, stop: SupportsIndex = 9223372036854775807) -> int:
        """Return the first index of ``value`` from ``start`` up to ``stop``; ValueError if there is none"""
    def extend(self, iterable: Iterable[{item}], /) -> None:
        """Extend the list by appending all the items in the given list"""
    def insert(self, index: SupportsIndex, object: {item}, /) -> None:
        """Insert an item at a given position."""
    def pop(self, index: SupportsIndex = -1, /) -> {item}:
        """Remove and return the item at ``index`` (the last by default)"""
    def remove(self, value: object, /) -> None:
        """Remove the first item from the list whose value is ``value``. It is an error if there is no such item."""
    def reverse(self) -> None:
        """Reverse the items in place"""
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
        return f'{indent}"""{lines[0]}"""'
    body = textwrap.indent("\n".join(lines[1:]), indent)
    body = "\n".join(line.rstrip() for line in body.split("\n"))
    return f'{indent}"""{lines[0]}\n{body}\n{indent}"""'


def stub():
    text = HEADER.format(module_doc=t.__doc__)
    for cls, item in CLASSES:
        text += CLASS.format(cls=cls.__name__, item=item, doc=docstring(cls.__doc__, "    "))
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
