"""The vector classes and their element types: the one table that every test and
tests/dump_face.py read."""

from typing import Any, Callable, NamedTuple

import tamrix_pybind as t


class VectorKind(NamedTuple):
    cls: type
    multiply: Callable[..., Any]
    format: str  # the buffer format letter
    itemsize: int  # bytes per item
    dtype: str  # the numpy dtype with the same items


KINDS = [
    VectorKind(t.VectorDouble, t.multiply_by_scalar_double, "d", 8, "float64"),
    VectorKind(t.VectorInt, t.multiply_by_scalar_int, "i", 4, "int32"),
    VectorKind(t.VectorULongInt, t.multiply_by_scalar_size_t, "Q", 8, "uint64"),
]
CLASSES = [kind.cls for kind in KINDS]
BY_CLASS = {kind.cls: kind for kind in KINDS}

# Short names for the tables of cases.
VD, VI, VQ = CLASSES
