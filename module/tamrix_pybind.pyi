"""Python binding of Tamrix"""

from typing import ClassVar, Generic, Iterable, Iterator, SupportsFloat, TypeVar, overload

from typing_extensions import Buffer, SupportsIndex

__version__: str

_T = TypeVar("_T")
_V = TypeVar("_V", bound="_Vector")  # type: ignore[type-arg]

class _Vector(Generic[_T]):
    # List-like storage of one element type, with the buffer protocol:
    # memoryview(v) and numpy.asarray(v) share its memory.
    __hash__: ClassVar[None]  # type: ignore[assignment]
    def __bool__(self) -> bool:
        """Check whether the list is nonempty"""
    def __contains__(self, x: _T) -> bool:  # type: ignore[override]
        """Return true the container contains ``x``"""
    @overload
    def __delitem__(self, arg0: SupportsIndex) -> None:
        """Delete the list elements at index ``i``"""
    @overload
    def __delitem__(self, arg0: slice) -> None:
        """Delete list elements using a slice object"""
    def __eq__(self, arg0: object) -> bool: ...
    def __ne__(self, arg0: object) -> bool: ...
    @overload
    def __getitem__(self: _V, s: slice) -> _V:
        """Retrieve list elements using a slice object"""
    @overload
    def __getitem__(self, arg0: SupportsIndex) -> _T: ...
    def __iter__(self) -> Iterator[_T]: ...
    def __len__(self) -> int: ...
    @overload
    def __setitem__(self, arg0: SupportsIndex, arg1: _T) -> None: ...
    @overload
    def __setitem__(self: _V, arg0: slice, arg1: _V) -> None:
        """Assign list elements using a slice object"""
    def __buffer__(self, flags: int, /) -> memoryview: ...
    # Pickling and copy: the state is (format, raw bytes), format "<d", ">i", ...
    def __getstate__(self) -> tuple[str, bytes]: ...
    def __setstate__(self, arg0: tuple[str, bytes]) -> None: ...
    def append(self, x: _T) -> None:
        """Add an item to the end of the list"""
    def clear(self) -> None:
        """Clear the contents"""
    def count(self, x: _T) -> int:
        """Return the number of times ``x`` appears in the list"""
    @overload
    def extend(self: _V, L: _V) -> None:
        """Extend the list by appending all the items in the given list"""
    @overload
    def extend(self, L: Iterable[_T]) -> None: ...
    def insert(self, i: SupportsIndex, x: _T) -> None:
        """Insert an item at a given position."""
    @overload
    def pop(self) -> _T:
        """Remove and return the last item"""
    @overload
    def pop(self, i: SupportsIndex) -> _T:
        """Remove and return the item at index ``i``"""
    def remove(self, x: _T) -> None:
        """Remove the first item from the list whose value is x. It is an error if there is no such item."""

class VectorDouble(_Vector[float]):
    """A list of float (C double), format "d"."""
    @overload
    def __init__(self) -> None: ...
    @overload
    def __init__(self, arg0: Buffer, /) -> None:
        """Copies a one-dimensional buffer of the same format, or another VectorDouble."""
    @overload
    def __init__(self, arg0: Iterable[float], /) -> None: ...

class VectorInt(_Vector[int]):
    """A list of 32-bit signed int, format "i"."""
    @overload
    def __init__(self) -> None: ...
    @overload
    def __init__(self, arg0: Buffer, /) -> None:
        """Copies a one-dimensional buffer of the same format, or another VectorInt."""
    @overload
    def __init__(self, arg0: Iterable[int], /) -> None: ...

class VectorULongInt(_Vector[int]):
    """A list of 64-bit unsigned int, format "Q"."""
    @overload
    def __init__(self) -> None: ...
    @overload
    def __init__(self, arg0: Buffer, /) -> None:
        """Copies a one-dimensional buffer of the same format, or another VectorULongInt."""
    @overload
    def __init__(self, arg0: Iterable[int], /) -> None: ...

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
