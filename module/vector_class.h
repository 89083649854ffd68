// The Python face of the vector types: list-style members, the buffer protocol,
// pickling. One template serves every element type in element_types.h.
//
// No sequence of Python calls may make an instance read or write memory it does
// not own. The rules that keep it so:
//   - Every member and slot reaches the vector through the gate (vector_gate.h),
//     after the Python code that its arguments run: an instance whose __init__
//     never ran is refused with TypeError, and a change of size is refused with
//     BufferError while a buffer of the vector is exported.
//   - A constructor converts first and installs its value only into an instance
//     that is still empty; __init__ or __setstate__ on an initialised instance is
//     a TypeError.
//   - Iterators hold the instance and an index and re-check the length each step
//     (vector_iterator.h).
//   - Slice bounds are read after the slice's __index__ calls, against the length
//     at that moment; a vector assigned or extended from itself reads a copy.
//   - __class__ cannot be reassigned, so an instance always holds its own type.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <pybind11/operators.h>
#include <pybind11/pybind11.h>

#include "buffer_format.h"
#include "kernel.h"
#include "python_names.h"
#include "vector_gate.h"
#include "vector_iterator.h"

namespace tamrix::binding {

// --- Helpers without templates (vector_class.cpp) ------------------------------

// Sets "<class_name> <what>" as an IndexError.
void set_index_error(const std::string& class_name, const char* what);
[[noreturn]] void throw_index_error(const std::string& class_name, const char* what);

// The value of an __index__ object, clamped to the Py_ssize_t range (so that a
// huge index is simply out of range); false with an exception set if __index__
// fails.
bool index_value(PyObject* index, Py_ssize_t* value);
Py_ssize_t checked_index_value(AnyIndex index);

// `index` made non-negative against `size` (negative counts from the end); false
// if it is out of range.
bool normalise(Py_ssize_t* index, std::size_t size);

int refuse_class_assignment(PyObject* self, PyObject* name, PyObject* value);

// A slice resolved against the current length: `length` items, the first at
// `start`, then every `step`.
struct SliceRange {
    Py_ssize_t start;
    Py_ssize_t step;
    Py_ssize_t length;
};

// Runs the slice's __index__ calls (Python code that may resize the vector);
// `resolve` then applies the bounds to the length as it is afterwards.
struct UnpackedSlice {
    Py_ssize_t start;
    Py_ssize_t stop;
    Py_ssize_t step;
};
UnpackedSlice unpack(const py::slice& slice);
SliceRange resolve(UnpackedSlice slice, std::size_t size);

// The instance's __dict__ if it has one with anything in it (a subclass's
// attributes), else None.
py::object attributes_of(PyObject* self);

// A buffer requested from an object, released when this goes out of scope.
struct HeldBuffer {
    Py_buffer view{};
    bool held = false;
    HeldBuffer() = default;
    HeldBuffer(const HeldBuffer&) = delete;
    HeldBuffer& operator=(const HeldBuffer&) = delete;
    // False, with the exporter's exception set, if it refuses.
    bool get(PyObject* object, int flags) {
        held = PyObject_GetBuffer(object, &view, flags) == 0;
        return held;
    }
    ~HeldBuffer() {
        if (held) PyBuffer_Release(&view);
    }
};

// --- Elements --------------------------------------------------------------------

template <typename T>
PyObject* to_python(T value) {
    return py::detail::make_caster<T>::cast(value, py::return_value_policy::copy, nullptr).ptr();
}

// An item converted to the element type as append() converts it; false (and no
// exception set) if it does not convert.
template <typename T>
bool converted(PyObject* item, T* value) {
    py::detail::make_caster<T> caster;
    if (!caster.load(item, true)) {
        PyErr_Clear();
        return false;
    }
    *value = py::detail::cast_op<T>(caster);
    return true;
}

// The element value that equals `x` as Python's == would say, if there is one,
// so that membership, count and remove answer as on a list: 1.0 finds 1 in a
// VectorInt, 2**53 + 1 finds nothing in a VectorDouble, "a" finds nothing.
template <typename T>
std::optional<T> equal_value(PyObject* x) {
    if constexpr (std::is_floating_point_v<T>) {
        if (PyFloat_Check(x)) return PyFloat_AS_DOUBLE(x);
        if (PyLong_Check(x)) {
            const double value = PyLong_AsDouble(x);
            if (value == -1.0 && PyErr_Occurred()) {
                PyErr_Clear();  // beyond every double
                return std::nullopt;
            }
            py::object as_float = py::reinterpret_steal<py::object>(PyFloat_FromDouble(value));
            if (!as_float) throw py::error_already_set();
            const int equal = PyObject_RichCompareBool(as_float.ptr(), x, Py_EQ);
            if (equal < 0) throw py::error_already_set();
            return equal ? std::optional<T>(value) : std::nullopt;
        }
    } else {
        if (PyFloat_Check(x)) {
            const double value = PyFloat_AS_DOUBLE(x);
            constexpr double low = std::is_signed_v<T> ? -std::ldexp(1.0, 8 * sizeof(T) - 1) : 0.0;
            constexpr double high = std::ldexp(1.0, 8 * sizeof(T) - (std::is_signed_v<T> ? 1 : 0));
            if (std::trunc(value) != value || value < low || value >= high) return std::nullopt;
            return static_cast<T>(value);
        }
    }
    // Any other object (a numpy scalar, say): the element value it converts to,
    // if it also compares equal to that value.
    T value;
    if (!converted(x, &value)) return std::nullopt;
    auto element = py::reinterpret_steal<py::object>(to_python(value));
    if (!element) throw py::error_already_set();
    const int equal = PyObject_RichCompareBool(x, element.ptr(), Py_EQ);
    if (equal < 0) throw py::error_already_set();
    return equal ? std::optional<T>(value) : std::nullopt;
}

// --- Construction ---------------------------------------------------------------

// A vector of the `count` items at `data` (any alignment): one allocation, each
// item written once, large ones on huge pages.
template <typename Vector>
Vector copied_items(const void* data, std::size_t count) {
    using T = typename Vector::value_type;
    Vector result;
    if (count == 0) return result;
    result.reserve(count);
    tamrix::detail::advise_huge_pages(result.data(), count * sizeof(T));
    if (reinterpret_cast<std::uintptr_t>(data) % alignof(T) == 0) {
        const T* items = static_cast<const T*>(data);
        result.assign(items, items + count);
    } else {
        result.resize(count);
        std::memcpy(result.data(), data, count * sizeof(T));
    }
    return result;
}

// A copy of a one-dimensional buffer of T items, whatever its strides and
// alignment.
template <typename Vector>
Vector copy_buffer(const AnyBuffer& source) {
    using T = typename Vector::value_type;
    using Traits = ElementTraits<T>;
    HeldBuffer held;
    if (!held.get(source.object.ptr(), PyBUF_FULL_RO)) throw py::error_already_set();
    const Py_buffer& view = held.view;

    if (view.ndim != 1) throw py::type_error("Only valid 1D buffers can be copied to a vector");
    if (!format_matches(view.format, Traits::kind, sizeof(T)) ||
        view.itemsize != static_cast<Py_ssize_t>(sizeof(T))) {
        throw py::type_error(Bound<Vector>::name + " needs a buffer of " + Traits::description +
                             " items (format \"" + Traits::code + "\", item size " +
                             std::to_string(sizeof(T)) + "), got format \"" +
                             (view.format ? view.format : "B") + "\" with item size " +
                             std::to_string(view.itemsize) +
                             "; convert it first, for example with numpy.asarray(a, dtype=numpy." +
                             Traits::numpy_dtype + ")");
    }
    if (view.suboffsets != nullptr && view.suboffsets[0] >= 0) {
        throw py::type_error("indirect (suboffset) buffers cannot be copied to a vector");
    }
    // Exporters may leave out the shape or the strides (ctypes does): then the
    // buffer is contiguous.
    const auto count = static_cast<std::size_t>(view.shape ? view.shape[0] : view.len / view.itemsize);
    const Py_ssize_t stride = view.strides ? view.strides[0] : view.itemsize;
    const char* first = static_cast<const char*>(view.buf);
    Vector result;
    if (count == 0) return result;
    if (stride == static_cast<Py_ssize_t>(sizeof(T))) return copied_items<Vector>(first, count);
    result.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        T item;
        std::memcpy(&item, first + static_cast<Py_ssize_t>(i) * stride, sizeof(T));
        result.push_back(item);
    }
    return result;
}

