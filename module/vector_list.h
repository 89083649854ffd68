// The list protocol: membership and search, repr, append, insert, pop, extend,
// clear, reverse, length, truth, iteration, equality and size in memory.
#pragma once

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <sstream>
#include <string>

#include "incoming_items.h"
#include "item_conversion.h"
#include "member_table.h"
#include "vector_change.h"
#include "vector_copy.h"
#include "vector_gate.h"
#include "vector_iterator.h"

namespace tamrix::binding {

// --- Membership, count, remove, index --------------------------------------------

// How a probe `x` compares with the items.
enum class Probe {
    value,       // x is a number that the item type holds exactly: compare `value`
    none_equal,  // x is such a number, but no item can equal it (1.5 or 2**40 in a VectorInt)
    compare,     // anything else: item == x, with x's own __eq__ taking part, as a list does
};

template <typename T>
Probe probe(PyObject* x, T* value) {
    if constexpr (std::is_floating_point_v<T>) {
        if (PyFloat_CheckExact(x)) {
            *value = PyFloat_AS_DOUBLE(x);
            return Probe::value;
        }
        if (PyLong_CheckExact(x)) {
            // Python compares an int and a float exactly: the int must be a double.
            const std::optional<double> as_double = integer_value<double>(x);
            if (!as_double) return Probe::none_equal;
            Ref back = Ref::checked(PyLong_FromDouble(*as_double));
            const int equal = PyObject_RichCompareBool(back.get(), x, Py_EQ);
            check(equal >= 0);
            *value = *as_double;
            return equal ? Probe::value : Probe::none_equal;
        }
    } else {
        if (PyLong_CheckExact(x)) {
            const std::optional<T> as_item = integer_value<T>(x);
            if (!as_item) return Probe::none_equal;
            *value = *as_item;
            return Probe::value;
        }
        if (PyFloat_CheckExact(x)) {
            const double as_double = PyFloat_AS_DOUBLE(x);
            // The item type's range as doubles: both bounds are powers of two (or
            // zero), held exactly.
            constexpr double low = static_cast<double>(std::numeric_limits<T>::min());
            constexpr double high = static_cast<double>(std::numeric_limits<T>::max() / 2 + 1) * 2.0;
            if (std::trunc(as_double) != as_double || as_double < low || as_double >= high) {
                return Probe::none_equal;  // NaN included
            }
            *value = static_cast<T>(as_double);
            return Probe::value;
        }
    }
    return Probe::compare;
}

// Calls `found(i)` for each position from `first` up to (not including) `last`
// whose item equals `x`, in order, until it returns false. A comparison through
// __eq__ runs Python code inside the operation: the items are pinned meanwhile
// (a change of size is refused), and each is read afresh.
template <typename T, typename Found>
void find_equal(const Locked<T>& items, PyObject* x, Found found, std::size_t first = 0,
                std::size_t last = static_cast<std::size_t>(-1)) {
    last = std::min(last, items.size());
    T value{};
    const Probe kind = probe(x, &value);
    if (kind == Probe::none_equal) return;
    if (kind == Probe::value) {
        for (std::size_t i = first; i < last; ++i) {
            if (items[i] == value && !found(i)) return;
        }
        return;
    }
    Recursion level(kCallsBack);  // x.__eq__
    for (std::size_t i = first; i < last; ++i) {
        Ref item = Ref::checked(to_python(items[i]));
        const int equal = PyObject_RichCompareBool(item.get(), x, Py_EQ);
        check(equal >= 0);
        if (equal && !found(i)) return;
    }
}

// The first position from `first` up to `last` whose item equals `x`.
template <typename T>
std::optional<std::size_t> first_equal(const Locked<T>& items, PyObject* x, std::size_t first = 0,
                                       std::size_t last = static_cast<std::size_t>(-1)) {
    std::optional<std::size_t> at;
    find_equal<T>(items, x, [&at](std::size_t i) { return at = i, false; }, first, last);
    return at;
}

template <typename T>
PyObject* count(PyObject* self, const Arguments& args) {
    std::size_t n = 0;
    const Locked<T> items(self);
    find_equal<T>(items, args[0], [&n](std::size_t) { return ++n, true; });
    return PyLong_FromSize_t(n);
}

template <typename T>
bool contained(PyObject* self, PyObject* x) {
    const Locked<T> items(self);
    return first_equal<T>(items, x).has_value();
}

template <typename T>
PyObject* contains(PyObject* self, const Arguments& args) {
    return PyBool_FromLong(contained<T>(self, args[0]));
}

template <typename T>
int slot_contains(PyObject* self, PyObject* x) {
    try {
        return contained<T>(self, x) ? 1 : 0;
    } catch (...) {
        set_python_error();
        return -1;
    }
}

// remove(x): the search and the erasure in one step.
template <typename T>
PyObject* remove(PyObject* self, const Arguments& args) {
    Locked<T> items(self);
    const std::optional<std::size_t> at = first_equal<T>(items, args[0]);
    if (!at) raise(PyExc_ValueError, std::string(Class<T>::name) + ".remove(x): x not in vector");
    change(items, [&](ItemArray<T>& v) { erase_range(v, *at, *at + 1); });
    Py_RETURN_NONE;
}

// index(x[, start[, stop]]): the first position of x, as list.index finds it
// (start and stop as slice bounds).
template <typename T>
PyObject* index(PyObject* self, const Arguments& args) {
    if ((args[1] != nullptr && !PyIndex_Check(args[1])) || (args[2] != nullptr && !PyIndex_Check(args[2]))) {
        throw NoMatchingOverload();
    }
    Py_ssize_t start = args[1] != nullptr ? index_value(args[1]) : 0;
    Py_ssize_t stop = args[2] != nullptr ? index_value(args[2]) : PY_SSIZE_T_MAX;
    const Locked<T> items(self);
    const auto size = static_cast<Py_ssize_t>(items.size());
    if (start < 0) start = std::max<Py_ssize_t>(start + size, 0);
    if (stop < 0) stop = std::max<Py_ssize_t>(stop + size, 0);
    const std::optional<std::size_t> at =
        first_equal<T>(items, args[0], static_cast<std::size_t>(start), static_cast<std::size_t>(stop));
    if (!at) raise(PyExc_ValueError, std::string(Class<T>::name) + ".index(x): x not in vector");
    return PyLong_FromSize_t(*at);
}

template <typename T>
PyObject* reverse(PyObject* self, const Arguments&) {
    const Locked<T> items(self);
    std::reverse(items.begin(), items.end());
    Py_RETURN_NONE;
}

template <typename T>
PyObject* reversed(PyObject* self, const Arguments&) {
    return new_iterator<T, true>(self);
}

// copy(): a new vector of the class itself holding the items, as list.copy
// gives a list.
template <typename T>
PyObject* copy(PyObject* self, const Arguments&) {
    return new_instance<T>(copy_of<T>(self), self);
}

// tolist(): the items as a list of Python numbers.
template <typename T>
PyObject* tolist(PyObject* self, const Arguments&) {
    const Locked<T> items(self);
    Ref list = Ref::checked(PyList_New(static_cast<Py_ssize_t>(items.size())));
    for (std::size_t i = 0; i < items.size(); ++i) {
        PyObject* item = to_python(items[i]);
        check(item != nullptr);
        PyList_SET_ITEM(list.get(), static_cast<Py_ssize_t>(i), item);
    }
    return list.release();
}

// sys.getsizeof: the object (the vector's header inside it) and the storage
// reserved for its items; an instance whose __init__ never ran answers too.
template <typename T>
PyObject* size_of(PyObject* self, const Arguments&) {
    return PyLong_FromSize_t(Gate<T>::footprint(self));
}

// --- repr ------------------------------------------------------------------------

// Up to this many items repr shows them all; beyond, the first and last few
// around "...", as numpy prints a large array.
constexpr std::size_t kReprThreshold = 1000;
constexpr std::size_t kReprEdgeItems = 3;

template <typename T>
PyObject* repr(PyObject* self, const Arguments&) {
    const Locked<T> items(self);
    std::ostringstream s;
    s << Class<T>::name << '[';
    const bool elide = items.size() > kReprThreshold;
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (elide && i == kReprEdgeItems) {
            s << ", ...";
            i = items.size() - kReprEdgeItems;
        }
        if (i != 0) s << ", ";
        s << items[i];
    }
    s << ']';
    const std::string text = s.str();
    return PyUnicode_FromStringAndSize(text.data(), static_cast<Py_ssize_t>(text.size()));
}

