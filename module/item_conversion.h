// Python numbers converted to items one by one: an argument (append, insert,
// v[i] = x) and the items of an iterable, with the TypeErrors that name an item
// that does not convert or does not fit.
#pragma once

#include <algorithm>
#include <string>

#include "vector_copy.h"
#include "vector_gate.h"

namespace tamrix::binding {

// The TypeError for an item that does not fit: "VectorInt item 3 is 2147483648,
// outside the range of a native 32-bit signed int (-2147483648 to 2147483647)",
// without the position where there is none.
template <typename T>
[[noreturn]] void raise_out_of_range(const std::string& value, const std::size_t* position) {
    using Traits = ElementTraits<T>;
    const std::string where = position != nullptr ? " " + std::to_string(*position) + " is" : "";
    raise(PyExc_TypeError, std::string(Class<T>::name) + " item" + where + " " + value +
                               (position != nullptr ? "," : " is") + " outside the range of a " +
                               Traits::description + " (" + Traits::range + ")");
}

// The TypeError for an item of a type that does not convert (a float for an
// integer class, None, a str).
template <typename T>
[[noreturn]] void raise_not_convertible(std::size_t position, const char* type_name) {
    raise(PyExc_TypeError, std::string(Class<T>::name) + " item " + std::to_string(position) + " of type " +
                               type_name + " does not convert to a " + ElementTraits<T>::description);
}

// An argument converted to an item: false if it is no number of the item's kind
// (the caller answers that no overload fits); TypeError naming the value and the
// range if it is an integer that does not fit; its own exception passes through.
template <typename T>
bool converted_argument(PyObject* item, T* value) {
    switch (to_item(item, value)) {
        case Conversion::done: return true;
        case Conversion::out_of_range: raise_out_of_range<T>(short_repr(item), nullptr);
        default: return false;
    }
}

// What PyObject_GetIter will try: __iter__, or the sequence protocol.
inline bool is_iterable(PyObject* object) {
    return Py_TYPE(object)->tp_iter != nullptr || PySequence_Check(object);
}

// The items of an iterable converted to T, all of them before any is used, so
// that a failing item or iterator leaves the caller's vector as it was. The
// iterable's and the items' own exceptions pass through unchanged; an item that
// is no number of the kind is a TypeError naming its position and type.
template <typename T>
ItemArray<T> converted_items(PyObject* items) {
    Recursion level(kCallsBack);  // the iterator's code
    Ref iterator = Ref::checked(PyObject_GetIter(items));
    ItemArray<T> result;
    // Room for the items the iterable announces: all of them for a list, tuple
    // or range, which know their length; up to a bound for anything else, which
    // may announce more than it has.
    Py_ssize_t expected = PyObject_LengthHint(items, 0);
    check(expected >= 0);
    if (!PyList_CheckExact(items) && !PyTuple_CheckExact(items) && !PyRange_Check(items)) {
        expected = std::min<Py_ssize_t>(expected, Py_ssize_t{1} << 20);
    }
    reserve_items(result, static_cast<std::size_t>(expected));
    for (std::size_t position = 0;; ++position) {
        Ref item(PyIter_Next(iterator.get()));
        if (!item) {
            check(!PyErr_Occurred());
            return result;
        }
        T value;
        switch (to_item(item.get(), &value)) {
            case Conversion::done: break;
            case Conversion::out_of_range: raise_out_of_range<T>(short_repr(item.get()), &position);
            default: raise_not_convertible<T>(position, Py_TYPE(item.get())->tp_name);
        }
        result.push_back(value);
    }
}

}  // namespace tamrix::binding