// The items of an iterable converted to the element type, all of them before any
// is used, so that a failing item or iterator leaves the caller's vector as it
// was. The iterable's own exceptions pass through unchanged; an item that does
// not convert is a TypeError naming its position and type.
template <typename Vector>
Vector converted_items(const AnyIterable& items) {
    using T = typename Vector::value_type;
    auto iterator = py::reinterpret_steal<py::object>(PyObject_GetIter(items.object.ptr()));
    if (!iterator) throw py::error_already_set();
    Vector result;
    for (std::size_t position = 0;; ++position) {
        auto item = py::reinterpret_steal<py::object>(PyIter_Next(iterator.ptr()));
        if (!item) {
            if (PyErr_Occurred()) throw py::error_already_set();
            return result;
        }
        T value;
        if (!converted(item.ptr(), &value)) {
            throw py::type_error(Bound<Vector>::name + " item " + std::to_string(position) +
                                 " of type " + Py_TYPE(item.ptr())->tp_name +
                                 " does not convert to a " + ElementTraits<T>::description);
        }
        result.push_back(value);
    }
}

// Binds the four constructors and makes __init__ refuse an initialised instance.
template <typename Vector>
void bind_construction(py::class_<Vector>& cls) {
    using py::detail::value_and_holder;
    const py::detail::is_new_style_constructor constructor;
    // For an instance of the same class the buffer overload answers before the
    // copy constructor: both give an equal vector with storage of its own.
    cls.def("__init__", [](value_and_holder& v_h, const AnyBuffer& source) {
        install(v_h, copy_buffer<Vector>(source));
    }, constructor);
    cls.def("__init__", [](value_and_holder& v_h) { install(v_h, Vector()); }, constructor);
    cls.def("__init__", [](value_and_holder& v_h, const Vector& source) {
        install(v_h, Vector(source));
    }, constructor, "Copy constructor");
    cls.def("__init__", [](value_and_holder& v_h, const AnyIterable& items) {
        install(v_h, converted_items<Vector>(items));
    }, constructor);
}

