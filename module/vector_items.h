// Items and slices: v[i], v[i] = x, del v[i], and the same with slices.
#pragma once

#include <string>

#include "member_table.h"
#include "vector_construction.h"
#include "vector_gate.h"

namespace tamrix::binding {

// Sets "<class_name> <what>" as an IndexError.
void set_index_error(const std::string& class_name, const char* what);
[[noreturn]] void throw_index_error(const std::string& class_name, const char* what);

// The value of an __index__ object, clamped to the Py_ssize_t range (so that a
// huge index is simply out of range); false with an exception set if __index__
// fails.
bool index_value(PyObject* index, Py_ssize_t* value);
Py_ssize_t checked_index_value(PyObject* index);

// `index` made non-negative against `size` (negative counts from the end); false
// if it is out of range.
bool normalize_index(Py_ssize_t* index, std::size_t size);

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
UnpackedSlice unpack(PyObject* slice);
SliceRange resolve(UnpackedSlice slice, std::size_t size);

// The item at `index` (an __index__ object), or null with an exception set;
// `out_of_range` ends the IndexError's message.
template <typename Vector>
typename Vector::value_type* item_at(Fixed<Vector> self, PyObject* index, const char* out_of_range) {
    Py_ssize_t i = 0;
    if (!index_value(index, &i)) return nullptr;
    auto items = self.opened();
    if (!items) return nullptr;
    if (!normalize_index(&i, items->size())) {
        set_index_error(Bound<Vector>::name, out_of_range);
        return nullptr;
    }
    return &(*items)[static_cast<std::size_t>(i)];
}

template <typename Vector>
PyObject* get_slice(Fixed<Vector> self, PyObject* slice) {
    const UnpackedSlice bounds = unpack(slice);
    const auto items = self.open();
    const SliceRange range = resolve(bounds, items.size());
    if (range.step == 1) return new_instance(Vector(items.begin() + range.start, items.begin() + range.start + range.length));
    Vector result(static_cast<std::size_t>(range.length));
    for (Py_ssize_t k = 0; k < range.length; ++k) {
        result[static_cast<std::size_t>(k)] = items[static_cast<std::size_t>(range.start + k * range.step)];
    }
    return new_instance(std::move(result));
}

// __getitem__: by slice (a new vector) or by index.
template <typename Vector>
PyObject* getitem(Fixed<Vector> self, const Call& call) {
    PyObject* key[1];
    if (call.fits({"s"}, key) && PySlice_Check(key[0])) return get_slice(self, key[0]);
    if (!call.fits({nullptr}, key) || !PyIndex_Check(key[0])) throw NoMatchingOverload();
    const auto* item = item_at(self, key[0], "index out of range");
    return item != nullptr ? to_python(*item) : nullptr;
}

// The items that `value` brings to the vector of `self` (extend, +=, slice
// assignment): another vector of the class, read in place, or any iterable,
// converted in full into `storage` (as is a copy of the vector itself, which the
// caller is about to change); null if `value` is neither.
template <typename Vector>
const Vector* items_from(PyObject* value, PyObject* self, Vector* storage) {
    if (is_instance<Vector>(value)) {
        const Vector* source = Fixed<Vector>(value).read_only();
        if (source == nullptr) throw py::error_already_set();
        if (value != self) return source;
        *storage = *source;
        return storage;
    }
    if (!is_iterable(value)) return nullptr;
    *storage = converted_items<Vector>(value);
    return storage;
}

// Slice assignment as on a list: a slice of step 1 is replaced by the items,
// whatever their number (a change of size is refused while a view is alive); an
// extended slice takes exactly as many items as it selects.
template <typename Vector>
void set_slice(Growable<Vector> self, PyObject* slice, PyObject* value) {
    const UnpackedSlice bounds = unpack(slice);
    Vector storage;
    const Vector* source = items_from(value, self.object(), &storage);
    if (source == nullptr) throw NoMatchingOverload();
    const auto items = self.open();
    const SliceRange range = resolve(bounds, items.size());
    const auto count = static_cast<Py_ssize_t>(source->size());
    if (range.step == 1 && count != range.length) {
        Vector& v = self.open_to_resize();
        const auto first = v.begin() + range.start;
        v.erase(first, first + range.length);
        v.insert(v.begin() + range.start, source->begin(), source->end());
        return;
    }
    if (count != range.length) {
        throw py::value_error("attempt to assign sequence of size " + std::to_string(count) +
                              " to extended slice of size " + std::to_string(range.length));
    }
    for (Py_ssize_t k = 0; k < range.length; ++k) {
        items[static_cast<std::size_t>(range.start + k * range.step)] = (*source)[static_cast<std::size_t>(k)];
    }
}

// __setitem__: an item by index, or a slice from any iterable.
template <typename Vector>
PyObject* setitem(Growable<Vector> self, const Call& call) {
    PyObject* args[2];
    if (!call.fits({nullptr, nullptr}, args)) throw NoMatchingOverload();
    typename Vector::value_type value;
    if (PyIndex_Check(args[0]) && converted_argument<Vector>(args[1], &value)) {
        auto* item = item_at<Vector>(self, args[0], "assignment index out of range");
        if (item == nullptr) return nullptr;
        *item = value;
    } else if (PySlice_Check(args[0])) {
        set_slice(self, args[0], args[1]);
    } else {
        throw NoMatchingOverload();
    }
    Py_RETURN_NONE;
}

// Deletes the items of `range` by compacting the rest in place.
template <typename Vector>
void delete_range(Vector& v, SliceRange range) {
    if (range.step < 0) {  // the same items, walked upwards
        range.start += range.step * (range.length - 1);
        range.step = -range.step;
    }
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
}

// __delitem__: by index or by slice.
template <typename Vector>
PyObject* delitem(Growable<Vector> self, const Call& call) {
    PyObject* key[1];
    if (!call.fits({nullptr}, key)) throw NoMatchingOverload();
    if (PyIndex_Check(key[0])) {
        Py_ssize_t at = checked_index_value(key[0]);
        if (!normalize_index(&at, self.open().size())) {
            throw_index_error(Bound<Vector>::name, "assignment index out of range");
        }
        Vector& v = self.open_to_resize();
        v.erase(v.begin() + at);
    } else if (PySlice_Check(key[0])) {
        const UnpackedSlice bounds = unpack(key[0]);
        const SliceRange range = resolve(bounds, self.open().size());
        if (range.length != 0) delete_range(self.open_to_resize(), range);
    } else {
        throw NoMatchingOverload();
    }
    Py_RETURN_NONE;
}

// --- The slots ------------------------------------------------------------------

template <typename Vector>
PyObject* slot_subscript(PyObject* self, PyObject* key) {
    if (PySlice_Check(key)) {  // v[a:b] straight to the slice, without matching overloads
        try {
            return get_slice(Fixed<Vector>(self), key);
        } catch (...) {
            set_python_error();
            return nullptr;
        }
    }
    if (!PyIndex_Check(key)) return run<Fixed<Vector>, &getitem<Vector>>(self, Call{&key, 1, nullptr});
    const auto* item = item_at(Fixed<Vector>(self), key, "index out of range");
    return item != nullptr ? to_python(*item) : nullptr;
}

// C callers (PySequence_GetItem) have added the length to a negative index once
// already: one still negative is out of range, as for CPython's own sequences.
template <typename Vector>
PyObject* slot_item(PyObject* self, Py_ssize_t index) {
    auto items = Fixed<Vector>(self).opened();
    if (!items) return nullptr;
    if (index < 0 || static_cast<std::size_t>(index) >= items->size()) {
        set_index_error(Bound<Vector>::name, "index out of range");
        return nullptr;
    }
    return to_python((*items)[static_cast<std::size_t>(index)]);
}

template <typename Vector>
int slot_assign_subscript(PyObject* self, PyObject* key, PyObject* value) {
    PyObject* args[2] = {key, value};
    PyObject* result = value == nullptr ? run<Growable<Vector>, &delitem<Vector>>(self, Call{args, 1, nullptr})
                                        : run<Growable<Vector>, &setitem<Vector>>(self, Call{args, 2, nullptr});
    if (result == nullptr) return -1;
    Py_DECREF(result);
    return 0;
}

template <typename Vector>
int slot_assign_item(PyObject* self, Py_ssize_t index, PyObject* value) {
    if (index < 0) {
        if (!Fixed<Vector>(self).opened()) return -1;
        set_index_error(Bound<Vector>::name, "assignment index out of range");
        return -1;
    }
    auto key = py::reinterpret_steal<py::object>(PyLong_FromSsize_t(index));
    return key ? slot_assign_subscript<Vector>(self, key.ptr(), value) : -1;
}

}  // namespace tamrix::binding
