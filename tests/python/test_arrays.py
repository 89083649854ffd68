"""numpy and pandas without iterating: __array__ views the vector's memory (or
copies it when asked), and objects that offer an array but no buffer (a pandas
Series) come into a vector through that array."""

import importlib.util
import math

import pytest

np = pytest.importorskip("numpy")

from helpers import class_ids
from vector_kinds import BY_CLASS, VD, VI, VQ

pytestmark = pytest.mark.memory_safety


class ArrayOnly:
    """Offers __array__ and nothing else: no buffer, not iterable."""

    def __init__(self, array):
        self.array = array

    def __array__(self, dtype=None, copy=None):
        return self.array


@class_ids
def test_array_views_the_items_and_holds_the_vector_size(cls):
    v = cls([1, 2, 3])
    a = v.__array__()
    assert a.dtype == np.dtype(BY_CLASS[cls].dtype) and a.tolist() == [1, 2, 3]
    a[0] = 7
    assert v[0] == 7
    with pytest.raises(BufferError):
        v.append(4)
    del a
    v.append(4)
    assert list(v) == [7, 2, 3, 4]


@pytest.mark.parametrize("kwargs, shares", [({}, True), ({"copy": None}, True), ({"copy": True}, False),
                                            ({"dtype": "float32"}, False), ({"dtype": "float32", "copy": True}, False)],
                         ids=["default", "copy None", "copy True", "other dtype", "other dtype copied"])
def test_array_copies_only_when_asked_or_when_the_dtype_differs(kwargs, shares):
    v = VD([1.5, 2.5])
    a = v.__array__(**kwargs)
    assert a.tolist() == [1.5, 2.5] and np.shares_memory(a, np.asarray(v)) is shares
    assert a.dtype == np.dtype(kwargs.get("dtype", "float64"))


def test_array_without_a_copy_refuses_another_dtype():
    with pytest.raises(ValueError, match="Unable to avoid copy"):
        VI([1]).__array__("int64", copy=False)
    assert VI([1]).__array__("int32", copy=False).tolist() == [1]


def test_numpy_functions_take_a_vector_through_array():
    v = VQ([3, 1, 2])
    assert np.array(v, copy=True).tolist() == [3, 1, 2]
    assert np.sort(v).tolist() == [1, 2, 3] and list(v) == [3, 1, 2]


def test_array_of_an_instance_whose_init_never_ran_is_refused():
    with pytest.raises(TypeError, match="not initialised"):
        VD.__new__(VD).__array__()


@pytest.mark.parametrize("use", [
    lambda cls, source: list(cls(source)),
    lambda cls, source: (lambda v: (v.extend(source), list(v))[1])(cls([0])),
    lambda cls, source: (lambda v: (v.__setitem__(slice(0, 1), source), list(v))[1])(cls([0, 9])),
], ids=["constructor", "extend", "slice assignment"])
def test_an_object_with_array_but_no_buffer_comes_in_through_it(use):
    got = use(VI, ArrayOnly(np.array([4, 5], dtype=np.int64)))
    assert got in ([4, 5], [0, 4, 5], [4, 5, 9])


def test_an_array_method_that_gives_no_buffer_is_refused():
    with pytest.raises(TypeError, match=r"__array__\(\) of ArrayOnly gave a list, not a buffer"):
        VD(ArrayOnly([1.0]))


# --- pandas --------------------------------------------------------------------------


@pytest.fixture
def pd():
    return pytest.importorskip("pandas")


@class_ids
def test_a_series_and_a_frame_take_a_vector_at_its_dtype(pd, cls):
    v = cls([1, 2, 3])
    series = pd.Series(v)
    assert series.dtype == np.dtype(BY_CLASS[cls].dtype) and series.tolist() == [1, 2, 3]
    frame = pd.DataFrame({"x": v})
    assert frame["x"].dtype == series.dtype and frame["x"].tolist() == [1, 2, 3]


def test_a_series_comes_into_a_vector_whole_or_not_at_all(pd):
    assert list(VD(pd.Series([0.5, 1.5]))) == [0.5, 1.5]
    v = VI([1])
    v.extend(pd.Series([2, 3]))
    v[0:1] = pd.Series([7, 8])
    assert list(v) == [7, 8, 2, 3]
    with pytest.raises(TypeError, match="item 1 is 2147483648, outside the range"):
        v.extend(pd.Series([1, 2**31]))
    assert list(v) == [7, 8, 2, 3]


@pytest.mark.parametrize("column", [lambda pd, a: pd.Series(a), lambda pd, a: pd.Index(a)], ids=["Series", "Index"])
def test_a_column_of_a_numpy_dtype_comes_through_its_array_its_nan_kept(pd, column):
    # (pandas exports the same column to Arrow with its NaN as a null)
    v = VD(column(pd, np.array([1.0, np.nan, -0.0])))
    assert v[0] == 1.0 and math.isnan(v[1]) and math.copysign(1.0, v[2]) == -1.0
    v.extend(column(pd, np.array([np.nan])))
    assert len(v) == 4 and math.isnan(v[3])


class TypedArrayWithArrow(ArrayOnly):
    """An array of a NumPy dtype that also offers Arrow data, which it refuses to give."""

    @property
    def dtype(self):
        return self.array.dtype

    def __arrow_c_array__(self, requested_schema=None):
        raise AssertionError("the items of a NumPy dtype are read through __array__")


@class_ids
def test_an_object_of_a_numpy_dtype_is_read_through_its_array_not_arrow(cls):
    assert list(cls(TypedArrayWithArrow(np.array([1, 2], dtype=BY_CLASS[cls].dtype)))) == [1, 2]


@class_ids
@pytest.mark.parametrize("source", ["ndarray", "Series", "list", "memoryview"])
def test_inplace_add_extends_the_vector_before_the_right_operand_can_add(pd, cls, source):
    items = {"ndarray": lambda: np.array([1, 2, 3], dtype=BY_CLASS[cls].dtype),
             "Series": lambda: pd.Series([1, 2, 3], dtype=BY_CLASS[cls].dtype), "list": lambda: [1, 2, 3],
             "memoryview": lambda: memoryview(cls([1, 2, 3]))}[source]()
    v = before = cls([10, 20, 30])
    v += items
    assert v is before and list(v) == [10, 20, 30, 1, 2, 3]


@pytest.mark.parametrize("cls", [VI, VQ], ids=["VectorInt", "VectorULongInt"])
def test_a_missing_value_of_a_nullable_integer_column_is_named_where_it_is(pd, cls):
    # A nullable integer column holding NA comes through Arrow where pandas
    # exports it and pyarrow is installed (the NA a null); else pandas gives its
    # array as floats with NaN (older releases as objects, refused by their format).
    column = pd.Series([1, 2, None, 4], dtype="Int64")
    has_arrow = hasattr(column, "__arrow_c_stream__") and importlib.util.find_spec("pyarrow") is not None
    for source in (np.array([1.0, 2.0, np.nan, 4.0]), column):
        if source is column and column.__array__().dtype.kind != "f" and not has_arrow:
            continue
        with pytest.raises(TypeError, match=f"^{cls.__name__} item 2 is (nan \\(a missing value\\?\\)|null)"):
            cls(source)
    assert list(cls(column.dropna().to_numpy(dtype="int64"))) == [1, 2, 4]