// True, with TypeError set, if `self` already holds a vector.
template <typename Vector>
bool refused_as_initialised(PyObject* self) {
    if (!is_instance<Vector>(self) || constructed_vector<Vector>(self) == nullptr) return false;
    try {
        throw_already_initialised(Bound<Vector>::name);
    } catch (py::builtin_exception& error) {
        error.set_error();
    }
    return true;
}

// pybind11 ignores __init__ and __setstate__ on an instance that already holds a
// value, silently. This thin function, put in front of the bound one with the
// same docstring, refuses them with TypeError instead.
template <typename Vector>
PyObject* call_unless_initialised(PyObject* bound, PyObject* const* args, Py_ssize_t nargs,
                                  PyObject* keywords) {
    if (nargs > 0 && refused_as_initialised<Vector>(args[0])) return nullptr;
#if PY_VERSION_HEX >= 0x03090000
    return PyObject_Vectorcall(bound, args, static_cast<std::size_t>(nargs), keywords);
#else
    return _PyObject_Vectorcall(bound, args, static_cast<std::size_t>(nargs), keywords);
#endif
}

// The type's tp_init: what VectorDouble(...) runs. The same as calling the
// class's __init__, without looking it up and going through the method.
template <typename Vector>
int slot_init(PyObject* self, PyObject* args, PyObject* keywords) {
    const Py_ssize_t nargs = PyTuple_GET_SIZE(args);
    PyObject* result = nullptr;
    if (nargs < 4 && (keywords == nullptr || PyDict_GET_SIZE(keywords) == 0)) {
        PyObject* stack[4] = {self, nullptr, nullptr, nullptr};
        for (Py_ssize_t i = 0; i < nargs; ++i) stack[i + 1] = PyTuple_GET_ITEM(args, i);
        result = call_unless_initialised<Vector>(Members<Vector>::init, stack, nargs + 1, nullptr);
    } else if (!refused_as_initialised<Vector>(self)) {
        auto with_self = py::reinterpret_steal<py::object>(PyTuple_New(nargs + 1));
        if (!with_self) return -1;
        for (Py_ssize_t i = 0; i <= nargs; ++i) {
            PyObject* item = i == 0 ? self : PyTuple_GET_ITEM(args, i - 1);
            Py_INCREF(item);
            PyTuple_SET_ITEM(with_self.ptr(), i, item);
        }
        result = PyObject_Call(Members<Vector>::init, with_self.ptr(), keywords);
    }
    if (result == nullptr) return -1;
    Py_DECREF(result);
    return 0;
}

template <typename Vector>
void refuse_repeated_initialisation(py::class_<Vector>& cls, const char* name) {
    py::object bound = cls.attr(name);  // the function itself, not a method
    const std::string doc = py::str(bound.attr("__doc__"));
    // The definition and its docstring live as long as the class.
    auto* definition = new PyMethodDef{
        name,
        reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(&call_unless_initialised<Vector>)),
        METH_FASTCALL | METH_KEYWORDS, strdup(doc.c_str())};
    auto function = py::reinterpret_steal<py::object>(PyCFunction_New(definition, bound.ptr()));
    if (!function) throw py::error_already_set();
    auto method = py::reinterpret_steal<py::object>(PyInstanceMethod_New(function.ptr()));
    if (!method) throw py::error_already_set();
    py::setattr(cls, name, method);
    if (std::strcmp(name, "__init__") == 0) {
        Members<Vector>::init = bound.release().ptr();
        reinterpret_cast<PyTypeObject*>(cls.ptr())->tp_init = &slot_init<Vector>;
    }
}

// --- List members ------------------------------------------------------------------

