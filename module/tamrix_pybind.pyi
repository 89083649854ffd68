"""Python binding of Tamrix"""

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

@_disjoint_base
class VectorDouble(MutableSequence[float]):
    """A list-like vector of native double items (Python float), stored contiguously.

    Its memory is shared through the buffer protocol (format "d", item size 8):
    memoryview(v) and numpy.asarray(v) view it without a copy, and while such a
    view is alive the size of the vector is fixed (resizing raises BufferError).
    It pickles on every protocol, without a copy out of band with protocol 5.
    repr() prints the items with 6 significant digits; list(v) gives their exact
    values.

    Built empty, from a one-dimensional buffer of numbers (numpy dtype float64 is
    copied as it is; other integer and floating types are converted value by
    value), as a copy of another VectorDouble, or from any iterable of numbers.
    """
    __hash__: ClassVar[None]  # type: ignore[assignment]
    if sys.version_info >= (3, 12):
        def __buffer__(self, flags: int, /) -> memoryview: ...
    # A vector neither adds nor multiplies (these raise TypeError saying what to
    # use instead); numpy's operands take a vector as an array, as at run time.
    def __add__(self, value: Never, /) -> Never: ...
    def __radd__(self, value: Never, /) -> Never: ...
    def __mul__(self, value: Never, /) -> Never: ...
    def __rmul__(self, value: Never, /) -> Never: ...
    @overload
    def __init__(self, iterable: Buffer, /) -> None:
        """Copy or convert a one-dimensional buffer of numbers"""
    @overload
    def __init__(self) -> None:
        """Make an empty vector"""
    @overload
    def __init__(self, iterable: Iterable[float], /) -> None:
        """Convert the items of an iterable"""
    def __setstate__(self, state: tuple[str, bytes], /) -> None:
        """Fill a new vector from a pickled state, or set a subclass's attributes"""
    def __getstate__(self) -> tuple[str, bytes]:
        """Return the pickled state: the format and the items' bytes (and attributes)"""
    def __reduce__(self) -> str | tuple[Any, ...]:
        """Return the state for pickling"""
    def __reduce_ex__(self, protocol: SupportsIndex) -> str | tuple[Any, ...]:
        """Return the state for pickling with ``protocol`` (from 5 on, the items as a pickle.PickleBuffer)"""
    def __copy__(self) -> Self:
        """Return a copy of the same class, with the same attributes"""
    def __deepcopy__(self, memo: dict[int, object]) -> Self:
        """Return a copy of the same class, with copies of the attributes"""
    def copy(self) -> VectorDouble:
        """Return a shallow copy of the list"""
    def __array__(self, dtype: Any = None, copy: bool | None = None) -> Any:
        """Return a numpy array that views the items (a copy if copy is true or dtype differs)"""
    def __arrow_c_schema__(self) -> object:
        """Return the Arrow schema of the items: a PyCapsule "arrow_schema\""""
    def __arrow_c_array__(self, requested_schema: object = None) -> tuple[object, object]:
        """Return the items as an Arrow array without a copy: PyCapsules "arrow_schema" and "arrow_array" (the vector keeps its size until the consumer releases the array)"""
    def __arrow_c_stream__(self, requested_schema: object = None) -> object:
        """Return the items as an Arrow stream of one array without a copy: a PyCapsule "arrow_array_stream\""""
    def tolist(self) -> list[float]:
        """Return the items as a list of Python numbers"""
    def __eq__(self, value: object, /) -> bool:
        """Return self == value: the same items in the same order"""
    def __ne__(self, value: object, /) -> bool:
        """Return self != value: other items, or another order"""
    def count(self, value: object, /) -> int:
        """Return the number of times ``value`` appears in the list"""
    def index(self, value: object, /, start: SupportsIndex = 0, stop: SupportsIndex = 9223372036854775807) -> int:
        """Return the first index of ``value`` from ``start`` up to ``stop``; ValueError if there is none"""
    def remove(self, value: object, /) -> None:
        """Remove the first item from the list whose value is ``value``. It is an error if there is no such item."""
    def __contains__(self, key: object, /) -> bool:
        """Return true if the container contains ``key``"""
    def __repr__(self) -> str:
        """Return the canonical string representation of this list."""
    def append(self, object: float, /) -> None:
        """Add an item to the end of the list"""
    def clear(self) -> None:
        """Clear the contents"""
    def insert(self, index: SupportsIndex, object: float, /) -> None:
        """Insert an item at a given position."""
    def pop(self, index: SupportsIndex = -1, /) -> float:
        """Remove and return the item at ``index``"""
    @overload
    def extend(self, iterable: VectorDouble, /) -> None:
        """Extend the list by appending all the items in the given list"""
    @overload
    def extend(self, iterable: Iterable[float], /) -> None:
        """Extend the list by appending all the items in the given list"""
    def __iadd__(self, value: Iterable[float], /) -> Self:
        """Extend the list by appending all the items in the given list, and return it"""
    def reverse(self) -> None:
        """Reverse the items in place"""
    def sort(self, *, key: Callable[[float], Any] | None = None, reverse: bool = False) -> None:
        """Sort the items in place, in ascending order (descending if ``reverse`` is true), as list.sort does: stably, and with ``key`` called once per item. A NaN sorts after every number (before them if ``reverse`` is true); -0.0 and 0.0 are equal and keep their order."""
    def __reversed__(self) -> Iterator[float]:
        """Return a reverse iterator over the list"""
    def __sizeof__(self) -> int:
        """Size in memory in bytes: the object and its items' storage"""
    def __iter__(self) -> Iterator[float]:
        """Return an iterator over the items"""
    def __bool__(self) -> bool:
        """Check whether the list is nonempty"""
    def __len__(self) -> int:
        """Return the number of items"""
    @overload
    def __getitem__(self, index: SupportsIndex, /) -> float:
        """Return the item at ``index``"""
    @overload
    def __getitem__(self, index: slice, /) -> VectorDouble:
        """Retrieve list elements using a slice object"""
    @overload
    def __setitem__(self, key: SupportsIndex, value: float, /) -> None:
        """Set the item at index ``key``"""
    @overload
    def __setitem__(self, key: slice, value: Iterable[float], /) -> None:
        """Assign list elements using a slice object"""
    @overload
    def __delitem__(self, key: SupportsIndex, /) -> None:
        """Delete the list elements at index ``key``"""
    @overload
    def __delitem__(self, key: slice, /) -> None:
        """Delete list elements using a slice object"""

