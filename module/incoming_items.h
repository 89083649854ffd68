// What a source brings to a vector (construction, extend, += and slice
// assignment): another vector's items, a buffer's, an Arrow array's, or an
// iterable's, each converted before the vector changes.
#pragma once

#include <optional>
#include <utility>
#include <vector>

#include "arrow_import.h"
#include "buffer_conversion.h"
#include "item_conversion.h"
#include "vector_copy.h"
#include "vector_gate.h"

namespace tamrix::binding {

// The items that `source` brings to the vector `self` (extend, +=, slice
// assignment, construction), into `incoming`: another vector of the class, read
// in place at the change unless it is `self` (then copied, as the change is
// about to move it); any buffer, the array of an object whose items have a
// NumPy dtype (a pandas Series of float64), or an Arrow array or stream, copied
// or converted; any other iterable, converted. False if `source` is none of these.
template <typename T>
bool items_from(PyObject* source, PyObject* self, Incoming<T>* incoming) {
    if (is_instance<T>(source)) {
        if (source != self) {
            incoming->vector = source;
        } else {
            incoming->owned = copy_of<T>(source);
        }
    } else if (PyObject_CheckBuffer(source)) {
        Recursion level(kCallsBack);  // __buffer__ (Python 3.12 and later)
        incoming->owned = copy_buffer<T>(source);
    } else if (Ref typed = numpy_typed_array_of(source)) {
        incoming->owned = copy_buffer<T>(typed.get());
    } else if (std::optional<std::vector<T>> exported = arrow_items<T>(source)) {
        incoming->owned = std::move(*exported);
    } else if (Ref array = array_of(source)) {
        incoming->owned = copy_buffer<T>(array.get());
    } else if (is_iterable(source)) {
        incoming->owned = converted_items<T>(source);
    } else {
        return false;
    }
    return true;
}

}  // namespace tamrix::binding