template <typename Vector>
void bind_list_members(py::class_<Vector>& cls) {
    using T = typename Vector::value_type;
    using Item = Plain<T>;

    cls.def(py::self == py::self);
    cls.def(py::self != py::self);

    cls.def(
        "count",
        [](Self<Vector> self, Key<T> x) -> std::size_t {
            const std::optional<T> value = equal_value<T>(x.object.ptr());
            const Vector& v = vector_of(self);
            return value ? static_cast<std::size_t>(std::count(v.begin(), v.end(), *value)) : 0;
        },
        py::arg("x"), "Return the number of times ``x`` appears in the list");
    cls.def(
        "remove",
        [](Self<Vector> self, Key<T> x) {
            const std::optional<T> value = equal_value<T>(x.object.ptr());
            Vector& v = vector_of(self);
            auto found = value ? std::find(v.begin(), v.end(), *value) : v.end();
            if (found == v.end()) {
                throw py::value_error(Bound<Vector>::name + ".remove(x): x not in vector");
            }
            vector_of(self, Resize::yes);
            v.erase(found);
        },
        py::arg("x"),
        "Remove the first item from the list whose value is x. "
        "It is an error if there is no such item.");
    cls.def(
        "__contains__",
        [](Self<Vector> self, Key<T> x) {
            const std::optional<T> value = equal_value<T>(x.object.ptr());
            const Vector& v = vector_of(self);
            return value && std::find(v.begin(), v.end(), *value) != v.end();
        },
        py::arg("x"), "Return true the container contains ``x``");
    cls.def(
        "__repr__",
        [](Self<Vector> self) {
            const Vector& v = vector_of(self);
            std::ostringstream s;
            s << Bound<Vector>::name << '[';
            for (std::size_t i = 0; i < v.size(); ++i) {
                if (i != 0) s << ", ";
                s << v[i];
            }
            s << ']';
            return s.str();
        },
        "Return the canonical string representation of this list.");

    cls.def(
        "append", [](Self<Vector> self, Item x) { vector_of(self, Resize::yes).push_back(x.value); },
        py::arg("x"), "Add an item to the end of the list");
    cls.def(
        "clear",
        [](Self<Vector> self) {
            if (vector_of(self).empty()) return;
            vector_of(self, Resize::yes).clear();
        },
        "Clear the contents");
    cls.def(
        "insert",
        [](Self<Vector> self, AnyIndex i, Item x) {
            Py_ssize_t at = checked_index_value(i);
            Vector& v = vector_of(self);
            // Unlike list.insert, a position past either end is an error.
            if (at < 0) at += static_cast<Py_ssize_t>(v.size());
            if (at < 0 || at > static_cast<Py_ssize_t>(v.size())) {
                throw_index_error(Bound<Vector>::name, "insert index out of range");
            }
            vector_of(self, Resize::yes);
            v.insert(v.begin() + at, x.value);
        },
        py::arg("i"), py::arg("x"), "Insert an item at a given position.");
    cls.def(
        "pop",
        [](Self<Vector> self) -> T {
            Vector& v = vector_of(self);
            if (v.empty()) throw py::index_error("pop from empty " + Bound<Vector>::name);
            vector_of(self, Resize::yes);
            T last = v.back();
            v.pop_back();
            return last;
        },
        "Remove and return the last item");
    cls.def(
        "pop",
        [](Self<Vector> self, AnyIndex i) -> T {
            Py_ssize_t at = checked_index_value(i);
            Vector& v = vector_of(self);
            if (v.empty()) throw py::index_error("pop from empty " + Bound<Vector>::name);
            if (!normalise(&at, v.size())) throw_index_error(Bound<Vector>::name, "pop index out of range");
            vector_of(self, Resize::yes);
            T item = v[static_cast<std::size_t>(at)];
            v.erase(v.begin() + at);
            return item;
        },
        py::arg("i"), "Remove and return the item at index ``i``");

    cls.def("__iter__", [](Self<Vector> self) {
        auto iterator = py::reinterpret_steal<py::object>(new_iterator<Vector>(self.object));
        if (!iterator) throw py::error_already_set();
        return IteratorOf<T>{std::move(iterator)};
    });
    cls.def("__bool__", [](Self<Vector> self) { return !vector_of(self).empty(); },
            "Check whether the list is nonempty");
    cls.def("__len__", [](Self<Vector> self) { return vector_of(self).size(); });

    constexpr const char* extend_doc = "Extend the list by appending all the items in the given list";
    cls.def(
        "extend",
        [](Self<Vector> self, const Vector& source) {
            Vector& v = vector_of(self, source.empty() ? Resize::no : Resize::yes);
            if (&source == &v) {
                const Vector copy = source;
                v.insert(v.end(), copy.begin(), copy.end());
            } else {
                v.insert(v.end(), source.begin(), source.end());
            }
        },
        py::arg("L"), extend_doc);
    cls.def(
        "extend",
        [](Self<Vector> self, const AnyIterable& items) {
            const Vector items_converted = converted_items<Vector>(items);
            Vector& v = vector_of(self, items_converted.empty() ? Resize::no : Resize::yes);
            v.insert(v.end(), items_converted.begin(), items_converted.end());
        },
        py::arg("L"), extend_doc);
}