template <typename T>
PyObject* slot_repr(PyObject* self) {
    return run<T, &repr<T>>(self, Call{nullptr, 0, nullptr});
}

// --- Growing and shrinking ---------------------------------------------------------

template <typename T>
PyObject* append(PyObject* self, const Arguments& args) {
    T value;
    if (!converted_argument(args[0], &value)) throw NoMatchingOverload();
    Locked<T> items(self);
    change(items, [&](ItemArray<T>& v) {
        if (v.size() == v.capacity()) grow(v, v.size() + 1);
        v.push_back(value);
    });
    Py_RETURN_NONE;
}

template <typename T>
PyObject* clear(PyObject* self, const Arguments&) {
    Locked<T> items(self);
    if (!items.empty()) change(items, [](ItemArray<T>& v) { v.clear(); });  // (an empty one: also under a view)
    Py_RETURN_NONE;
}

// insert(i, x) before position i (negative counts from the end); unlike
// list.insert, a position past either end is an IndexError.
template <typename T>
PyObject* insert(PyObject* self, const Arguments& args) {
    T value;
    if (!PyIndex_Check(args[0]) || !converted_argument(args[1], &value)) throw NoMatchingOverload();
    Py_ssize_t at = index_value(args[0]);
    Locked<T> items(self);
    const auto size = static_cast<Py_ssize_t>(items.size());
    if (at < 0) at += size;
    if (at < 0 || at > size) raise_index_error(Class<T>::name, "insert index out of range");
    change(items, [&](ItemArray<T>& v) {
        grow(v, v.size() + 1);
        v.insert(static_cast<std::size_t>(at), value);
    });
    Py_RETURN_NONE;
}

