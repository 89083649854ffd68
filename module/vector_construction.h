// Construction: __init__ and the type's tp_init (what VectorDouble(...) runs),
// and the conversions they share with extend and unpickling.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "allocation_advice.h"
#include "buffer_format.h"
#include "member_table.h"
#include "vector_gate.h"

namespace tamrix::binding {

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

template <typename T>
PyObject* to_python(T value) {
    if constexpr (std::is_floating_point_v<T>) {
        return PyFloat_FromDouble(value);
    } else if constexpr (std::is_signed_v<T>) {
        return PyLong_FromLong(value);
    } else {
        return PyLong_FromSize_t(value);
    }
}

// An item converted to the element type as pybind11 converts arguments; false
// (and no exception set) if it does not convert.
template <typename T>
bool converted(PyObject* item, T* value) {
    if constexpr (std::is_floating_point_v<T>) {
        if (PyFloat_CheckExact(item)) {
            *value = PyFloat_AS_DOUBLE(item);
            return true;
        }
    }
    py::detail::make_caster<T> caster;
    if (!caster.load(item, true)) {
        PyErr_Clear();
        return false;
    }
    *value = py::detail::cast_op<T>(caster);
    return true;
}

// True if `item` is an integer (an int, or anything with __index__) that does
// not fit the element type T.
template <typename T>
bool out_of_range(PyObject* item) {
    if (PyFloat_Check(item) || !(PyLong_Check(item) || PyIndex_Check(item))) return false;
    auto number = py::reinterpret_steal<py::object>(PyNumber_Index(item));
    if (!number) {
        PyErr_Clear();  // its __index__ failed: it does not convert at all
        return false;
    }
    if constexpr (std::is_floating_point_v<T>) {
        const double as_double = PyLong_AsDouble(number.ptr());
        const bool overflow = as_double == -1.0 && PyErr_Occurred();
        PyErr_Clear();
        return overflow;
    } else {
        int overflow = 0;
        const long long as_long = PyLong_AsLongLongAndOverflow(number.ptr(), &overflow);
        PyErr_Clear();
        if (overflow < 0) return true;
        if (overflow > 0) {
            if (!std::is_unsigned_v<T> || sizeof(T) < sizeof(unsigned long long)) return true;
            PyLong_AsUnsignedLongLong(number.ptr());
            const bool too_large = PyErr_Occurred() != nullptr;
            PyErr_Clear();
            return too_large;
        }
        return as_long < static_cast<long long>(std::numeric_limits<T>::min()) ||
               (as_long > 0 && static_cast<unsigned long long>(as_long) >
                                   static_cast<unsigned long long>(std::numeric_limits<T>::max()));
    }
}

// Throws the TypeError for an item that does not fit: "VectorInt item 3 is
// 2147483648, outside the range of a native 32-bit signed int (-2147483648 to
// 2147483647)", without the position where there is none.
template <typename Vector>
[[noreturn]] void throw_out_of_range(PyObject* item, const std::size_t* position) {
    using Traits = ElementTraits<typename Vector::value_type>;
    const std::string where = position != nullptr ? " " + std::to_string(*position) + " is" : "";
    throw py::type_error(Bound<Vector>::name + " item" + where + " " + short_repr(item) +
                         (position != nullptr ? "," : " is") + " outside the range of a " + Traits::description +
                         " (" + Traits::range + ")");
}

// An argument converted to an item: false if it does not convert (the caller
// answers that no overload fits); TypeError naming the value and the range if it
// is an integer that does not fit.
template <typename Vector>
bool converted_argument(PyObject* item, typename Vector::value_type* value) {
    if (converted(item, value)) return true;
    if (out_of_range<typename Vector::value_type>(item)) throw_out_of_range<Vector>(item, nullptr);
    return false;
}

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
Vector copy_buffer(PyObject* source) {
    using T = typename Vector::value_type;
    using Traits = ElementTraits<T>;
    HeldBuffer held;
    if (!held.get(source, PyBUF_FULL_RO)) throw py::error_already_set();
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

// What PyObject_GetIter will try: __iter__, or the sequence protocol.
inline bool is_iterable(PyObject* object) {
    return Py_TYPE(object)->tp_iter != nullptr || PySequence_Check(object);
}

// The items of an iterable converted to the element type, all of them before any
// is used, so that a failing item or iterator leaves the caller's vector as it
// was. The iterable's own exceptions pass through unchanged; an item that does
// not convert is a TypeError naming its position and type.
template <typename Vector>
Vector converted_items(PyObject* items) {
    using T = typename Vector::value_type;
    auto iterator = py::reinterpret_steal<py::object>(PyObject_GetIter(items));
    if (!iterator) throw py::error_already_set();
    Vector result;
    // Room for the items the iterable announces (up to a bound, in case it
    // announces more than it has).
    const Py_ssize_t expected = PyObject_LengthHint(items, 0);
    if (expected < 0) throw py::error_already_set();
    result.reserve(static_cast<std::size_t>(std::min<Py_ssize_t>(expected, Py_ssize_t{1} << 20)));
    for (std::size_t position = 0;; ++position) {
        auto item = py::reinterpret_steal<py::object>(PyIter_Next(iterator.ptr()));
        if (!item) {
            if (PyErr_Occurred()) throw py::error_already_set();
            return result;
        }
        T value;
        if (!converted(item.ptr(), &value)) {
            if (out_of_range<T>(item.ptr())) throw_out_of_range<Vector>(item.ptr(), &position);
            throw py::type_error(Bound<Vector>::name + " item " + std::to_string(position) +
                                 " of type " + Py_TYPE(item.ptr())->tp_name +
                                 " does not convert to a " + ElementTraits<T>::description);
        }
        result.push_back(value);
    }
}

// __init__: from a buffer (an instance of the same class is one: its items are
// copied), empty, or from any iterable. Only a new instance is filled.
template <typename Vector>
PyObject* init(Fixed<Vector> self, const Call& call) {
    if (self.initialised()) throw_already_initialised(Bound<Vector>::name);
    PyObject* source[1];
    if (call.is_empty()) {
        install(self.object(), Vector());
    } else if (!call.fits({nullptr}, source)) {
        throw NoMatchingOverload();
    } else if (PyObject_CheckBuffer(source[0])) {
        install(self.object(), copy_buffer<Vector>(source[0]));
    } else if (is_iterable(source[0])) {
        install(self.object(), converted_items<Vector>(source[0]));
    } else {
        throw NoMatchingOverload();
    }
    Py_RETURN_NONE;
}

// The type's tp_init: the same as calling __init__, without the method lookup.
template <typename Vector>
int slot_init(PyObject* self, PyObject* args, PyObject* keywords) {
    const Py_ssize_t nargs = PyTuple_GET_SIZE(args);
    PyObject* result = nullptr;
    if (keywords == nullptr || PyDict_GET_SIZE(keywords) == 0) {
        result = run<Fixed<Vector>, &init<Vector>>(self, Call{&PyTuple_GET_ITEM(args, 0), nargs, nullptr});
    } else {
        // Keywords: only for the message that no constructor takes them.
        std::vector<PyObject*> values(&PyTuple_GET_ITEM(args, 0), &PyTuple_GET_ITEM(args, 0) + nargs);
        auto names = py::reinterpret_steal<py::object>(PyTuple_New(PyDict_GET_SIZE(keywords)));
        if (!names) return -1;
        Py_ssize_t position = 0, k = 0;
        PyObject *key, *value;
        while (PyDict_Next(keywords, &position, &key, &value)) {
            Py_INCREF(key);
            PyTuple_SET_ITEM(names.ptr(), k++, key);
            values.push_back(value);
        }
        result = run<Fixed<Vector>, &init<Vector>>(self, Call{values.data(), nargs, names.ptr()});
    }
    if (result == nullptr) return -1;
    Py_DECREF(result);
    return 0;
}

}  // namespace tamrix::binding