// --- Items and slices ----------------------------------------------------------

// Item access shared by the members and the type's slots: the item at `index`
// (an __index__ object), or null with an exception set; `out_of_range` ends the
// IndexError's message.
template <typename Vector>
typename Vector::value_type* item_at(PyObject* self, PyObject* index, const char* out_of_range) {
    Py_ssize_t i = 0;
    if (!index_value(index, &i)) return nullptr;
    Vector* v = open_vector<Vector>(self, Resize::no);
    if (v == nullptr) return nullptr;
    if (!normalise(&i, v->size())) {
        set_index_error(Bound<Vector>::name, out_of_range);
        return nullptr;
    }
    return &(*v)[static_cast<std::size_t>(i)];
}

template <typename Vector>
bool load_item(PyObject* self, PyObject* index, typename Vector::value_type* item) {
    const auto* found = item_at<Vector>(self, index, "index out of range");
    if (found != nullptr) *item = *found;
    return found != nullptr;
}

template <typename Vector>
bool store_item(PyObject* self, PyObject* index, typename Vector::value_type item) {
    auto* found = item_at<Vector>(self, index, "assignment index out of range");
    if (found != nullptr) *found = item;
    return found != nullptr;
}

template <typename Vector>
void bind_item_access(py::class_<Vector>& cls) {
    using T = typename Vector::value_type;
    using Item = Plain<T>;

    cls.def("__setitem__", [](Self<Vector> self, AnyIndex i, Item x) {
        if (!store_item<Vector>(self.object, i.object.ptr(), x.value)) throw py::error_already_set();
    });
    cls.def(
        "__getitem__",
        [](Self<Vector> self, const py::slice& slice) {
            const UnpackedSlice bounds = unpack(slice);
            const Vector& v = vector_of(self);
            const SliceRange range = resolve(bounds, v.size());
            Vector result;
            result.reserve(static_cast<std::size_t>(range.length));
            for (Py_ssize_t k = 0; k < range.length; ++k) {
                result.push_back(v[static_cast<std::size_t>(range.start + k * range.step)]);
            }
            return result;
        },
        py::arg("s"), "Retrieve list elements using a slice object");
    cls.def(
        "__setitem__",
        [](Self<Vector> self, const py::slice& slice, const Vector& source) {
            const UnpackedSlice bounds = unpack(slice);
            Vector& v = vector_of(self);
            const SliceRange range = resolve(bounds, v.size());
            if (source.size() != static_cast<std::size_t>(range.length)) {
                throw py::value_error("attempt to assign " + Bound<Vector>::name + " of size " +
                                      std::to_string(source.size()) + " to slice of size " +
                                      std::to_string(range.length) +
                                      " (slice assignment keeps the size)");
            }
            // v[::-1] = v must read the old contents, not the half-written ones.
            const Vector copy = &source == &v ? source : Vector();
            const Vector& from = &source == &v ? copy : source;
            for (Py_ssize_t k = 0; k < range.length; ++k) {
                v[static_cast<std::size_t>(range.start + k * range.step)] = from[static_cast<std::size_t>(k)];
            }
        },
        "Assign list elements using a slice object");
    cls.def("__getitem__", [](Self<Vector> self, AnyIndex i) -> T {
        T item;
        if (!load_item<Vector>(self.object, i.object.ptr(), &item)) throw py::error_already_set();
        return item;
    });
    cls.def(
        "__delitem__",
        [](Self<Vector> self, AnyIndex i) {
            Py_ssize_t at = checked_index_value(i);
            Vector& v = vector_of(self);
            if (!normalise(&at, v.size())) {
                throw_index_error(Bound<Vector>::name, "assignment index out of range");
            }
            vector_of(self, Resize::yes);
            v.erase(v.begin() + at);
        },
        "Delete the list elements at index ``i``");
    cls.def(
        "__delitem__",
        [](Self<Vector> self, const py::slice& slice) {
            const UnpackedSlice bounds = unpack(slice);
            SliceRange range = resolve(bounds, vector_of(self).size());
            if (range.length == 0) return;
            Vector& v = vector_of(self, Resize::yes);
            if (range.step < 0) {  // the same items, walked upwards
                range.start += range.step * (range.length - 1);
                range.step = -range.step;
            }
            // Compact in place: keep every item that is not one of the `length`
            // positions start, start + step, ...
            auto next_deleted = static_cast<std::size_t>(range.start);
            auto write = next_deleted;
            Py_ssize_t deleted = 0;
            for (std::size_t read = write; read < v.size(); ++read) {
                if (deleted < range.length && read == next_deleted) {
                    ++deleted;
                    next_deleted += static_cast<std::size_t>(range.step);
                    continue;
                }
                v[write++] = v[read];
            }
            v.resize(write);
        },
        "Delete list elements using a slice object");
}

