// What a source brings to a vector (construction, extend, += and slice
// assignment): another vector's items, a buffer's, an Arrow array's, or an
// iterable's, each converted before the vector changes.
#pragma once

#include <memory>
#include <optional>
#include <utility>

#include "arrow_import.h"
#include "buffer_conversion.h"
#include "item_conversion.h"
#include "vector_change.h"
#include "vector_copy.h"
#include "vector_gate.h"

namespace tamrix::binding {

// The items that a change brings (extend, +=, slice assignment): items
// converted before the vector's step and owned here; or another vector of the
// class, or the vector itself, read inside the step (locked with it); or a
// buffer or Arrow arrays that view the vector's own items, converted inside the
// step.
template <typename T>
struct Incoming {
    ItemArray<T> owned;
    PyObject* vector = nullptr;  // borrowed: the caller holds it for the call
    HeldBuffer view;             // over the changed vector's items, held until the step
    BufferNumbers numbers{};     // what `view` holds
    std::unique_ptr<ArrowItems<T>> arrow;  // arrays over the changed vector's items, held until the step

    // What the step locks beside the changed vector `self`.
    PyObject* other(PyObject* self) const { return vector != nullptr ? vector : self; }

    // The items, inside the step (`items` locked with other(self)); valid until
    // its change.
    std::pair<const T*, std::size_t> items(const Locked<T>& locked) {
        if (vector != nullptr) return locked.other();
        // (no detaching inside the step)
        if (view.held) owned = converted_numbers<T>(numbers, false);
        if (arrow) owned = arrow->items(false);
        return {owned.data(), owned.size()};
    }

    // Appends the `count` items at `first` (those of items()) to `v`, inside the
    // change: an empty vector takes the storage of items converted for the call
    // instead of a copy (unless its own room is larger, or, with the GIL off, an
    // iterator may be reading its block: ItemArray::take_from).
    void append_to(ItemArray<T>& v, const T* first, std::size_t count) {
        if (vector == nullptr && v.empty() && count >= v.capacity()) {
            v.take_from(owned);
            return;
        }
        splice(v, v.size(), v.size(), first, count);
    }
};

// The items that the buffer of `exporter` brings to `self` (null for a new
// instance), into `incoming`: converted now, or, if they are the items of `self`
// (numpy.asarray(v), memoryview(v)), held for the step to convert.
template <typename T>
void take_buffer(PyObject* exporter, PyObject* self, Incoming<T>* incoming) {
    HeldBuffer& held = incoming->view;
    check(held.get(exporter, PyBUF_FULL_RO));
    incoming->numbers = buffer_numbers<T>(held.view);
    const auto [low, bytes] = incoming->numbers.extent();
    if (self != nullptr && Gate<T>::overlaps(self, low, bytes)) return;
    incoming->owned = converted_numbers<T>(incoming->numbers);
    held.release();
}

// The items that `source` brings to the vector `self` (extend, +=, slice
// assignment, construction), into `incoming`: another vector of the class, or
// `self` itself, read in place inside the step; any buffer, the array of an
// object whose items have a NumPy dtype (a pandas Series of float64), or an Arrow
// array or stream, copied or converted (inside the step if they are the items of
// `self`); any other iterable, converted. False if `source` is none of these.
template <typename T>
bool items_from(PyObject* source, PyObject* self, Incoming<T>* incoming) {
    if (is_instance<T>(source)) {
        incoming->vector = source;
    } else if (PyObject_CheckBuffer(source)) {
        Recursion level(kCallsBack);  // __buffer__ (Python 3.12 and later)
        take_buffer<T>(source, self, incoming);
    } else if (Ref typed = numpy_typed_array_of(source)) {
        take_buffer<T>(typed.get(), self, incoming);
    } else if (std::unique_ptr<ArrowItems<T>> exported = arrow_export<T>(source)) {
        if (self != nullptr && exported->views(self)) {
            incoming->arrow = std::move(exported);
        } else {
            incoming->owned = exported->items(true);
        }
    } else if (Ref array = array_of(source)) {
        take_buffer<T>(array.get(), self, incoming);
    } else if (is_iterable(source)) {
        incoming->owned = converted_items<T>(source);
    } else {
        return false;
    }
    return true;
}

}  // namespace tamrix::binding
