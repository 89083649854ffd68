// The list members: membership and search, repr, append, insert, pop, extend,
// clear, length, truth, iteration and equality.
#pragma once

#include <algorithm>
#include <cmath>
#include <sstream>
#include <string>

#include "member_table.h"
#include "vector_construction.h"
#include "vector_gate.h"
#include "vector_items.h"
#include "vector_iterator.h"

namespace tamrix::binding {

// --- Membership, count, remove ----------------------------------------------------

// How a probe `x` compares with the items.
enum class Probe {
    value,       // x is a number that the element type holds exactly: compare `value`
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
            auto back = py::reinterpret_steal<py::object>(PyLong_FromDouble(*as_double));
            if (!back) throw py::error_already_set();
            const int equal = PyObject_RichCompareBool(back.ptr(), x, Py_EQ);
            if (equal < 0) throw py::error_already_set();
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
            constexpr double low = std::is_signed_v<T> ? -std::ldexp(1.0, 8 * sizeof(T) - 1) : 0.0;
            constexpr double high = std::ldexp(1.0, 8 * sizeof(T) - (std::is_signed_v<T> ? 1 : 0));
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
// whose item equals `x`, in order, until it returns false. Comparisons through
// __eq__ run Python code, which may change the vector: its items are opened again
// for each one.
template <typename Vector, typename Found>
void find_equal(Fixed<Vector> self, PyObject* x, Found found, std::size_t first = 0,
                std::size_t last = static_cast<std::size_t>(-1)) {
    using T = typename Vector::value_type;
    T value{};
    const Probe kind = probe(x, &value);
    if (kind != Probe::compare) {
        const auto items = self.open();
        if (kind == Probe::none_equal) return;
        for (std::size_t i = first; i < items.size() && i < last; ++i) {
            if (items[i] == value && !found(i)) return;
        }
        return;
    }
    for (std::size_t i = first; i < last; ++i) {
        const auto items = self.open();
        if (i >= items.size()) return;
        auto item = py::reinterpret_steal<py::object>(to_python(items[i]));
        if (!item) throw py::error_already_set();
        const int equal = PyObject_RichCompareBool(item.ptr(), x, Py_EQ);
        if (equal < 0) throw py::error_already_set();
        if (equal && !found(i)) return;
    }
}

template <typename Vector>
PyObject* count(Fixed<Vector> self, const Call& call) {
    PyObject* x[1];
    if (!call.fits({"x"}, x)) throw NoMatchingOverload();
    std::size_t n = 0;
    find_equal(self, x[0], [&n](std::size_t) { return ++n, true; });
    return PyLong_FromSize_t(n);
}

// The first position from `first` up to `last` whose item equals `x`.
template <typename Vector>
std::optional<std::size_t> first_equal(Fixed<Vector> self, PyObject* x, std::size_t first = 0,
                                       std::size_t last = static_cast<std::size_t>(-1)) {
    std::optional<std::size_t> at;
    find_equal(self, x, [&at](std::size_t i) { return at = i, false; }, first, last);
    return at;
}

template <typename Vector>
bool contains_item(Fixed<Vector> self, PyObject* x) {
    return first_equal(self, x).has_value();
}

template <typename Vector>
PyObject* contains(Fixed<Vector> self, const Call& call) {
    PyObject* x[1];
    if (!call.fits({"x"}, x)) throw NoMatchingOverload();
    return PyBool_FromLong(contains_item(self, x[0]));
}

template <typename Vector>
int slot_contains(PyObject* self, PyObject* x) {
    try {
        return contains_item(Fixed<Vector>(self), x) ? 1 : 0;
    } catch (...) {
        set_python_error();
        return -1;
    }
}

template <typename Vector>
PyObject* remove(Growable<Vector> self, const Call& call) {
    PyObject* x[1];
    if (!call.fits({"x"}, x)) throw NoMatchingOverload();
    const std::optional<std::size_t> at = first_equal<Vector>(self, x[0]);
    if (!at) throw py::value_error(Bound<Vector>::name + ".remove(x): x not in vector");
    // The comparison that found it may have shortened the vector meanwhile.
    if (*at < self.open().size()) {
        Vector& v = self.open_to_resize();
        v.erase(v.begin() + static_cast<std::ptrdiff_t>(*at));
    }
    Py_RETURN_NONE;
}

// index(x[, start[, stop]]): the first position of x, as list.index finds it
// (start and stop as slice bounds).
template <typename Vector>
PyObject* index(Fixed<Vector> self, const Call& call) {
    PyObject* args[3] = {nullptr, nullptr, nullptr};
    if (!call.fits({"x", "start", "stop"}, args) && !call.fits({"x", "start"}, args) && !call.fits({"x"}, args)) {
        throw NoMatchingOverload();
    }
    if ((args[1] != nullptr && !PyIndex_Check(args[1])) || (args[2] != nullptr && !PyIndex_Check(args[2]))) {
        throw NoMatchingOverload();
    }
    Py_ssize_t start = args[1] != nullptr ? checked_index_value(args[1]) : 0;
    Py_ssize_t stop = args[2] != nullptr ? checked_index_value(args[2]) : PY_SSIZE_T_MAX;
    const auto size = static_cast<Py_ssize_t>(self.open().size());
    if (start < 0) start = std::max<Py_ssize_t>(start + size, 0);
    if (stop < 0) stop = std::max<Py_ssize_t>(stop + size, 0);
    const std::optional<std::size_t> at =
        first_equal(self, args[0], static_cast<std::size_t>(start), static_cast<std::size_t>(stop));
    if (!at) throw py::value_error(Bound<Vector>::name + ".index(x): x not in vector");
    return PyLong_FromSize_t(*at);
}

template <typename Vector>
PyObject* reverse(Fixed<Vector> self, const Call& call) {
    if (!call.is_empty()) throw NoMatchingOverload();
    const auto items = self.open();
    std::reverse(items.begin(), items.end());
    Py_RETURN_NONE;
}

template <typename Vector>
PyObject* reversed(Fixed<Vector> self, const Call& call) {
    if (!call.is_empty()) throw NoMatchingOverload();
    return new_iterator<Vector, true>(self.object());
}

// sys.getsizeof: the object, the std::vector it owns, and the storage reserved
// for its items.
template <typename Vector>
PyObject* size_of(Fixed<Vector> self, const Call& call) {
    if (!call.is_empty()) throw NoMatchingOverload();
    const Vector* v = self.read_only();
    if (v == nullptr) return nullptr;
    return PyLong_FromSize_t(static_cast<std::size_t>(Py_TYPE(self.object())->tp_basicsize) + sizeof(Vector) +
                             v->capacity() * sizeof(typename Vector::value_type));
}

// --- repr -----------------------------------------------------------------------

// Up to this many items repr shows them all; beyond, the first and last few
// around "...", as numpy prints a large array.
constexpr std::size_t kReprThreshold = 1000;
constexpr std::size_t kReprEdgeItems = 3;

template <typename Vector>
PyObject* repr(Fixed<Vector> self, const Call& call) {
    if (!call.is_empty()) throw NoMatchingOverload();
    const auto items = self.open();
    std::ostringstream s;
    s << Bound<Vector>::name << '[';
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

template <typename Vector>
PyObject* slot_repr(PyObject* self) {
    return run<Fixed<Vector>, &repr<Vector>>(self, Call{nullptr, 0, nullptr});
}

// --- Growing and shrinking ------------------------------------------------------

template <typename Vector>
PyObject* append(Growable<Vector> self, const Call& call) {
    PyObject* x[1];
    typename Vector::value_type value;
    if (!call.fits({"x"}, x) || !converted_argument<Vector>(x[0], &value)) throw NoMatchingOverload();
    self.open_to_resize().push_back(value);
    Py_RETURN_NONE;
}

template <typename Vector>
PyObject* clear(Growable<Vector> self, const Call& call) {
    if (!call.is_empty()) throw NoMatchingOverload();
    if (!self.open().empty()) self.open_to_resize().clear();
    Py_RETURN_NONE;
}

template <typename Vector>
PyObject* insert(Growable<Vector> self, const Call& call) {
    PyObject* args[2];
    typename Vector::value_type value;
    if (!call.fits({"i", "x"}, args) || !PyIndex_Check(args[0]) || !converted_argument<Vector>(args[1], &value)) {
        throw NoMatchingOverload();
    }
    Py_ssize_t at = checked_index_value(args[0]);
    const auto size = static_cast<Py_ssize_t>(self.open().size());
    // Unlike list.insert, a position past either end is an error.
    if (at < 0) at += size;
    if (at < 0 || at > size) throw_index_error(Bound<Vector>::name, "insert index out of range");
    Vector& v = self.open_to_resize();
    v.insert(v.begin() + at, value);
    Py_RETURN_NONE;
}

// pop() and pop(i).
template <typename Vector>
PyObject* pop(Growable<Vector> self, const Call& call) {
    PyObject* index[1];
    Py_ssize_t at = -1;
    if (!call.is_empty()) {
        if (!call.fits({"i"}, index) || !PyIndex_Check(index[0])) throw NoMatchingOverload();
        at = checked_index_value(index[0]);
    }
    const auto items = self.open();
    if (items.empty()) throw py::index_error("pop from empty " + Bound<Vector>::name);
    if (!normalize_index(&at, items.size())) throw_index_error(Bound<Vector>::name, "pop index out of range");
    Vector& v = self.open_to_resize();
    const auto item = v[static_cast<std::size_t>(at)];
    v.erase(v.begin() + at);
    return to_python(item);
}

// Makes room for `extra` more items: at least double the capacity, so that
// repeated extends copy each item a bounded number of times.
template <typename Vector>
void reserve_for(Vector& v, std::size_t extra) {
    const std::size_t needed = v.size() + extra;
    if (needed <= v.capacity()) return;
    Vector grown = reserved<Vector>(std::max(needed, 2 * v.capacity()));
    grown.assign(v.begin(), v.end());
    v.swap(grown);
}

// Appends the items of `source`: another vector of the class, or any iterable,
// all converted before the vector changes; false if it is neither.
template <typename Vector>
bool extended(Growable<Vector> self, PyObject* source) {
    Vector storage;
    const Vector* items = items_from(source, self.object(), &storage);
    if (items == nullptr) return false;
    if (items->empty()) {
        self.open();
        return true;
    }
    Vector& v = self.open_to_resize();
    reserve_for(v, items->size());
    v.insert(v.end(), items->begin(), items->end());
    return true;
}

template <typename Vector>
PyObject* extend(Growable<Vector> self, const Call& call) {
    PyObject* source[1];
    if (!call.fits({"L"}, source) || !extended(self, source[0])) throw NoMatchingOverload();
    Py_RETURN_NONE;
}

// v += L: extend, and the same vector back.
template <typename Vector>
PyObject* inplace_extend(Growable<Vector> self, const Call& call) {
    PyObject* source[1];
    if (!call.fits({nullptr}, source) || !extended(self, source[0])) throw NoMatchingOverload();
    Py_INCREF(self.object());
    return self.object();
}

template <typename Vector>
PyObject* slot_inplace_concat(PyObject* self, PyObject* source) {
    return run<Growable<Vector>, &inplace_extend<Vector>>(self, Call{&source, 1, nullptr});
}

// --- Length, truth, iteration -------------------------------------------------------

template <typename Vector>
Py_ssize_t slot_length(PyObject* self) {
    const auto items = Fixed<Vector>(self).opened();
    return items ? static_cast<Py_ssize_t>(items->size()) : -1;
}

template <typename Vector>
int slot_bool(PyObject* self) {
    const auto items = Fixed<Vector>(self).opened();
    return items ? !items->empty() : -1;
}

template <typename Vector>
PyObject* len(Fixed<Vector> self, const Call& call) {
    if (!call.is_empty()) throw NoMatchingOverload();
    return PyLong_FromSize_t(self.open().size());
}

template <typename Vector>
PyObject* truth(Fixed<Vector> self, const Call& call) {
    if (!call.is_empty()) throw NoMatchingOverload();
    return PyBool_FromLong(!self.open().empty());
}

template <typename Vector>
PyObject* iter(Fixed<Vector> self, const Call& call) {
    if (!call.is_empty()) throw NoMatchingOverload();
    return new_iterator<Vector>(self.object());
}

// --- Equality -----------------------------------------------------------------------

// v == w for two vectors of the class; NotImplemented for anything else.
template <typename Vector>
PyObject* compare(PyObject* self, PyObject* other, int op) {
    if ((op != Py_EQ && op != Py_NE) || !is_instance<Vector>(other)) Py_RETURN_NOTIMPLEMENTED;
    const Vector* a = Fixed<Vector>(self).read_only();
    if (a == nullptr) return nullptr;
    const Vector* b = Fixed<Vector>(other).read_only();
    if (b == nullptr) return nullptr;
    return PyBool_FromLong((*a == *b) == (op == Py_EQ));
}

template <typename Vector, int Op>
PyObject* equality(Fixed<Vector> self, const Call& call) {
    PyObject* other[1];
    if (!call.fits({nullptr}, other)) throw NoMatchingOverload();
    return compare<Vector>(self.object(), other[0], Op);
}

// pybind11's cross-module conduit would hand the vector to another extension's
// C++ code, outside the export check; it answers None, "no such C++ object".
template <typename Vector>
PyObject* no_conduit(Fixed<Vector>, const Call&) {
    Py_RETURN_NONE;
}

}  // namespace tamrix::binding