// --- Buffer protocol ------------------------------------------------------------

// The shape and stride a view points to live with the view.
struct ExportRecord {
    const void* vector;
    Py_ssize_t shape;
    Py_ssize_t stride;
};

template <typename Vector>
int get_buffer(PyObject* self, Py_buffer* view, int flags) {
    using T = typename Vector::value_type;
    static char format[] = {ElementTraits<T>::code, '\0'};
    static T empty_storage{};
    view->obj = nullptr;
    Vector* v = open_vector<Vector>(self, Resize::no);
    if (v == nullptr) return -1;
    auto* record = new (std::nothrow)
        ExportRecord{v, static_cast<Py_ssize_t>(v->size()), static_cast<Py_ssize_t>(sizeof(T))};
    if (record == nullptr) {
        PyErr_NoMemory();
        return -1;
    }
    try {
        add_export(v);
    } catch (const std::bad_alloc&) {
        delete record;
        PyErr_NoMemory();
        return -1;
    }
    Py_INCREF(self);
    view->obj = self;
    view->buf = v->empty() ? &empty_storage : v->data();
    view->len = record->shape * record->stride;
    view->itemsize = record->stride;
    view->readonly = 0;
    view->ndim = 1;
    view->format = (flags & PyBUF_FORMAT) ? format : nullptr;
    view->shape = (flags & PyBUF_ND) ? &record->shape : nullptr;
    view->strides = ((flags & PyBUF_STRIDES) == PyBUF_STRIDES) ? &record->stride : nullptr;
    view->suboffsets = nullptr;
    view->internal = record;
    return 0;
}

inline void release_buffer(PyObject*, Py_buffer* view) {
    auto* record = static_cast<ExportRecord*>(view->internal);
    if (record == nullptr) return;
    remove_export(record->vector);
    delete record;
    view->internal = nullptr;
}

// Installs the counted buffer slots and the __class__ guards before the type is
// readied, so that every way in (memoryview, numpy, __buffer__ on Python 3.12+)
// goes through them.
//
// __class__ is guarded twice. The setattr slot refuses `v.__class__ = ...`. And
// each class's instances are made larger than any other pybind11 instance, by
// its element type's layout tag, so that CPython itself finds the layouts
// incompatible and refuses the assignments that bypass the slot
// (object.__setattr__ on Python 3.13+, between __slots__ subclasses).
template <typename Vector>
void setup_vector_type(PyHeapTypeObject* heap_type) {
    using T = typename Vector::value_type;
    heap_type->as_buffer.bf_getbuffer = &get_buffer<Vector>;
    heap_type->as_buffer.bf_releasebuffer = &release_buffer;
    heap_type->ht_type.tp_as_buffer = &heap_type->as_buffer;
    heap_type->ht_type.tp_setattro = &refuse_class_assignment;
    heap_type->ht_type.tp_basicsize +=
        ElementTraits<T>::layout_tag * static_cast<Py_ssize_t>(sizeof(void*));
}

// --- Pickling --------------------------------------------------------------------

// The pickled state: (format, data), with the instance's attributes as a third
// item when it has any (a subclass's). The format names the byte order, "<d" or
// ">d", so that a machine of the other byte order reads it back. The data is the
// items' bytes: a bytes object up to protocol 4; from protocol 5 on a
// pickle.PickleBuffer of the vector's own memory, which the pickler writes into
// the stream straight from the vector or, given a buffer_callback, hands over
// out of band without a copy. The PickleBuffer is a buffer export, so the vector
// cannot be resized while the pickler or its callback holds it.
template <typename Vector>
py::object pickle_state(Self<Vector> self, int protocol) {
    using T = typename Vector::value_type;
    const char format[] = {kLittleEndian ? '<' : '>', ElementTraits<T>::code, '\0'};
    py::object attributes = attributes_of(self.object);
    const Vector& v = vector_of(self);
    py::object data;
    if (protocol >= 5) {
        data = py::reinterpret_steal<py::object>(PyPickleBuffer_FromObject(self.object));
        if (!data) throw py::error_already_set();
    } else {
        data = py::bytes(reinterpret_cast<const char*>(v.data()), v.size() * sizeof(T));
    }
    if (attributes.is_none()) return py::make_tuple(py::str(format), std::move(data));
    return py::make_tuple(py::str(format), std::move(data), std::move(attributes));
}