@_disjoint_base
class VectorInt(MutableSequence[int]):
    """A list-like vector of native 32-bit signed int items (Python int), stored contiguously.

    Its memory is shared through the buffer protocol (format "i", item size 4):
    memoryview(v) and numpy.asarray(v) view it without a copy, and while such a
    view is alive the size of the vector is fixed (resizing raises BufferError).
    It pickles on every protocol, without a copy out of band with protocol 5.

    Built empty, from a one-dimensional buffer of numbers (numpy dtype int32 is
    copied as it is; other integer types are converted value by value, a value
    that does not fit is refused, and so are floats),
    as a copy of another VectorInt, or from any iterable of numbers.
    """
    __hash__: ClassVar[None]  # type: ignore[assignment]
    if sys.version_info >= (3, 12):
        def __buffer__(self, flags: int, /) -> memoryview: ...
    # A vector neither adds nor multiplies (these raise TypeError saying what to
    # use instead); numpy's operands take a vector as an array, as at run time.
    def __add__(self, value: Never, /) -> Never: ...
    def __radd__(self, value: Never, /) -> Never: ...
    def __mul__(self, value: Never, /) -> Never: ...
    def __rmul__(self, value: Never, /) -> Never: ...
    @overload
    def __init__(self, iterable: Buffer, /) -> None:
        """Copy or convert a one-dimensional buffer of numbers"""
    @overload
    def __init__(self) -> None:
        """Make an empty vector"""
    @overload
    def __init__(self, iterable: Iterable[int], /) -> None:
        """Convert the items of an iterable"""
    def __setstate__(self, state: tuple[str, bytes], /) -> None:
        """Fill a new vector from a pickled state, or set a subclass's attributes"""
    def __getstate__(self) -> tuple[str, bytes]:
        """Return the pickled state: the format and the items' bytes (and attributes)"""
    def __reduce__(self) -> str | tuple[Any, ...]:
        """Return the state for pickling"""
    def __reduce_ex__(self, protocol: SupportsIndex) -> str | tuple[Any, ...]:
        """Return the state for pickling with ``protocol`` (from 5 on, the items as a pickle.PickleBuffer)"""
    def __copy__(self) -> Self:
        """Return a copy of the same class, with the same attributes"""
    def __deepcopy__(self, memo: dict[int, object]) -> Self:
        """Return a copy of the same class, with copies of the attributes"""
    def copy(self) -> VectorInt:
        """Return a shallow copy of the list"""
    def __array__(self, dtype: Any = None, copy: bool | None = None) -> Any:
        """Return a numpy array that views the items (a copy if copy is true or dtype differs)"""
    def __arrow_c_schema__(self) -> object:
        """Return the Arrow schema of the items: a PyCapsule "arrow_schema\""""
    def __arrow_c_array__(self, requested_schema: object = None) -> tuple[object, object]:
        """Return the items as an Arrow array without a copy: PyCapsules "arrow_schema" and "arrow_array" (the vector keeps its size until the consumer releases the array)"""
    def __arrow_c_stream__(self, requested_schema: object = None) -> object:
        """Return the items as an Arrow stream of one array without a copy: a PyCapsule "arrow_array_stream\""""
    def tolist(self) -> list[int]:
        """Return the items as a list of Python numbers"""
    def __eq__(self, value: object, /) -> bool:
        """Return self == value: the same items in the same order"""
    def __ne__(self, value: object, /) -> bool:
        """Return self != value: other items, or another order"""
    def count(self, value: object, /) -> int:
        """Return the number of times ``value`` appears in the list"""
    def index(self, value: object, /, start: SupportsIndex = 0, stop: SupportsIndex = 9223372036854775807) -> int:
        """Return the first index of ``value`` from ``start`` up to ``stop``; ValueError if there is none"""
    def remove(self, value: object, /) -> None:
        """Remove the first item from the list whose value is ``value``. It is an error if there is no such item."""
    def __contains__(self, key: object, /) -> bool:
        """Return true if the container contains ``key``"""
    def __repr__(self) -> str:
        """Return the canonical string representation of this list."""
    def append(self, object: int, /) -> None:
        """Add an item to the end of the list"""
    def clear(self) -> None:
        """Clear the contents"""
    def insert(self, index: SupportsIndex, object: int, /) -> None:
        """Insert an item at a given position."""
    def pop(self, index: SupportsIndex = -1, /) -> int:
        """Remove and return the item at ``index``"""
    @overload
    def extend(self, iterable: VectorInt, /) -> None:
        """Extend the list by appending all the items in the given list"""
    @overload
    def extend(self, iterable: Iterable[int], /) -> None:
        """Extend the list by appending all the items in the given list"""
    def __iadd__(self, value: Iterable[int], /) -> Self:
        """Extend the list by appending all the items in the given list, and return it"""
    def reverse(self) -> None:
        """Reverse the items in place"""
    def sort(self, *, key: Callable[[int], Any] | None = None, reverse: bool = False) -> None:
        """Sort the items in place, in ascending order (descending if ``reverse`` is true), as list.sort does: stably, and with ``key`` called once per item. A NaN sorts after every number (before them if ``reverse`` is true); -0.0 and 0.0 are equal and keep their order."""
    def __reversed__(self) -> Iterator[int]:
        """Return a reverse iterator over the list"""
    def __sizeof__(self) -> int:
        """Size in memory in bytes: the object and its items' storage"""
    def __iter__(self) -> Iterator[int]:
        """Return an iterator over the items"""
    def __bool__(self) -> bool:
        """Check whether the list is nonempty"""
    def __len__(self) -> int:
        """Return the number of items"""
    @overload
    def __getitem__(self, index: SupportsIndex, /) -> int:
        """Return the item at ``index``"""
    @overload
    def __getitem__(self, index: slice, /) -> VectorInt:
        """Retrieve list elements using a slice object"""
    @overload
    def __setitem__(self, key: SupportsIndex, value: int, /) -> None:
        """Set the item at index ``key``"""
    @overload
    def __setitem__(self, key: slice, value: Iterable[int], /) -> None:
        """Assign list elements using a slice object"""
    @overload
    def __delitem__(self, key: SupportsIndex, /) -> None:
        """Delete the list elements at index ``key``"""
    @overload
    def __delitem__(self, key: slice, /) -> None:
        """Delete list elements using a slice object"""

