// The item protocol: v[i], v[i] = x, del v[i], and the same with slices.
#pragma once

#include <string>

#include "incoming_items.h"
#include "item_conversion.h"
#include "member_table.h"
#include "vector_change.h"

namespace tamrix::binding {

// The item at `index` (already converted from its __index__ object); IndexError
// ending in `out_of_range` if there is none.
template <typename T>
T& item_at(const Locked<T>& items, Py_ssize_t index, const char* out_of_range) {
    if (!normalize_index(&index, items.size())) raise_index_error(Class<T>::name, out_of_range);
    return items[static_cast<std::size_t>(index)];
}

template <typename T>
PyObject* get_slice(PyObject* self, PyObject* slice) {
    const UnpackedSlice bounds = unpack(slice);
    ItemArray<T> result;
    {
        const Locked<T> items(self);
        const SliceRange range = resolve(bounds, items.size());
        if (range.length != 0) {  // (when it is 0 the start may lie outside)
            const T* first = items.data() + range.start;
            if (range.step == 1) {
                result.append(first, static_cast<std::size_t>(range.length));
            } else {
                T* out = result.append_uninitialised(static_cast<std::size_t>(range.length));
                for (Py_ssize_t k = 0; k < range.length; ++k) out[k] = first[k * range.step];
            }
        }
    }
    return new_instance<T>(std::move(result), self);
}

template <typename T>
PyObject* get_item(PyObject* self, PyObject* index) {
    const Py_ssize_t i = index_value(index);
    const Locked<T> items(self);
    return to_python(item_at(items, i, "index out of range"));
}

// __getitem__: by slice (a new vector) or by index.
template <typename T>
PyObject* getitem(PyObject* self, const Arguments& args) {
    if (PySlice_Check(args[0])) return get_slice<T>(self, args[0]);
    if (!PyIndex_Check(args[0])) throw NoMatchingOverload();
    return get_item<T>(self, args[0]);
}

// Slice assignment as on a list, in one step: the bounds applied to the vector
// as it is inside it. A slice of step 1 is replaced by the items, whatever their
// number (a change of size is refused while a view is alive); an extended slice
// takes exactly as many items as it selects (ValueError otherwise), written in
// place.
template <typename T>
void set_slice(PyObject* self, PyObject* slice, PyObject* value) {
    const UnpackedSlice bounds = unpack(slice);
    Incoming<T> incoming;
    if (!items_from<T>(value, self, &incoming)) throw NoMatchingOverload();
    Locked<T> items(self, incoming.other(self));
    const SliceRange range = resolve(bounds, items.size());
    const std::pair<const T*, std::size_t> span = incoming.items(items);
    const T* const source = span.first;
    const std::size_t count = span.second;
    const auto length = static_cast<std::size_t>(range.length);
    if (range.step == 1 && count != length) {
        const auto first = static_cast<std::size_t>(range.start);
        change(items, [&](ItemArray<T>& v) {
            if (length == 0 && first == v.size()) {
                incoming.append_to(v, source, count);  // v[len(v):] = items
            } else {
                splice(v, first, first + length, source, count);
            }
        });
        return;
    }
    if (count != length) raise_extended_slice_size(count, range.length);
    // The same number of items, written in place (a source that is the vector
    // itself is copied first: v[::-1] = v).
    ItemArray<T> own;
    const T* from = source;
    if (overlapping(source, count, items.begin(), items.end())) {
        own.append(source, count);
        from = own.data();
    }
    for (std::size_t k = 0; k < length; ++k) {
        items[static_cast<std::size_t>(range.start + static_cast<Py_ssize_t>(k) * range.step)] = from[k];
    }
}

// __setitem__: an item by index, or a slice from any iterable.
template <typename T>
PyObject* setitem(PyObject* self, const Arguments& args) {
    T value;
    if (PyIndex_Check(args[0]) && converted_argument(args[1], &value)) {
        const Py_ssize_t i = index_value(args[0]);
        const Locked<T> items(self);
        item_at(items, i, "assignment index out of range") = value;
    } else if (PySlice_Check(args[0])) {
        set_slice<T>(self, args[0], args[1]);
    } else {
        throw NoMatchingOverload();
    }
    Py_RETURN_NONE;
}

// del v[a:b:c], the bounds applied to the vector as it is inside the step: a
// slice of step 1 is one move of the items behind it; an empty one changes
// nothing.
template <typename T>
void delete_slice(PyObject* self, PyObject* slice) {
    const UnpackedSlice bounds = unpack(slice);
    Locked<T> items(self);
    SliceRange range = resolve(bounds, items.size());
    if (range.length == 0) return;
    if (range.step < 0) {  // the same items, walked upwards
        range.start += range.step * (range.length - 1);
        range.step = -range.step;
    }
    const auto start = static_cast<std::size_t>(range.start);
    const auto count = static_cast<std::size_t>(range.length);
    const auto step = static_cast<std::size_t>(range.step);
    change(items, [&](ItemArray<T>& v) {
        if (step == 1) {
            erase_range(v, start, start + count);
            return;
        }
        // Every `step`-th item from `start`: the items between them move down.
        std::size_t write = start;
        for (std::size_t k = 0; k < count; ++k) {
            const std::size_t from = start + k * step + 1;
            const std::size_t to = k + 1 < count ? from + step - 1 : v.size();
            for (std::size_t read = from; read < to; ++read) v[write++] = v[read];
        }
        v.truncate(write);
    });
}

// del v[i] (negative counts from the end).
template <typename T>
void delete_item(PyObject* self, Py_ssize_t at) {
    Locked<T> items(self);
    if (!normalize_index(&at, items.size())) raise_index_error(Class<T>::name, "assignment index out of range");
    const auto position = static_cast<std::size_t>(at);
    change(items, [&](ItemArray<T>& v) { erase_range(v, position, position + 1); });
}

// __delitem__: by index or by slice.
template <typename T>
PyObject* delitem(PyObject* self, const Arguments& args) {
    if (PyIndex_Check(args[0])) {
        delete_item<T>(self, index_value(args[0]));
    } else if (PySlice_Check(args[0])) {
        delete_slice<T>(self, args[0]);
    } else {
        throw NoMatchingOverload();
    }
    Py_RETURN_NONE;
}

// --- The slots -----------------------------------------------------------------

template <typename T>
PyObject* slot_subscript(PyObject* self, PyObject* key) {
    // v[i] and v[a:b]: no overloads to match.
    if (PyLong_CheckExact(key) || PySlice_Check(key)) {
        try {
            if (PyLong_CheckExact(key)) return get_item<T>(self, key);
            return get_slice<T>(self, key);
        } catch (...) {
            set_python_error();
            return nullptr;
        }
    }
    return run<T, &getitem<T>>(self, Call{&key, 1, nullptr});
}

// C callers (PySequence_GetItem) have added the length to a negative index once
// already: one still negative is out of range, as for CPython's own sequences.
template <typename T>
PyObject* slot_item(PyObject* self, Py_ssize_t index) {
    try {
        const Locked<T> items(self);
        if (index < 0 || static_cast<std::size_t>(index) >= items.size()) {
            raise_index_error(Class<T>::name, "index out of range");
        }
        return to_python(items[static_cast<std::size_t>(index)]);
    } catch (...) {
        set_python_error();
        return nullptr;
    }
}

template <typename T>
int slot_assign_subscript(PyObject* self, PyObject* key, PyObject* value) {
    if (PySlice_Check(key)) {  // v[a:b] = w and del v[a:b]: no overloads to match
        try {
            if (value == nullptr) {
                delete_slice<T>(self, key);
            } else {
                set_slice<T>(self, key, value);
            }
            return 0;
        } catch (const NoMatchingOverload&) {
            // not an iterable: the message of __setitem__, below
        } catch (...) {
            set_python_error();
            return -1;
        }
    }
    PyObject* args[2] = {key, value};
    PyObject* result = value == nullptr ? run<T, &delitem<T>>(self, Call{args, 1, nullptr})
                                        : run<T, &setitem<T>>(self, Call{args, 2, nullptr});
    if (result == nullptr) return -1;
    Py_DECREF(result);
    return 0;
}

template <typename T>
int slot_assign_item(PyObject* self, Py_ssize_t index, PyObject* value) {
    if (index < 0) {
        try {
            Gate<T>::size(self);
            raise_index_error(Class<T>::name, "assignment index out of range");
        } catch (...) {
            set_python_error();
            return -1;
        }
    }
    Ref key(PyLong_FromSsize_t(index));
    return key ? slot_assign_subscript<T>(self, key.get(), value) : -1;
}

}  // namespace tamrix::binding
