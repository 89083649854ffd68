"""The module's face: names, classes, list-style members and the buffer protocol."""

import sys
import sysconfig

import pytest

import tamrix_pybind as t

from vector_kinds import CLASSES as CLASS_OBJECTS

pytestmark = pytest.mark.memory_safety

CLASSES = [cls.__name__ for cls in CLASS_OBJECTS]
FUNCTIONS = [
    "hello",
    "multiply_by_scalar_double",
    "multiply_by_scalar_int",
    "multiply_by_scalar_size_t",
    "get_tamrix_version",
]


def test_module_docstring_and_names_in_definition_order():
    assert t.__doc__ == "Python binding of Tamrix"
    public = [name for name in vars(t) if not name.startswith("__")]
    assert public == CLASSES + FUNCTIONS


@pytest.mark.parametrize("name", CLASSES)
def test_classes_belong_to_the_module(name):
    cls = getattr(t, name)
    assert cls.__module__ == "tamrix_pybind"
    assert cls.__qualname__ == name
    assert cls.__hash__ is None


@pytest.mark.skipif(not sysconfig.get_config_var("Py_GIL_DISABLED"), reason="a free-threaded build of CPython")
def test_the_import_keeps_a_free_threaded_interpreter_without_the_gil():
    # An extension that does not declare that it runs without the GIL turns it
    # back on when it is imported (with a RuntimeWarning).
    assert not sys._is_gil_enabled()


def test_repr_prints_class_and_elements():
    assert repr(t.VectorInt([1, 2])) == "VectorInt[1, 2]"
    assert repr(t.VectorDouble()) == "VectorDouble[]"
    assert repr(t.VectorULongInt([2**64 - 1])) == "VectorULongInt[18446744073709551615]"


def test_list_style_members(vector_kind):
    cls = vector_kind[0]
    v = cls([1, 2, 3])
    v.append(4)
    v.extend(cls([5]))
    v.extend([6])
    v.insert(0, 7)
    assert list(v) == [7, 1, 2, 3, 4, 5, 6]
    assert v.pop() == 6 and v.pop(0) == 7
    v[-1] = 9
    del v[0]
    assert list(v) == [2, 3, 4, 9]
    assert list(v[1:3]) == [3, 4] and isinstance(v[1:3], cls)
    assert v.count(3) == 1 and 4 in v and 8 not in v
    v.remove(3)
    assert len(v) == 3 and bool(v)
    assert v == cls([2, 4, 9]) and v != cls([2, 4])
    assert cls(v) == v and cls(v) is not v
    v.clear()
    assert not v
    with pytest.raises(IndexError):
        v.pop()
    with pytest.raises(ValueError):
        v.remove(1)


@pytest.mark.parametrize("left, right, equal", [
    ([0.0, 1.5], [-0.0, 1.5], True),
    ([float("nan")], [float("nan")], False),
    ([1.0, 2.0], [1.0, 2.0, 3.0], False),
    ([], [], True),
])
def test_vectors_compare_their_items_as_numbers_not_as_bytes(left, right, equal):
    v, w = t.VectorDouble(left), t.VectorDouble(right)
    assert (v == w) is equal and (v != w) is not equal


def test_buffer_reports_format_itemsize_and_is_writable(vector_kind):
    cls, _, fmt, itemsize, _ = vector_kind
    v = cls([1, 2, 3])
    view = memoryview(v)
    assert (view.format, view.itemsize, view.ndim, view.shape) == (fmt, itemsize, 1, (3,))
    assert view.strides == (itemsize,)
    assert not view.readonly
    view[1] = 7
    assert list(v) == [1, 7, 3]


def test_numpy_views_and_construction(vector_kind):
    np = pytest.importorskip("numpy")
    cls, _, _, _, dtype = vector_kind
    source = np.arange(5, dtype=dtype)
    v = cls(source)
    assert list(v) == list(source)
    source[0] = 4  # a copy was made: the vector keeps its value
    assert v[0] == 0
    view = np.asarray(v)  # zero copy: writes show through
    assert view.dtype == np.dtype(dtype)
    view[1] = 9
    assert v[1] == 9


def test_vector_double_from_float64_buffer_keeps_values_in_order():
    np = pytest.importorskip("numpy")
    values = np.array([0.5, -1.25, float("inf"), -0.0, 1e-300])
    assert list(t.VectorDouble(values)) == list(values)
