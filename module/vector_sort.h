// sort(*, key=None, reverse=False), as list.sort: stable, in place.
#pragma once

#include <algorithm>
#include <cstring>
#include <functional>
#include <numeric>
#include <string>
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

// A stable merge sort of `order` by `before(a, b)` (a strictly before b) that
// stays inside `order` whatever `before` answers: runs of a few items sorted by
// insertion, then merged in pairs. The keys' `<` is Python code, which need not
// be an order at all (it may answer at random, or differently when asked again),
// and the standard library's sorts may then step past either end of the range
// they sort; here every loop is bounded by its ranges' own ends, so such a `<`
// can only give some permutation of `order`. Two runs already in order (the
// last of the first not after the first of the second) are left as they are, so
// sorted input takes about one comparison per item.
template <typename Before>
void merge_sort(std::vector<std::size_t>& order, const Before& before) {
    const std::size_t n = order.size();
    constexpr std::size_t kRun = 16;  // runs sorted by insertion before the merges
    for (std::size_t low = 0; low < n; low += kRun) {
        const std::size_t high = std::min(low + kRun, n);
        for (std::size_t i = low + 1; i < high; ++i) {
            const std::size_t moving = order[i];
            std::size_t j = i;
            for (; j > low && before(moving, order[j - 1]); --j) order[j] = order[j - 1];
            order[j] = moving;
        }
    }
    if (n <= kRun) return;
    std::vector<std::size_t> merged(n);
    for (std::size_t width = kRun; width < n; width *= 2) {
        for (std::size_t low = 0; low < n; low += 2 * width) {
            const std::size_t middle = std::min(low + width, n);
            const std::size_t high = std::min(middle + width, n);
            std::size_t i = low, j = middle, k = low;
            if (middle < high && before(order[middle], order[middle - 1])) {
                while (i < middle && j < high) merged[k++] = before(order[j], order[i]) ? order[j++] : order[i++];
            }
            while (i < middle) merged[k++] = order[i++];
            while (j < high) merged[k++] = order[j++];
        }
        order.swap(merged);
    }
}

// Sorts by `key(item)`, compared with Python's `<`, in one step. The key runs
// once per item with the items pinned (a change of size meanwhile is a
// BufferError); the items are written only when every key and comparison has
// succeeded and no item was written meanwhile (by the key, a `<` or another
// thread), so an exception leaves them as they were.
template <typename T>
void sort_by_key(PyObject* self, PyObject* key, bool descending) {
    const Locked<T> items(self);
    const std::vector<T> values(items.begin(), items.end());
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
        merge_sort(order, [&before](std::size_t a, std::size_t b) { return before(b, a); });
    } else {
        merge_sort(order, before);
    }
    std::vector<T> sorted(values.size());
    for (std::size_t i = 0; i < order.size(); ++i) sorted[i] = values[order[i]];
    // An item written meanwhile keeps its value: the sort is refused, as
    // list.sort refuses a list changed under it.
    if (!values.empty() && std::memcmp(items.begin(), values.data(), values.size() * sizeof(T)) != 0) {
        raise(PyExc_ValueError, std::string(Class<T>::name) + " modified during sort");
    }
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