template <typename T>
T byte_swapped(T item) {
    unsigned char bytes[sizeof(T)];
    std::memcpy(bytes, &item, sizeof(T));
    std::reverse(bytes, bytes + sizeof(T));
    std::memcpy(&item, bytes, sizeof(T));
    return item;
}

// The vector and attributes of a pickled state; TypeError or ValueError for a
// state that this class did not write.
template <typename Vector>
std::pair<Vector, py::object> unpickle_state(const py::object& state, PyObject* self) {
    using T = typename Vector::value_type;
    const std::string what = "invalid pickled " + Bound<Vector>::name + " state: ";
    if (!PyTuple_CheckExact(state.ptr()) || (py::len(state) != 2 && py::len(state) != 3)) {
        throw py::type_error(what + "expected a (format, bytes) tuple");
    }
    const auto parts = py::reinterpret_borrow<py::tuple>(state);
    // The data: bytes, or the bytearray or out-of-band buffer that protocol 5
    // gives back (any C-contiguous buffer).
    if (!PyUnicode_CheckExact(parts[0].ptr()) || !PyObject_CheckBuffer(parts[1].ptr())) {
        throw py::type_error(what + "expected a (format, bytes) tuple");
    }
    py::object attributes = py::none();
    if (parts.size() == 3) {
        attributes = parts[2];
        if (!PyDict_Check(attributes.ptr())) throw py::type_error(what + "attributes are not a dict");
        if (!py::hasattr(self, "__dict__")) {
            throw py::type_error(what + "attributes given for an instance without __dict__");
        }
    }
    const std::string format = parts[0].cast<std::string>();
    if (format.size() != 2 || (format[0] != '<' && format[0] != '>') ||
        format[1] != ElementTraits<T>::code) {
        throw py::value_error(what + "format \"" + format + "\" is not \"<" + ElementTraits<T>::code +
                              "\" or \">" + ElementTraits<T>::code + "\"");
    }
    HeldBuffer held;
    if (!held.get(parts[1].ptr(), PyBUF_C_CONTIGUOUS)) {
        PyErr_Clear();
        throw py::type_error(what + "the data is not a contiguous buffer");
    }
    const Py_buffer& view = held.view;
    if (view.len % static_cast<Py_ssize_t>(sizeof(T)) != 0) {
        throw py::value_error(what + std::to_string(view.len) + " bytes is not a whole number of " +
                              std::to_string(sizeof(T)) + "-byte items");
    }
    Vector result = copied_items<Vector>(view.buf, static_cast<std::size_t>(view.len) / sizeof(T));
    if ((format[0] == '<') != kLittleEndian) {
        for (T& item : result) item = byte_swapped(item);
    }
    return {std::move(result), std::move(attributes)};
}

template <typename Vector>
py::object reduced(Self<Vector> self, int protocol) {
    static const py::handle newobj = py::object(py::module_::import("copyreg").attr("__newobj__")).release();
    py::handle type(reinterpret_cast<PyObject*>(Py_TYPE(self.object)));
    return py::make_tuple(newobj, py::make_tuple(type), pickle_state(self, protocol));
}

// Pickling on every protocol: __reduce_ex__ gives (copyreg.__newobj__, (class,),
// state), so that unpickling makes an empty instance with __new__ and fills it
// with __setstate__ (the form that stored pickles have too). A subclass that
// defines its own __reduce__ gets it used, as object.__reduce_ex__ does.
template <typename Vector>
void bind_pickling(py::class_<Vector>& cls) {
    cls.def("__getstate__", [](Self<Vector> self) { return pickle_state(self, 4); });
    cls.def(
        "__setstate__",
        [](py::detail::value_and_holder& v_h, const py::object& state) {
            auto* self = reinterpret_cast<PyObject*>(v_h.inst);
            auto [vector, attributes] = unpickle_state<Vector>(state, self);
            install(v_h, std::move(vector));
            if (!attributes.is_none()) py::handle(self).attr("__dict__").attr("update")(attributes);
        },
        py::detail::is_new_style_constructor());
    cls.def("__reduce__", [](Self<Vector> self) { return reduced(self, 4); });
    Members<Vector>::reduce = py::object(cls.attr("__reduce__")).release().ptr();
    cls.def("__reduce_ex__", [](Self<Vector> self, Plain<int> protocol) -> py::object {
        py::handle type(reinterpret_cast<PyObject*>(Py_TYPE(self.object)));
        if (type.attr("__reduce__").ptr() != Members<Vector>::reduce) {
            return py::handle(self.object).attr("__reduce__")();
        }
        return reduced(self, protocol.value);
    }, py::arg("protocol"));
}

// --- Fast slots ----------------------------------------------------------------