@_disjoint_base
class VectorULongInt(MutableSequence[int]):
    """A list-like vector of native 64-bit unsigned int items (Python int), stored contiguously.

    Its memory is shared through the buffer protocol (format "Q", item size 8):
    memoryview(v) and numpy.asarray(v) view it without a copy, and while such a
    view is alive the size of the vector is fixed (resizing raises BufferError).
    It pickles on every protocol, without a copy out of band with protocol 5.

    Built empty, from a one-dimensional buffer of numbers (numpy dtype uint64 is
    copied as it is; other integer types are converted value by value, a value
    that does not fit is refused, and so are floats),
    as a copy of another VectorULongInt, or from any iterable of numbers.
    """
    __hash__: ClassVar[None]  # type: ignore[assignment]
    if sys.version_info >= (3, 12):
        def __buffer__(self, flags: int, /) -> memoryview: ...
    # A vector neither adds nor multiplies (these raise TypeError saying what to
    # use instead); numpy's operands take a vector as an array, as at run time.
    def __add__(self, value: Never, /) -> Never: ...
    def __radd__(self, value: Never, /) -> Never: ...
    def __mul__(self, value: Never, /) -> Never: ...
    def __rmul__(self, value: Never, /) -> Never: ...
    @overload
    def __init__(self, iterable: Buffer, /) -> None:
        """Copy or convert a one-dimensional buffer of numbers"""
    @overload
    def __init__(self) -> None:
        """Make an empty vector"""
    @overload
    def __init__(self, iterable: Iterable[int], /) -> None:
        """Convert the items of an iterable"""
    def __setstate__(self, state: tuple[str, bytes], /) -> None:
        """Fill a new vector from a pickled state, or set a subclass's attributes"""
    def __getstate__(self) -> tuple[str, bytes]:
        """Return the pickled state: the format and the items' bytes (and attributes)"""
    def __reduce__(self) -> str | tuple[Any, ...]:
        """Return the state for pickling"""
    def __reduce_ex__(self, protocol: SupportsIndex) -> str | tuple[Any, ...]:
        """Return the state for pickling with ``protocol`` (from 5 on, the items as a pickle.PickleBuffer)"""
    def __copy__(self) -> Self:
        """Return a copy of the same class, with the same attributes"""
    def __deepcopy__(self, memo: dict[int, object]) -> Self:
        """Return a copy of the same class, with copies of the attributes"""
    def copy(self) -> VectorULongInt:
        """Return a shallow copy of the list"""
    def __array__(self, dtype: Any = None, copy: bool | None = None) -> Any:
        """Return a numpy array that views the items (a copy if copy is true or dtype differs)"""
    def __arrow_c_schema__(self) -> object:
        """Return the Arrow schema of the items: a PyCapsule "arrow_schema\""""
    def __arrow_c_array__(self, requested_schema: object = None) -> tuple[object, object]:
        """Return the items as an Arrow array without a copy: PyCapsules "arrow_schema" and "arrow_array" (the vector keeps its size until the consumer releases the array)"""
    def __arrow_c_stream__(self, requested_schema: object = None) -> object:
        """Return the items as an Arrow stream of one array without a copy: a PyCapsule "arrow_array_stream\""""
    def tolist(self) -> list[int]:
        """Return the items as a list of Python numbers"""
    def __eq__(self, value: object, /) -> bool:
        """Return self == value: the same items in the same order"""
    def __ne__(self, value: object, /) -> bool:
        """Return self != value: other items, or another order"""
    def count(self, value: object, /) -> int:
        """Return the number of times ``value`` appears in the list"""
    def index(self, value: object, /, start: SupportsIndex = 0, stop: SupportsIndex = 9223372036854775807) -> int:
        """Return the first index of ``value`` from ``start`` up to ``stop``; ValueError if there is none"""
    def remove(self, value: object, /) -> None:
        """Remove the first item from the list whose value is ``value``. It is an error if there is no such item."""
    def __contains__(self, key: object, /) -> bool:
        """Return true if the container contains ``key``"""
    def __repr__(self) -> str:
        """Return the canonical string representation of this list."""
    def append(self, object: int, /) -> None:
        """Add an item to the end of the list"""
    def clear(self) -> None:
        """Clear the contents"""
    def insert(self, index: SupportsIndex, object: int, /) -> None:
        """Insert an item at a given position."""
    def pop(self, index: SupportsIndex = -1, /) -> int:
        """Remove and return the item at ``index``"""
    @overload
    def extend(self, iterable: VectorULongInt, /) -> None:
        """Extend the list by appending all the items in the given list"""
    @overload
    def extend(self, iterable: Iterable[int], /) -> None:
        """Extend the list by appending all the items in the given list"""
    def __iadd__(self, value: Iterable[int], /) -> Self:
        """Extend the list by appending all the items in the given list, and return it"""
    def reverse(self) -> None:
        """Reverse the items in place"""
    def sort(self, *, key: Callable[[int], Any] | None = None, reverse: bool = False) -> None:
        """Sort the items in place, in ascending order (descending if ``reverse`` is true), as list.sort does: stably, and with ``key`` called once per item. A NaN sorts after every number (before them if ``reverse`` is true); -0.0 and 0.0 are equal and keep their order."""
    def __reversed__(self) -> Iterator[int]:
        """Return a reverse iterator over the list"""
    def __sizeof__(self) -> int:
        """Size in memory in bytes: the object and its items' storage"""
    def __iter__(self) -> Iterator[int]:
        """Return an iterator over the items"""
    def __bool__(self) -> bool:
        """Check whether the list is nonempty"""
    def __len__(self) -> int:
        """Return the number of items"""
    @overload
    def __getitem__(self, index: SupportsIndex, /) -> int:
        """Return the item at ``index``"""
    @overload
    def __getitem__(self, index: slice, /) -> VectorULongInt:
        """Retrieve list elements using a slice object"""
    @overload
    def __setitem__(self, key: SupportsIndex, value: int, /) -> None:
        """Set the item at index ``key``"""
    @overload
    def __setitem__(self, key: slice, value: Iterable[int], /) -> None:
        """Assign list elements using a slice object"""
    @overload
    def __delitem__(self, key: SupportsIndex, /) -> None:
        """Delete the list elements at index ``key``"""
    @overload
    def __delitem__(self, key: slice, /) -> None:
        """Delete list elements using a slice object"""