// pop() and pop(i): removes and returns the item at i (negative counts from
// the end).
template <typename T>
PyObject* pop(PyObject* self, const Arguments& args) {
    Py_ssize_t at = -1;
    if (args[0] != nullptr) {
        if (!PyIndex_Check(args[0])) throw NoMatchingOverload();
        at = index_value(args[0]);
    }
    Locked<T> items(self);
    if (items.empty()) raise(PyExc_IndexError, std::string("pop from empty ") + Class<T>::name);
    if (!normalize_index(&at, items.size())) raise_index_error(Class<T>::name, "pop index out of range");
    const auto position = static_cast<std::size_t>(at);
    const T item = items[position];
    change(items, [&](ItemArray<T>& v) { erase_range(v, position, position + 1); });
    return to_python(item);
}

// Appends the items of `source` (see items_from), all converted before the
// vector's step, or read inside it if they are the vector's own; false if
// `source` brings no items.
template <typename T>
bool extended(PyObject* self, PyObject* source) {
    Incoming<T> incoming;
    if (!items_from<T>(source, self, &incoming)) return false;
    Locked<T> items(self, incoming.other(self));
    const std::pair<const T*, std::size_t> span = incoming.items(items);
    const T* const first = span.first;
    const std::size_t count = span.second;
    if (count == 0) return true;
    change(items, [&](ItemArray<T>& v) { incoming.append_to(v, first, count); });
    return true;
}

template <typename T>
PyObject* extend(PyObject* self, const Arguments& args) {
    if (!extended<T>(self, args[0])) throw NoMatchingOverload();
    Py_RETURN_NONE;
}

