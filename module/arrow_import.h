// The Arrow PyCapsule interface in: the items of an object that exports an Arrow
// array or stream of numbers (pyarrow arrays and chunked arrays, polars
// Series), read from its buffers, each chunk converted as a buffer of the same
// numbers is; a null is refused where it is.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "arrow_c.h"
#include "buffer_conversion.h"
#include "vector_copy.h"
#include "vector_gate.h"

namespace tamrix::binding {

namespace arrow {

// The numbers of an Arrow format of one letter; nullopt for anything else
// (strings, lists, dictionaries, ...). Truth values ("b") are bits, read apart.
inline std::optional<ItemFormat> number_format(const char* format) {
    if (format == nullptr || format[0] == '\0' || format[1] != '\0') return std::nullopt;
    switch (format[0]) {
        case 'c': return ItemFormat{Kind::Signed, 1, false};
        case 'C': return ItemFormat{Kind::Unsigned, 1, false};
        case 's': return ItemFormat{Kind::Signed, 2, false};
        case 'S': return ItemFormat{Kind::Unsigned, 2, false};
        case 'i': return ItemFormat{Kind::Signed, 4, false};
        case 'I': return ItemFormat{Kind::Unsigned, 4, false};
        case 'l': return ItemFormat{Kind::Signed, 8, false};
        case 'L': return ItemFormat{Kind::Unsigned, 8, false};
        case 'e': return ItemFormat{Kind::Float, 2, false};
        case 'f': return ItemFormat{Kind::Float, 4, false};
        case 'g': return ItemFormat{Kind::Float, 8, false};
        case 'b': return ItemFormat{Kind::Bool, 1, false};
        default: return std::nullopt;
    }
}

inline bool bit(const void* bits, std::int64_t i) {
    return (static_cast<const unsigned char*>(bits)[i >> 3] >> (i & 7)) & 1;
}

inline std::size_t length_of(const ArrowArray& array) {
    return array.length > 0 ? static_cast<std::size_t>(array.length) : 0;
}

// A schema, array or stream that the consumer owns, released at the end of its
// scope. The producer's release may run Python code (a producer made of Python
// objects): an exception on its way out waits meanwhile.
template <typename Struct>
struct Owned {
    Struct value{};
    Owned() = default;
    Owned(const Owned&) = delete;
    Owned& operator=(const Owned&) = delete;
    ~Owned() {
        if (value.release == nullptr) return;
        PyObject *type, *error, *traceback;
        PyErr_Fetch(&type, &error, &traceback);
        value.release(&value);
        PyErr_Restore(type, error, traceback);
    }
};

// A capsule's content, if `capsule` is a capsule of that name, moved out into
// `owned` (the capsule's own struct marked released, as the PyCapsule interface
// has a consumer take it); TypeError if not.
template <typename Struct>
void take_capsule_content(PyObject* capsule, const char* name, const char* method, Owned<Struct>* owned) {
    if (!PyCapsule_IsValid(capsule, name)) {
        raise(PyExc_TypeError, std::string(method) + "() gave no PyCapsule \"" + name + "\"");
    }
    auto* content = static_cast<Struct*>(PyCapsule_GetPointer(capsule, name));
    if (content->release == nullptr) raise(PyExc_TypeError, std::string(method) + "() gave a released " + name);
    owned->value = *content;
    content->release = nullptr;
}

}  // namespace arrow

namespace arrow {

// The format of an Arrow array of `schema` whose numbers have been checked, as
// the C data interface has them for an array of one primitive type, before any
// buffer is read: a format of numbers (else TypeError, naming it), then two
// buffers, no children and no dictionary, a length and an offset that are not
// negative and whose sum, and the bytes up to it, stay within what an address
// can reach, and a null count of -1 (unknown) or 0 to the length, with a
// validity bitmap if it is above 0. Each other refusal is a ValueError that
// names the number at fault.
template <typename T>
ItemFormat checked_format(const ArrowSchema& schema, const ArrowArray& array) {
    const std::optional<ItemFormat> format = number_format(schema.format);
    if (!format || schema.dictionary != nullptr) {
        raise(PyExc_TypeError, std::string(Class<T>::name) + " needs an Arrow array of integer or floating-point "
                                   "numbers, got Arrow format \"" + (schema.format ? schema.format : "") + "\"" +
                                   (schema.dictionary != nullptr ? " (dictionary-encoded)" : ""));
    }
    const auto invalid = [](const std::string& what) { raise(PyExc_ValueError, "invalid Arrow array: " + what); };
    const auto text = [](std::int64_t number) { return std::to_string(number); };
    if (array.n_buffers != 2) {
        invalid("an array of numbers has 2 buffers (validity and data), this one has " + text(array.n_buffers));
    }
    if (array.n_children != 0 || schema.n_children != 0) {
        invalid("an array of numbers has no children, this one has " +
                text(array.n_children != 0 ? array.n_children : schema.n_children));
    }
    if (array.dictionary != nullptr) invalid("an array of numbers has no dictionary, this one has one");
    if (array.length < 0) invalid("length " + text(array.length) + " is negative");
    if (array.offset < 0) invalid("offset " + text(array.offset) + " is negative");
    constexpr std::int64_t kLast = std::numeric_limits<std::int64_t>::max();
    if (array.offset > kLast - array.length) {
        invalid("offset " + text(array.offset) + " + length " + text(array.length) + " is beyond 2**63 - 1");
    }
    // (truth values are bits: their bytes reach no further than the validity bitmap's)
    const std::int64_t item_size = format->kind == Kind::Bool ? 1 : static_cast<std::int64_t>(format->size);
    if (format->kind != Kind::Bool &&
        array.offset + array.length > std::numeric_limits<std::ptrdiff_t>::max() / item_size) {
        invalid("offset " + text(array.offset) + " + length " + text(array.length) + " items of " + text(item_size) +
                " bytes reach beyond any address");
    }
    const void* validity = array.buffers != nullptr ? array.buffers[0] : nullptr;
    if (array.null_count < -1 || array.null_count > array.length) {
        invalid("null count " + text(array.null_count) + " of an array of length " + text(array.length));
    }
    if (array.null_count > 0 && validity == nullptr) {
        invalid("null count " + text(array.null_count) + " without a validity bitmap");
    }
    return *format;
}

}  // namespace arrow

// Appends the items of one Arrow array to `items` (which has room for them),
// the array's numbers checked already and its items of `format`
// (arrow::checked_format); positions in messages count from `items->size()`
// (the chunks before it). The thread lets other threads run during a long copy
// only if `may_detach`.
template <typename T>
void append_arrow_items(const ArrowArray& array, const ItemFormat& format, ItemArray<T>* items, bool may_detach) {
    const std::size_t before = items->size();
    const auto count = static_cast<std::size_t>(array.length);
    const void* validity = array.buffers != nullptr ? array.buffers[0] : nullptr;
    if (array.null_count != 0 && validity != nullptr) {
        for (std::int64_t i = 0; i < array.length; ++i) {
            if (!arrow::bit(validity, array.offset + i)) {
                raise(PyExc_TypeError, std::string(Class<T>::name) + " item " + std::to_string(before + i) +
                                           " is null (a missing value), which does not convert to a " +
                                           ElementTraits<T>::description);
            }
        }
    }
    if (count == 0) return;
    const char* data = array.buffers != nullptr ? static_cast<const char*>(array.buffers[1]) : nullptr;
    if (data == nullptr) raise(PyExc_TypeError, "an Arrow array of " + std::to_string(count) + " numbers without them");
    const char* first = data + static_cast<std::size_t>(array.offset) * format.size;
    if (format.kind == ElementTraits<T>::kind && format.size == sizeof(T) &&
        reinterpret_cast<std::uintptr_t>(first) % alignof(T) == 0) {
        // The items themselves: one copy onto the end (the capsule holds them
        // while other threads run).
        const T* items_first = reinterpret_cast<const T*>(first);
        const Unlocked unlocked(may_detach && count >= kUnlockedFrom);
        items->append(items_first, count);
        return;
    }
    ItemArray<T> converted;
    if (format.kind == Kind::Bool) {
        std::vector<unsigned char> truths(count);
        for (std::size_t i = 0; i < count; ++i) truths[i] = arrow::bit(data, array.offset + std::int64_t(i));
        converted = converted_numbers<T>(format, reinterpret_cast<const char*>(truths.data()), count, 1, before,
                                         may_detach);
    } else {
        converted = converted_numbers<T>(format, first, count, static_cast<Py_ssize_t>(format.size), before,
                                         may_detach);
    }
    items->append(converted.data(), converted.size());
}

// The arrays of an Arrow export (one, or a stream's chunks), taken out of their
// capsules and checked, and held until their items are read: before the
// vector's step, or inside it where they are the vector's own items (an export
// of the vector, or a view of one). Every struct is released with it.
template <typename T>
struct ArrowItems {
    arrow::Owned<ArrowArrayStream> stream;  // (released after its arrays)
    arrow::Owned<ArrowSchema> schema;
    std::vector<std::unique_ptr<arrow::Owned<ArrowArray>>> arrays;
    std::vector<ItemFormat> formats;  // each array's, checked as it arrived
    std::size_t count = 0;