def hello(name: str | bytes) -> str:
    """hello(name)

    Says hello to name

    Args:
        name (str): The name to say hello with

    Returns:
        str
    """

def multiply_by_scalar_double(vec: VectorDouble, scalar: SupportsFloat | SupportsIndex) -> VectorDouble:
    """multiply_by_scalar_double(vec, scalar)

    Multiplies a double vector

    Args:
        vec (tamrix_pybind.VectorDouble): A list of double numbers
        scalar (float): A scalar number to multiply the list by.

    Returns:
        tamrix_pybind.VectorDouble
    """

def multiply_by_scalar_int(vec: VectorInt, scalar: SupportsIndex) -> VectorInt:
    """multiply_by_scalar_int(vec, scalar)

    Multiplies an int vector

    Args:
        vec (tamrix_pybind.VectorInt): A list of int numbers
        scalar (int): A scalar number to multiply the list by.

    Returns:
        tamrix_pybind.VectorInt
    """

def multiply_by_scalar_size_t(vec: VectorULongInt, scalar: SupportsIndex) -> VectorULongInt:
    """multiply_by_scalar_size_t(vec, scalar)

    Multiplies a size_t vector

    Args:
        vec (tamrix_pybind.VectorULongInt): A list of size_t numbers
        scalar (int): A scalar number to multiply the list by.

    Returns:
        tamrix_pybind.VectorULongInt
    """

def get_tamrix_version() -> str:
    """Get Tamrix Version"""
