// A buffer of numbers copied or converted to items, whatever its format,
// strides, byte order and alignment (without the interpreter's lock when it is
// long); and the buffer of an object that offers an array instead (__array__).
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <utility>

#include "buffer_format.h"
#include "item_conversion.h"
#include "vector_copy.h"
#include "vector_gate.h"

namespace tamrix::binding {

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
        if constexpr (sizeof(T) >= sizeof(unsigned long long)) {
            return raw >> 63;  // negative: the top bit
        } else {
            return raw >> bits;  // negative: high bits set
        }
    } else {
        return static_cast<unsigned long long>(value) >> bits;
    }
}

template <typename T, typename Source>
constexpr bool fits(Source value) {
    if constexpr (std::is_floating_point_v<T>) {
        return true;  // an integer rounds to the nearest double, as float(x) does
    } else {
        return outside<T>(value) == 0;
    }
}

// A buffer's item as a C number: half-precision floats widened to double, truth
// values read as 0 or 1.
struct Half {
    std::uint16_t bits;
};
struct Truth {
    unsigned char byte;
};
template <typename Source>
auto numeric(Source item) {
    if constexpr (std::is_same_v<Source, Half>) {
        return half_to_double(item.bits);
    } else if constexpr (std::is_same_v<Source, Truth>) {
        return static_cast<std::uint8_t>(item.byte != 0);
    } else {
        return item;
    }
}

// The number at position `i` of a buffer of Source items, `stride` bytes apart
// from `first` (in the other byte order if `swapped`), aligned or not.
template <typename Source>
auto buffer_item(const char* first, std::size_t i, Py_ssize_t stride, bool swapped) {
    Source item;
    std::memcpy(&item, first + static_cast<Py_ssize_t>(i) * stride, sizeof(Source));
    if (swapped) item = byte_swapped(item);
    return numeric(item);
}

// A buffer's value that does not fit the class's items, and its position: thrown
// by converted_buffer, which may run without the interpreter's lock, and raised
// as TypeError once the lock is back.
struct OutOfRange {
    std::string value;
    std::size_t position;
};