// v += L: extend, and the same vector back.
template <typename T>
PyObject* inplace_extend(PyObject* self, const Arguments& args) {
    if (!extended<T>(self, args[0])) throw NoMatchingOverload();
    Py_INCREF(self);
    return self;
}

template <typename T>
PyObject* slot_inplace_concat(PyObject* self, PyObject* source) {
    return run<T, &inplace_extend<T>>(self, Call{&source, 1, nullptr});
}

// --- Operators a vector lacks ------------------------------------------------------
//
// A vector neither adds nor multiplies: v + w, v + [1] and v * 2 raise CPython's
// TypeError with what to use instead (extend, the multiply functions). An
// operand that may have the operator of its own for a vector (an ndarray, a
// numpy scalar, a pandas Series: anything but a vector or one of Python's own
// numbers, lists and tuples) is left to it, so that v + ndarray and
// v * numpy.float64(2) stay what numpy makes of them.

// Whether `other` has no operator of its own that could take a vector.
inline bool answered_by_the_vector(PyObject* other) {
    return is_instance<double>(other) || is_instance<int>(other) || is_instance<std::size_t>(other) ||
           PyLong_CheckExact(other) || PyFloat_CheckExact(other) || PyBool_Check(other) ||
           PyComplex_CheckExact(other) || PyList_CheckExact(other) || PyTuple_CheckExact(other);
}

template <typename T>
PyObject* refuse_operator(PyObject* left, PyObject* right, const char* symbol, const std::string& instead) {
    if (!answered_by_the_vector(is_instance<T>(left) ? right : left)) Py_RETURN_NOTIMPLEMENTED;
    PyErr_Format(PyExc_TypeError, "unsupported operand type(s) for %s: '%.100s' and '%.100s'; %s", symbol,
                 Py_TYPE(left)->tp_name, Py_TYPE(right)->tp_name, instead.c_str());
    return nullptr;
}

template <typename T>
PyObject* slot_add(PyObject* left, PyObject* right) {
    return refuse_operator<T>(left, right, "+", "to append items to a vector, use v.extend(items) or v += items");
}

template <typename T>
PyObject* slot_multiply(PyObject* left, PyObject* right) {
    return refuse_operator<T>(left, right, "*", std::string("to multiply every item by a number, use tamrix_pybind.") +
                                                    ElementTraits<T>::multiply + "(v, number)");
}

// --- Length, truth, iteration ------------------------------------------------------

template <typename T>
Py_ssize_t slot_length(PyObject* self) {
    try {
        return static_cast<Py_ssize_t>(Gate<T>::size(self));
    } catch (...) {
        set_python_error();
        return -1;
    }
}

template <typename T>
int slot_bool(PyObject* self) {
    const Py_ssize_t length = slot_length<T>(self);
    return length < 0 ? -1 : length != 0;
}

template <typename T>
PyObject* len(PyObject* self, const Arguments&) {
    return PyLong_FromSize_t(Gate<T>::size(self));
}

template <typename T>
PyObject* truth(PyObject* self, const Arguments&) {
    return PyBool_FromLong(Gate<T>::size(self) != 0);
}

template <typename T>
PyObject* iter(PyObject* self, const Arguments&) {
    return new_iterator<T>(self);
}

// --- Equality ----------------------------------------------------------------------

// v == w for two vectors of the class; NotImplemented for anything else.
template <typename T>
PyObject* compare(PyObject* self, PyObject* other, int op) {
    if ((op != Py_EQ && op != Py_NE) || !is_instance<T>(other)) Py_RETURN_NOTIMPLEMENTED;
    try {
        const bool equal = Gate<T>::equal(self, other);
        return PyBool_FromLong(equal == (op == Py_EQ));
    } catch (...) {
        set_python_error();
        return nullptr;
    }
}

template <typename T, int Op>
PyObject* equality(PyObject* self, const Arguments& args) {
    return compare<T>(self, args[0], Op);
}

}  // namespace tamrix::binding