// len(), integer indexing, integer item assignment and iteration answered from
// the type's slots, as CPython's own containers answer them, instead of through
// pybind11's overload dispatcher. Each slot shares its code with the member of
// the same name, so results and errors are the same either way; whatever the
// fast path does not handle (slices, deletion, values that do not convert) goes
// to the member itself.
template <typename Vector>
Py_ssize_t slot_length(PyObject* self) {
    const Vector* v = open_vector<Vector>(self, Resize::no);
    return v == nullptr ? -1 : static_cast<Py_ssize_t>(v->size());
}

template <typename Vector>
PyObject* slot_subscript(PyObject* self, PyObject* key) {
    if (!PyIndex_Check(key)) return PyObject_CallFunctionObjArgs(Members<Vector>::getitem, self, key, nullptr);
    typename Vector::value_type item;
    if (!load_item<Vector>(self, key, &item)) return nullptr;
    return to_python(item);
}

template <typename Vector>
PyObject* slot_item(PyObject* self, Py_ssize_t index) {
    auto key = py::reinterpret_steal<py::object>(PyLong_FromSsize_t(index));
    return key ? slot_subscript<Vector>(self, key.ptr()) : nullptr;
}

template <typename Vector>
int slot_assign_subscript(PyObject* self, PyObject* key, PyObject* value) {
    typename Vector::value_type item;
    if (value != nullptr && PyIndex_Check(key) && converted(value, &item)) {
        return store_item<Vector>(self, key, item) ? 0 : -1;
    }
    PyObject* result = value == nullptr
                           ? PyObject_CallFunctionObjArgs(Members<Vector>::delitem, self, key, nullptr)
                           : PyObject_CallFunctionObjArgs(Members<Vector>::setitem, self, key, value, nullptr);
    if (result == nullptr) return -1;
    Py_DECREF(result);
    return 0;
}

template <typename Vector>
void install_fast_slots(py::class_<Vector>& cls) {
    Members<Vector>::getitem = py::object(cls.attr("__getitem__")).release().ptr();
    Members<Vector>::setitem = py::object(cls.attr("__setitem__")).release().ptr();
    Members<Vector>::delitem = py::object(cls.attr("__delitem__")).release().ptr();
    auto* type = reinterpret_cast<PyTypeObject*>(cls.ptr());
    type->tp_as_sequence->sq_length = &slot_length<Vector>;
    type->tp_as_sequence->sq_item = &slot_item<Vector>;
    type->tp_as_mapping->mp_length = &slot_length<Vector>;
    type->tp_as_mapping->mp_subscript = &slot_subscript<Vector>;
    type->tp_as_mapping->mp_ass_subscript = &slot_assign_subscript<Vector>;
    type->tp_iter = &new_iterator<Vector>;
    PyType_Modified(type);
}

// --- The class -------------------------------------------------------------------

// The class's docstring: what it holds and how it shares, pickles and prints.
template <typename Vector>
std::string class_doc(const std::string& name) {
    using T = typename Vector::value_type;
    using Traits = ElementTraits<T>;
    std::string doc = "A list-like vector of " + std::string(Traits::description) + " items (Python " +
                      Traits::python_name + "), stored contiguously.\n\n" +
                      "Its memory is shared through the buffer protocol (format \"" + Traits::code +
                      "\", item size " + std::to_string(sizeof(T)) +
                      "):\nmemoryview(v) and numpy.asarray(v) view it without a copy, and while such a\n"
                      "view is alive the size of the vector is fixed (resizing raises BufferError).\n"
                      "It pickles on every protocol, without a copy out of band with protocol 5.\n";
    if (std::is_floating_point_v<T>) {
        doc += "repr() prints the items with 6 significant digits; list(v) gives their exact\nvalues.\n";
    }
    return doc + "\nBuilt empty, from a one-dimensional buffer of the same items (numpy dtype " +
           Traits::numpy_dtype + "),\nas a copy of another " + name + ", or from any iterable of numbers.";
}

// Binds `Vector` as the class `name` of `m`.
template <typename Vector>
void bind_vector_class(py::module_& m, const char* name) {
    static_assert(is_bound_element<typename Vector::value_type>,
                  "list the element type in element_types.h");
    static const std::string doc = class_doc<Vector>(name);
    py::class_<Vector> cls(m, name, doc.c_str(), py::module_local(),
                           py::custom_type_setup(&setup_vector_type<Vector>));
    Bound<Vector>::type = reinterpret_cast<PyTypeObject*>(cls.ptr());
    Bound<Vector>::info = py::detail::get_type_info(Bound<Vector>::type);
    Bound<Vector>::name = name;
    Bound<Vector>::module = py::str(m.attr("__name__"));

    bind_construction(cls);
    bind_list_members(cls);
    bind_item_access(cls);
    bind_pickling(cls);
    refuse_repeated_initialisation(cls, "__init__");
    refuse_repeated_initialisation(cls, "__setstate__");
    install_fast_slots(cls);
}

}  // namespace tamrix::binding