    void add(std::unique_ptr<arrow::Owned<ArrowArray>> array) {
        formats.push_back(arrow::checked_format<T>(schema.value, array->value));
        const std::size_t length = arrow::length_of(array->value);
        if (length > std::numeric_limits<std::size_t>::max() / sizeof(T) - count) {
            raise_too_many<T>(std::to_string(count) + " + " + std::to_string(length));
        }
        count += length;
        arrays.push_back(std::move(array));
    }

    // Whether the numbers of any array lie among the items of `self`.
    bool views(PyObject* self) const {
        for (std::size_t i = 0; i < arrays.size(); ++i) {
            const ArrowArray& array = arrays[i]->value;
            const char* data = array.buffers != nullptr ? static_cast<const char*>(array.buffers[1]) : nullptr;
            if (data == nullptr || array.length == 0) continue;
            const auto offset = static_cast<std::size_t>(array.offset);
            const auto length = static_cast<std::size_t>(array.length);
            const bool bits = formats[i].kind == Kind::Bool;
            const char* first = data + (bits ? offset / 8 : offset * formats[i].size);
            const std::size_t bytes = bits ? (offset % 8 + length + 7) / 8 : length * formats[i].size;
            if (Gate<T>::overlaps(self, first, bytes)) return true;
        }
        return false;
    }

