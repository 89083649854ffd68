// Construction: __init__ and the type's tp_init (what VectorDouble(...) runs),
// and the conversions they share with extend and unpickling.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <optional>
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

template <typename T>
T byte_swapped(T item) {
    unsigned char bytes[sizeof(T)];
    std::memcpy(bytes, &item, sizeof(T));
    std::reverse(bytes, bytes + sizeof(T));
    std::memcpy(&item, bytes, sizeof(T));
    return item;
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

// The value of the Python int `number` as T, if T holds it (a double: if it is
// within the double range, rounded as float() rounds); nullopt otherwise, with no
// exception set.
template <typename T>
std::optional<T> integer_value(PyObject* number) {
    if constexpr (std::is_floating_point_v<T>) {
        const double as_double = PyLong_AsDouble(number);
        if (as_double == -1.0 && PyErr_Occurred()) {
            PyErr_Clear();  // beyond every double
            return std::nullopt;
        }
        return as_double;
    } else {
        int overflow = 0;
        const long long as_long = PyLong_AsLongLongAndOverflow(number, &overflow);
        PyErr_Clear();
        if (overflow > 0 && std::is_unsigned_v<T> && sizeof(T) >= sizeof(unsigned long long)) {
            const unsigned long long as_unsigned = PyLong_AsUnsignedLongLong(number);
            if (PyErr_Occurred()) {
                PyErr_Clear();
                return std::nullopt;
            }
            return static_cast<T>(as_unsigned);
        }
        if (overflow != 0 || as_long < static_cast<long long>(std::numeric_limits<T>::min()) ||
            (as_long > 0 && static_cast<unsigned long long>(as_long) >
                                static_cast<unsigned long long>(std::numeric_limits<T>::max()))) {
            return std::nullopt;
        }
        return static_cast<T>(as_long);
    }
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
    return !integer_value<T>(number.ptr());
}

// Throws the TypeError for an item that does not fit: "VectorInt item 3 is
// 2147483648, outside the range of a native 32-bit signed int (-2147483648 to
// 2147483647)", without the position where there is none.
template <typename Vector>
[[noreturn]] void throw_out_of_range(const std::string& value, const std::size_t* position) {
    using Traits = ElementTraits<typename Vector::value_type>;
    const std::string where = position != nullptr ? " " + std::to_string(*position) + " is" : "";
    throw py::type_error(Bound<Vector>::name + " item" + where + " " + value + (position != nullptr ? "," : " is") +
                         " outside the range of a " + Traits::description + " (" + Traits::range + ")");
}

template <typename Vector>
[[noreturn]] void throw_out_of_range(PyObject* item, const std::size_t* position) {
    throw_out_of_range<Vector>(short_repr(item), position);
}

// The TypeError for an item of a type that does not convert (a float for an
// integer class, None, a str).
template <typename Vector>
[[noreturn]] void throw_not_convertible(std::size_t position, const char* type_name) {
    throw py::type_error(Bound<Vector>::name + " item " + std::to_string(position) + " of type " + type_name +
                         " does not convert to a " + ElementTraits<typename Vector::value_type>::description);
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

// An empty vector with room for `count` items; a large block is advised onto
// huge pages before it is written (a page fault per 2 MiB instead of per 4 KiB).
template <typename Vector>
Vector reserved(std::size_t count) {
    Vector result;
    result.reserve(count);
    tamrix::detail::advise_huge_pages(result.data(), result.capacity() * sizeof(typename Vector::value_type));
    return result;
}

// A vector of the `count` items at `data` (any alignment): one allocation, each
// item written once.
template <typename Vector>
Vector copied_items(const void* data, std::size_t count) {
    using T = typename Vector::value_type;
    Vector result = reserved<Vector>(count);
    if (count == 0) return result;
    if (reinterpret_cast<std::uintptr_t>(data) % alignof(T) == 0) {
        const T* items = static_cast<const T*>(data);
        result.assign(items, items + count);
    } else {
        result.resize(count);
        std::memcpy(result.data(), data, count * sizeof(T));
    }
    return result;
}

// Zero if `value` is one of the integer type T's values, else not zero. Every
// such type covers a power of two of values, so this is one addition and one
// shift (a loop over many items ORs them together, which the compiler vectorises).
template <typename T, typename Source>
constexpr unsigned long long outside(Source value) {
    static_assert(std::is_integral_v<T> && std::is_integral_v<Source>, "integers only");
    constexpr int bits = 8 * sizeof(T);
    const auto raw = static_cast<unsigned long long>(static_cast<long long>(value));
    if constexpr (std::is_signed_v<Source> == std::is_signed_v<T> && sizeof(Source) <= sizeof(T)) {
        return 0;
    } else if constexpr (std::is_signed_v<T>) {
        if constexpr (std::is_signed_v<Source>) return (raw + (1ULL << (bits - 1))) >> bits;
        return static_cast<unsigned long long>(value) >> (bits - 1);
    } else if constexpr (std::is_signed_v<Source>) {
        return sizeof(T) >= sizeof(unsigned long long) ? raw >> 63 : raw >> bits;  // negative: high bits set
    } else {
        return static_cast<unsigned long long>(value) >> bits;
    }
}

// True if `value` is one of T's values.
template <typename T, typename Source>
constexpr bool fits(Source value) {
    if constexpr (std::is_floating_point_v<T>) {
        return true;  // an integer rounds to the nearest double, as float(x) does
    } else {
        return outside<T>(value) == 0;
    }
}

// The `count` Source items from `first` (every `stride` bytes, in the other byte
// order if `swapped`) converted to the element type, each value exactly (items
// of the element type itself are copied as they are); a value that does not fit
// is refused with its position, and no vector is built.
template <typename Vector, typename Source>
Vector converted_buffer(const char* first, std::size_t count, Py_ssize_t stride, bool swapped) {
    using T = typename Vector::value_type;
    Vector result = reserved<Vector>(count);
    const auto refuse = [](Source value, std::size_t position) {
        throw_out_of_range<Vector>(std::to_string(value), &position);
    };
    if (stride == static_cast<Py_ssize_t>(sizeof(Source)) && !swapped &&
        reinterpret_cast<std::uintptr_t>(first) % alignof(Source) == 0) {
        // Contiguous: blocks checked as a whole and then converted (loops the
        // compiler vectorises), each block while it is still in the cache; the
        // block's room is zero-filled there first, which costs no memory traffic.
        constexpr std::size_t kBlock = 4096;
        const auto* items = reinterpret_cast<const Source*>(first);
        for (std::size_t begin = 0; begin < count; begin += kBlock) {
            const std::size_t end = std::min(count, begin + kBlock);
            bool all_fit = true;
            if constexpr (!std::is_floating_point_v<T>) {
                unsigned long long any_outside = 0;
                for (std::size_t i = begin; i < end; ++i) any_outside |= outside<T>(items[i]);
                all_fit = any_outside == 0;
            }
            if (!all_fit) {
                for (std::size_t i = begin; i < end; ++i) {
                    if (!fits<T>(items[i])) refuse(items[i], i);
                }
            }
            result.resize(end);
            T* out = result.data();
            for (std::size_t i = begin; i < end; ++i) out[i] = static_cast<T>(items[i]);
        }
        return result;
    }
    for (std::size_t i = 0; i < count; ++i) {
        Source item;
        std::memcpy(&item, first + static_cast<Py_ssize_t>(i) * stride, sizeof(Source));
        if (swapped) item = byte_swapped(item);
        if (!fits<T>(item)) refuse(item, i);
        result.push_back(static_cast<T>(item));
    }
    return result;
}

// The C type of the numbers a buffer holds, as a tag.
template <typename Source>
struct SourceType {
    using type = Source;
};

// Calls `convert(SourceType<S>{})` with S the C type of `format`'s items.
template <typename Convert>
auto with_source_type(const ItemFormat& format, Convert&& convert) {
    switch (format.kind) {
        case Kind::Float:
            if (format.size == sizeof(float)) return convert(SourceType<float>{});
            return convert(SourceType<double>{});
        case Kind::Signed:
            switch (format.size) {
                case 1: return convert(SourceType<std::int8_t>{});
                case 2: return convert(SourceType<std::int16_t>{});
                case 4: return convert(SourceType<std::int32_t>{});
                default: return convert(SourceType<std::int64_t>{});
            }
        case Kind::Unsigned:
        default:
            switch (format.size) {
                case 1: return convert(SourceType<std::uint8_t>{});
                case 2: return convert(SourceType<std::uint16_t>{});
                case 4: return convert(SourceType<std::uint32_t>{});
                default: return convert(SourceType<std::uint64_t>{});
            }
    }
}

// A copy of a one-dimensional buffer of numbers, whatever its strides and
// alignment: items of the element type are copied, other numbers converted as
// their values would be (an int64 into a VectorInt when it fits, a float32 or a
// big-endian double into a VectorDouble); floats into an integer class are
// refused, as the iterable constructor refuses them.
template <typename Vector>
Vector copy_buffer(PyObject* source) {
    using T = typename Vector::value_type;
    using Traits = ElementTraits<T>;
    HeldBuffer held;
    if (!held.get(source, PyBUF_FULL_RO)) throw py::error_already_set();
    const Py_buffer& view = held.view;

    if (view.ndim != 1) throw py::type_error("Only valid 1D buffers can be copied to a vector");
    const std::optional<ItemFormat> format = item_format(view.format);
    if (!format || static_cast<Py_ssize_t>(format->size) != view.itemsize) {
        throw py::type_error(Bound<Vector>::name + " needs a buffer of integer or floating-point numbers (a struct " +
                             "format such as \"" + Traits::code + "\", \"q\" or \"f\"), got format \"" +
                             (view.format ? view.format : "B") + "\" with item size " +
                             std::to_string(view.itemsize));
    }
    if (view.suboffsets != nullptr && view.suboffsets[0] >= 0) {
        throw py::type_error("indirect (suboffset) buffers cannot be copied to a vector");
    }
    // Exporters may leave out the shape or the strides (ctypes does): then the
    // buffer is contiguous.
    const auto count = static_cast<std::size_t>(view.shape ? view.shape[0] : view.len / view.itemsize);
    const Py_ssize_t stride = view.strides ? view.strides[0] : view.itemsize;
    const char* first = static_cast<const char*>(view.buf);
    if (count == 0) return Vector();
    const bool same_items = format->kind == Traits::kind && format->size == sizeof(T) && !format->swapped;
    if (same_items && stride == static_cast<Py_ssize_t>(sizeof(T))) return copied_items<Vector>(first, count);
    return with_source_type(*format, [&](auto tag) {
        using Source = typename decltype(tag)::type;
        if constexpr (std::is_floating_point_v<Source> && !std::is_floating_point_v<T>) {
            throw_not_convertible<Vector>(0, "float");
            return Vector();
        } else {
            return converted_buffer<Vector, Source>(first, count, stride, format->swapped);
        }
    });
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
    // Room for the items the iterable announces: all of them for a list, tuple
    // or range, which know their length; up to a bound for anything else, which
    // may announce more than it has.
    Py_ssize_t expected = PyObject_LengthHint(items, 0);
    if (expected < 0) throw py::error_already_set();
    if (!PyList_CheckExact(items) && !PyTuple_CheckExact(items) && !PyRange_Check(items)) {
        expected = std::min<Py_ssize_t>(expected, Py_ssize_t{1} << 20);
    }
    result.reserve(static_cast<std::size_t>(expected));
    for (std::size_t position = 0;; ++position) {
        auto item = py::reinterpret_steal<py::object>(PyIter_Next(iterator.ptr()));
        if (!item) {
            if (PyErr_Occurred()) throw py::error_already_set();
            return result;
        }
        T value;
        if (!converted(item.ptr(), &value)) {
            if (out_of_range<T>(item.ptr())) throw_out_of_range<Vector>(item.ptr(), &position);
            throw_not_convertible<Vector>(position, Py_TYPE(item.ptr())->tp_name);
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
