// sort(*, key=None, reverse=False), as list.sort: stable, in place.
#pragma once

#include <algorithm>
#include <functional>
#include <numeric>
#include <type_traits>
#include <vector>

#include "member_table.h"
#include "vector_gate.h"

namespace tamrix::binding {

// Whether `a` comes before `b` in ascending order: by value, with a NaN after
// every number (NaNs are equal to each other, as -0.0 and 0.0 are), which makes
// the order total where `<` alone is not.
template <typename T>
bool ascending(T a, T b) {
    if constexpr (std::is_floating_point_v<T>) {
        return a < b || (b != b && a == a);
    } else {
        return a < b;
    }
}

// Sorts the numbers from `first` to `last`, descending if asked; equal ones
// keep their order.
template <typename T>
void sort_numbers(T* first, T* last, bool descending) {
    if constexpr (std::is_floating_point_v<T>) {
        // Equal doubles may differ (-0.0 and 0.0, NaNs): only a stable sort keeps
        // their order.
        if (descending) {
            std::stable_sort(first, last, [](T a, T b) { return ascending(b, a); });
        } else {
            std::stable_sort(first, last, ascending<T>);
        }
    } else if (descending) {
        std::sort(first, last, std::greater<T>());  // equal integers are the same bits
    } else {
        std::sort(first, last);
    }
}

// Sorts by `key(item)`, compared with Python's `<`. The key runs once per item
// with the items pinned (a change of size meanwhile is a BufferError); the items
// are written only when every key and comparison has succeeded, so an exception
// leaves them as they were.
template <typename T>
void sort_by_key(PyObject* self, PyObject* key, bool descending) {
    const Items<T> pinned = Gate<T>::open(self);
    std::vector<T> values;
    {
        const Locked<T> items(self);
        values.assign(items.begin(), items.end());
    }
    Recursion level(kCallsBack);  // the key and the keys' __lt__
    std::vector<Ref> keys;
    keys.reserve(values.size());
    for (const T value : values) {
        Ref item = Ref::checked(to_python(value));
        keys.push_back(Ref::checked(PyObject_CallFunctionObjArgs(key, item.get(), nullptr)));
    }
    std::vector<std::size_t> order(values.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    const auto before = [&keys](std::size_t a, std::size_t b) {
        PyObject* const x = keys[a].get();
        PyObject* const y = keys[b].get();
        // Two floats compare as their doubles do, two ints that fit 64 bits as
        // those (what float.__lt__ and int.__lt__ do, without the calls).
        if (PyFloat_CheckExact(x) && PyFloat_CheckExact(y)) return PyFloat_AS_DOUBLE(x) < PyFloat_AS_DOUBLE(y);
        if (PyLong_CheckExact(x) && PyLong_CheckExact(y)) {
            int overflow_x = 0, overflow_y = 0;
            const long long u = PyLong_AsLongLongAndOverflow(x, &overflow_x);
            const long long w = PyLong_AsLongLongAndOverflow(y, &overflow_y);
            if (overflow_x == 0 && overflow_y == 0) return u < w;  // (an exact int converts without error)
        }
        const int less = PyObject_RichCompareBool(x, y, Py_LT);
        check(less >= 0);
        return less == 1;
    };
    if (descending) {
        std::stable_sort(order.begin(), order.end(), [&before](std::size_t a, std::size_t b) { return before(b, a); });
    } else {
        std::stable_sort(order.begin(), order.end(), before);
    }
    std::vector<T> sorted(values.size());
    for (std::size_t i = 0; i < order.size(); ++i) sorted[i] = values[order[i]];
    const Locked<T> items(self);
    std::copy(sorted.begin(), sorted.end(), items.begin());  // the same size: pinned
}

template <typename T>
PyObject* sort(PyObject* self, const Arguments& args) {
    PyObject* const key = args[0] != nullptr && args[0] != Py_None ? args[0] : nullptr;
    const int descending = args[1] != nullptr ? PyObject_IsTrue(args[1]) : 0;
    check(descending >= 0);
    if (key != nullptr) {
        sort_by_key<T>(self, key, descending != 0);
    } else {
        const Locked<T> items(self);
        sort_numbers(items.begin(), items.end(), descending != 0);
    }
    Py_RETURN_NONE;
}

}  // namespace tamrix::binding