// The `count` Source items from `first` (every `stride` bytes, in the other byte
// order if `swapped`) converted to T, each value exactly (items of T itself are
// copied as they are); a value that does not fit throws OutOfRange, and no
// vector is built. No Python call: it may run without the lock.
template <typename T, typename Source>
ItemArray<T> converted_buffer(const char* first, std::size_t count, Py_ssize_t stride, bool swapped) {
    using Number = decltype(numeric(Source{}));
    ItemArray<T> result = reserved<T>(count);
    const auto refuse = [](Number value, std::size_t position) {
        throw OutOfRange{std::to_string(value), position};
    };
    if constexpr (std::is_same_v<Source, Number>) {
      if (stride == static_cast<Py_ssize_t>(sizeof(Source)) && !swapped &&
          reinterpret_cast<std::uintptr_t>(first) % alignof(Source) == 0) {
        // Contiguous: blocks checked as a whole and then converted (loops the
        // compiler vectorises), each block while it is still in the cache.
        constexpr std::size_t kBlock = 4096;
        const auto* items = reinterpret_cast<const Source*>(first);
        for (std::size_t begin = 0; begin < count; begin += kBlock) {
            const std::size_t end = std::min(count, begin + kBlock);
            if constexpr (!std::is_floating_point_v<T>) {
                unsigned long long any_outside = 0;
                for (std::size_t i = begin; i < end; ++i) any_outside |= outside<T>(numeric(items[i]));
                if (any_outside != 0) {
                    for (std::size_t i = begin; i < end; ++i) {
                        if (!fits<T>(numeric(items[i]))) refuse(numeric(items[i]), i);
                    }
                }
            }
            T* out = result.append_uninitialised(end - begin);
            for (std::size_t i = begin; i < end; ++i) out[i - begin] = static_cast<T>(numeric(items[i]));
        }
        return result;
      }
    }
    for (std::size_t i = 0; i < count; ++i) {
        const Number value = buffer_item<Source>(first, i, stride, swapped);
        if (!fits<T>(value)) refuse(value, i);
        result.push_back(static_cast<T>(value));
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
        case Kind::Bool: return convert(SourceType<Truth>{});
        case Kind::Float:
            if (format.size == 2) return convert(SourceType<Half>{});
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

// The `count` numbers of `format` at `first`, `stride` bytes apart, as items:
// items of T copied, other numbers converted as their values would be (an int64
// into a VectorInt when it fits, a float32, float16 or big-endian double into a
// VectorDouble, a truth value as 0 or 1); floats into an integer class are
// refused, as the iterable constructor refuses them. Positions in messages count
// from `first_position`.
template <typename T>
ItemArray<T> converted_numbers(const ItemFormat& format, const char* first, std::size_t count, Py_ssize_t stride,
                                 std::size_t first_position = 0, bool may_detach = true) {
    using Traits = ElementTraits<T>;
    if (count == 0) return {};
    if (format.kind == Kind::Float && !std::is_floating_point_v<T>) {
        // Floats are refused; a NaN among them (pandas' missing value, in the
        // array of a nullable integer column) is named where it is.
        const std::optional<std::size_t> missing = with_source_type(format, [&](auto tag) {
            using Source = typename decltype(tag)::type;
            for (std::size_t i = 0; i < count; ++i) {
                const auto value = buffer_item<Source>(first, i, stride, format.swapped);
                if (value != value) return std::optional<std::size_t>(i);
            }
            return std::optional<std::size_t>();
        });
        if (missing) {
            raise(PyExc_TypeError, std::string(Class<T>::name) + " item " + std::to_string(first_position + *missing) +
                                       " is nan (a missing value?), which does not convert to a " +
                                       ElementTraits<T>::description);
        }
        raise_not_convertible<T>(first_position, "float");
    }
    const bool same_items = format.kind == Traits::kind && format.size == sizeof(T) && !format.swapped;
    // The caller holds the numbers (an exported buffer, an Arrow array) while
    // other threads run: an exporter refuses them a resize (another thread may
    // still write values, which arrive old or new).
    try {
        Unlocked unlocked(may_detach && count >= kUnlockedFrom);
        if (same_items && stride == static_cast<Py_ssize_t>(sizeof(T))) {
            return copied<T>(first, count);
        }
        return with_source_type(format, [&](auto tag) {
            using Source = typename decltype(tag)::type;
            if constexpr (std::is_floating_point_v<decltype(numeric(Source{}))> && !std::is_floating_point_v<T>) {
                return ItemArray<T>();  // refused above
            } else {
                return converted_buffer<T, Source>(first, count, stride, format.swapped);
            }
        });
    } catch (const OutOfRange& refused) {
        const std::size_t position = first_position + refused.position;
        raise_out_of_range<T>(refused.value, &position);
    }
}


// The numbers of a one-dimensional buffer: where they are and how they are
// stored; TypeError for a buffer that is not one of numbers in one dimension.
struct BufferNumbers {
    ItemFormat format;
    const char* first;
    std::size_t count;
    Py_ssize_t stride;
    // The bytes that the numbers span, from the lowest address.
    std::pair<const char*, std::size_t> extent() const {
        if (count == 0) return {first, 0};
        const Py_ssize_t last = static_cast<Py_ssize_t>(count - 1) * stride;
        const char* low = first + std::min<Py_ssize_t>(last, 0);
        return {low, static_cast<std::size_t>(std::abs(last)) + format.size};
    }
};

template <typename T>
BufferNumbers buffer_numbers(const Py_buffer& view) {
    using Traits = ElementTraits<T>;
    if (view.ndim != 1) {
        std::string shape;
        for (int axis = 0; axis < view.ndim && view.shape != nullptr; ++axis) {
            shape += (axis != 0 ? " x " : "") + std::to_string(view.shape[axis]);
        }
        raise(PyExc_TypeError, "Only valid 1D buffers can be copied to a vector: this one has " +
                                   std::to_string(view.ndim) + " dimensions" + (shape.empty() ? "" : " (" + shape + ")") +
                                   "; flatten it first (numpy: array.ravel())");
    }
    const std::optional<ItemFormat> format = item_format(view.format);
    if (!format || static_cast<Py_ssize_t>(format->size) != view.itemsize) {
        raise(PyExc_TypeError, std::string(Class<T>::name) +
                                   " needs a buffer of integer or floating-point numbers (a struct format such "
                                   "as \"" + Traits::code + "\", \"q\" or \"f\"), got format \"" +
                                   (view.format ? view.format : "B") + "\" with item size " +
                                   std::to_string(view.itemsize));
    }
    if (view.suboffsets != nullptr && view.suboffsets[0] >= 0) {
        raise(PyExc_TypeError, "indirect (suboffset) buffers cannot be copied to a vector");
    }
    // Exporters may leave out the shape or the strides (ctypes does): then the
    // buffer is contiguous.
    const auto count = static_cast<std::size_t>(view.shape ? view.shape[0] : view.len / view.itemsize);
    const Py_ssize_t stride = view.strides ? view.strides[0] : view.itemsize;
    return BufferNumbers{*format, static_cast<const char*>(view.buf), count, stride};
}

// The numbers as items, converted as converted_numbers converts (with the
// thread detached for many of them if `may_detach`).
template <typename T>
ItemArray<T> converted_numbers(const BufferNumbers& numbers, bool may_detach = true) {
    return converted_numbers<T>(numbers.format, numbers.first, numbers.count, numbers.stride, 0, may_detach);
}

// A copy of a one-dimensional buffer of numbers, whatever its strides and
// alignment, converted as converted_numbers converts.
template <typename T>
ItemArray<T> copy_buffer(PyObject* source) {
    HeldBuffer held;
    check(held.get(source, PyBUF_FULL_RO));
    return converted_numbers<T>(buffer_numbers<T>(held.view));
}

// Whether `source` is one of Python's own containers, which offer neither an
// array nor Arrow data: those questions (attribute lookups) are not asked of them.
inline bool is_builtin_container(PyObject* source) {
    return PyList_CheckExact(source) || PyTuple_CheckExact(source) || PyRange_Check(source) ||
           PyUnicode_Check(source) || PyDict_CheckExact(source) || PyAnySet_CheckExact(source);
}

// What `source.__array__()` gives, for an object that offers an array but no
// buffer (a pandas Series): null if it has no __array__; TypeError if what it
// gives is no buffer. The built-in containers are not asked.
inline Ref array_of(PyObject* source) {
    if (is_builtin_container(source)) {
        return Ref();
    }
    Recursion level(kCallsBack);  // the object's __getattr__ and __array__
    Ref method(PyObject_GetAttrString(source, "__array__"));
    if (!method) {
        check(PyErr_ExceptionMatches(PyExc_AttributeError));
        PyErr_Clear();
        return Ref();
    }
    Ref array = Ref::checked(PyObject_CallObject(method.get(), nullptr));
    if (!PyObject_CheckBuffer(array.get())) {
        raise(PyExc_TypeError, std::string("__array__() of ") + Py_TYPE(source)->tp_name + " gave a " +
                                   Py_TYPE(array.get())->tp_name + ", not a buffer");
    }
    return array;
}

// Whether `source` says that its items have a NumPy dtype: its `dtype` is a
// numpy.dtype (a pandas Series or Index of float64 or int64, say, but not one
// of a nullable or Arrow-backed dtype). NumPy is not imported for the question:
// an object with such a dtype means that it is loaded already.
inline bool has_numpy_dtype(PyObject* source) {
    if (is_builtin_container(source)) {
        return false;
    }
    Ref numpy(PyImport_GetModule(Ref::checked(PyUnicode_FromString("numpy")).get()));
    if (!numpy) {
        check(!PyErr_Occurred());
        return false;
    }
    Ref numpy_dtype = Ref::checked(PyObject_GetAttrString(numpy.get(), "dtype"));
    Recursion level(kCallsBack);  // the object's __getattr__ and properties
    Ref dtype(PyObject_GetAttrString(source, "dtype"));
    if (!dtype) {
        check(PyErr_ExceptionMatches(PyExc_AttributeError));
        PyErr_Clear();
        return false;
    }
    const int typed = PyObject_IsInstance(dtype.get(), numpy_dtype.get());
    check(typed >= 0);
    return typed == 1;
}

// The array of an object whose items have a NumPy dtype (see has_numpy_dtype),
// else null. Read through its array, such an object's items are copied once, as
// an ndarray's are, and a float NaN stays a NaN; through its Arrow export (a
// pandas Series has one when pyarrow is installed) they would be copied twice
// and a NaN would arrive as a null.
inline Ref numpy_typed_array_of(PyObject* source) {
    return has_numpy_dtype(source) ? array_of(source) : Ref();
}

}  // namespace tamrix::binding