    // The items of every array, in order.
    ItemArray<T> items(bool may_detach) const {
        ItemArray<T> result = reserved<T>(count);
        for (std::size_t i = 0; i < arrays.size(); ++i) {
            append_arrow_items(arrays[i]->value, formats[i], &result, may_detach);
        }
        return result;
    }
};

// The arrays that `source` exports (__arrow_c_array__, else __arrow_c_stream__),
// checked; null if it exports none, or if its export needs a library that is not
// installed (a pandas Series without pyarrow: its array is read instead).
template <typename T>
std::unique_ptr<ArrowItems<T>> arrow_export(PyObject* source) {
    if (is_builtin_container(source)) {
        return nullptr;
    }
    Recursion level(kCallsBack);  // the exporter's code
    const char* method = "__arrow_c_array__";
    bool array_pair = true;
    Ref exporter(PyObject_GetAttrString(source, method));
    if (!exporter) {
        check(PyErr_ExceptionMatches(PyExc_AttributeError));
        PyErr_Clear();
        method = "__arrow_c_stream__";
        array_pair = false;
        exporter = Ref(PyObject_GetAttrString(source, method));
        if (!exporter) {
            check(PyErr_ExceptionMatches(PyExc_AttributeError));
            PyErr_Clear();
            return nullptr;
        }
    }
    Ref exported(PyObject_CallObject(exporter.get(), nullptr));
    if (!exported) {
        check(PyErr_ExceptionMatches(PyExc_ImportError));
        PyErr_Clear();
        return nullptr;
    }
    auto taken = std::make_unique<ArrowItems<T>>();
    if (array_pair) {
        if (!PyTuple_Check(exported.get()) || PyTuple_GET_SIZE(exported.get()) != 2) {
            raise(PyExc_TypeError, "__arrow_c_array__() gave no (schema, array) pair of PyCapsules");
        }
        auto array = std::make_unique<arrow::Owned<ArrowArray>>();
        arrow::take_capsule_content(PyTuple_GET_ITEM(exported.get(), 0), arrow::kSchemaCapsule, method,
                                    &taken->schema);
        arrow::take_capsule_content(PyTuple_GET_ITEM(exported.get(), 1), arrow::kArrayCapsule, method, array.get());
        taken->add(std::move(array));
        return taken;
    }
    arrow::take_capsule_content(exported.get(), arrow::kStreamCapsule, method, &taken->stream);
    ArrowArrayStream* stream = &taken->stream.value;
    const auto failed = [stream](int code) {
        const char* error = stream->get_last_error(stream);
        raise(PyExc_OSError, std::string("the Arrow stream failed: ") +
                                 (error != nullptr ? error : std::to_string(code)));
    };
    if (const int code = stream->get_schema(stream, &taken->schema.value)) failed(code);
    for (;;) {
        auto chunk = std::make_unique<arrow::Owned<ArrowArray>>();
        if (const int code = stream->get_next(stream, &chunk->value)) failed(code);
        if (chunk->value.release == nullptr) break;
        taken->add(std::move(chunk));
    }
    return taken;
}

}  // namespace tamrix::binding
