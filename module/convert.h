// The lowest floor of the vector classes: plain CPython calls wrapped for C++.
// Owned references, the one error idiom, the recursion bound, conversions of a
// Python object to an item and back, index and slice arithmetic, and the short
// reprs that messages quote. Nothing here knows the classes.
//
// The error idiom: C++ code throws, C code returns. A function that finds a
// Python exception set (or sets one) throws PythonError; the C functions that
// CPython calls (members and slots) catch at their edge (set_python_error) and
// return null or -1.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <optional>
#include <string>
#include <type_traits>

#include <Python.h>

namespace tamrix::binding {

// Thrown when a Python exception is set and the call must end.
struct PythonError {};

// Sets `type` with `message` and throws PythonError.
[[noreturn]] void raise(PyObject* type, const std::string& message);

// Throws PythonError if `ok` is false (a CPython call failed and set its error).
inline void check(bool ok) {
    if (!ok) throw PythonError{};
}

// Turns the C++ exception in flight into a Python exception: PythonError leaves
// the one that is set, an allocation failure (std::bad_alloc, or a size beyond
// what a std::vector can hold) is MemoryError.
void set_python_error();

// An owned reference, released when this goes out of scope.
class Ref {
public:
    Ref() = default;
    explicit Ref(PyObject* owned) : object_(owned) {}
    Ref(const Ref&) = delete;
    Ref& operator=(const Ref&) = delete;
    Ref(Ref&& other) noexcept : object_(other.release()) {}
    Ref& operator=(Ref&& other) noexcept {
        Py_XSETREF(object_, other.release());
        return *this;
    }
    ~Ref() { Py_XDECREF(object_); }
    // A new reference to a borrowed object.
    static Ref borrowed(PyObject* object) {
        Py_XINCREF(object);
        return Ref(object);
    }
    // The object of a CPython call that returns a new reference; throws if null.
    static Ref checked(PyObject* owned) {
        check(owned != nullptr);
        return Ref(owned);
    }
    PyObject* get() const { return object_; }
    PyObject* release() {
        PyObject* object = object_;
        object_ = nullptr;
        return object;
    }
    explicit operator bool() const { return object_ != nullptr; }

private:
    PyObject* object_ = nullptr;
};

// The levels of the module's operations under way on this thread, which Recursion
// and BoundedCall count (initial-exec: read from the thread pointer, without a
// call per access).
inline __attribute__((tls_model("initial-exec"))) thread_local int recursion_depth = 0;

// One level of the module's own C code that may run Python code which calls the
// module again (a constructor's iterator, an item's __eq__ or __index__, a repr in
// a message). It takes the interpreter's recursion check and a bound of its own:
// the interpreter counts levels, and a level through these C frames takes more
// stack than a Python one (thread stacks may be 1 MiB).
//
// Every place where the module runs Python code that may call it again takes
// one: a conversion (__float__, __index__), a comparison (__eq__), an iteration,
// a repr in a message, a subclass's own pickling methods. The common calls
// (exact ints and floats, slices of ints) run no Python code and take none.
class Recursion {
public:
    static constexpr int kLimit = 200;
    explicit Recursion(const char* where);
    ~Recursion();
    Recursion(const Recursion&) = delete;
    Recursion& operator=(const Recursion&) = delete;
};

// The module's own bound alone, on the same count as Recursion, without the
// interpreter's check: for a call of a module function, whose only Python code
// is in its mismatch message (the interpreter counts the frames in between).
// At the bound it sets RecursionError, and entered() is false.
// (Inline: it is on the way of every call of a module function.)
class BoundedCall {
public:
    BoundedCall() : entered_(recursion_depth < Recursion::kLimit) {
        if (entered_) {
            ++recursion_depth;
        } else {
            refuse();
        }
    }
    ~BoundedCall() {
        if (entered_) --recursion_depth;
    }
    BoundedCall(const BoundedCall&) = delete;
    BoundedCall& operator=(const BoundedCall&) = delete;
    bool entered() const { return entered_; }
    // Whether no other operation of the module is under way on this thread (the
    // call is not made by Python code that one of them runs).
    bool outermost() const { return entered_ && recursion_depth == 1; }

private:
    static void refuse();  // sets the RecursionError
    bool entered_;
};

// What a RecursionError says of where it was raised.
constexpr const char* kCallsBack = " while calling Python code from a vector operation";

// Lets other threads run Python code while this lives, if `release` is true:
// for work on many items that touches no Python object (a multiply, a buffer
// copied or converted). Whoever uses it holds what the work reads (a pin, a
// buffer export), so that no other thread can move it meanwhile.
class Unlocked {
public:
    explicit Unlocked(bool release) : state_(release ? PyEval_SaveThread() : nullptr) {}
    ~Unlocked() {
        if (state_ != nullptr) PyEval_RestoreThread(state_);
    }
    Unlocked(const Unlocked&) = delete;
    Unlocked& operator=(const Unlocked&) = delete;

private:
    PyThreadState* state_;
};

// --- Locks without the GIL ------------------------------------------------------

// An object's critical section while this lives (Py_BEGIN_CRITICAL_SECTION as a
// C++ scope, so that an exception ends it): on a free-threaded build no other
// thread runs a critical section of the same object meanwhile; with the GIL it
// is nothing, the GIL already being held. The section is suspended if its
// thread blocks (on another lock, or waiting to attach), so the code inside runs
// no Python code: it reads and writes the object's own C data.
#ifdef Py_GIL_DISABLED
class Section {
public:
    explicit Section(PyObject* object) { PyCriticalSection_Begin(&section_, object); }
    ~Section() { PyCriticalSection_End(&section_); }
    Section(const Section&) = delete;
    Section& operator=(const Section&) = delete;

private:
    PyCriticalSection section_;
};

// The critical sections of two objects at once (the same object twice locks it
// once), taken in an order that cannot deadlock.
class Section2 {
public:
    Section2(PyObject* first, PyObject* second) { PyCriticalSection2_Begin(&section_, first, second); }
    ~Section2() { PyCriticalSection2_End(&section_); }
    Section2(const Section2&) = delete;
    Section2& operator=(const Section2&) = delete;

private:
    PyCriticalSection2 section_;
};
#else
class Section {
public:
    explicit Section(PyObject*) {}
    Section(const Section&) = delete;
    Section& operator=(const Section&) = delete;
};
class Section2 {
public:
    Section2(PyObject*, PyObject*) {}
    Section2(const Section2&) = delete;
    Section2& operator=(const Section2&) = delete;
};
#endif

// A count that is raised inside an object's critical section and may be
// lowered anywhere (after work done with the thread detached, where no section
// is held): atomic on a free-threaded build, a plain integer with the GIL.
class Counter {
public:
    void raise() { value_ += 1; }
    void lower() { value_ -= 1; }
    bool zero() const { return value_ == 0; }
    // True if the count was zero before this raise.
    bool raise_from_zero() { return value_++ == 0; }

private:
#ifdef Py_GIL_DISABLED
    std::atomic<Py_ssize_t> value_{0};
#else
    Py_ssize_t value_ = 0;
#endif
};

// The item count from which releasing the lock pays for itself. Two threads
// multiplying vectors of 65,536 items gain 1.3-1.7x from the release, of 32,768
// or fewer nothing: the lock changing hands costs what the second core saves (and
// a thread that gives the lock up may wait for a busy Python thread to give it
// back).
constexpr std::size_t kUnlockedFrom = std::size_t{1} << 16;

// --- Items to and from Python ------------------------------------------------

template <typename T>
PyObject* to_python(T value) {
    if constexpr (std::is_floating_point_v<T>) {
        return PyFloat_FromDouble(value);
    } else if constexpr (std::is_signed_v<T>) {
        return PyLong_FromLong(value);
    } else {
        return PyLong_FromSize_t(value);
    }
}

// The value of the Python int `number` as T, if T holds it (a double: if it is
// within the double range, rounded as float() rounds); nullopt otherwise, with no
// exception set.
template <typename T>
std::optional<T> integer_value(PyObject* number) {
    if constexpr (std::is_floating_point_v<T>) {
        const double as_double = PyLong_AsDouble(number);
        if (as_double == -1.0 && PyErr_Occurred()) {
            PyErr_Clear();  // beyond every double
            return std::nullopt;
        }
        return as_double;
    } else {
        int overflow = 0;
        const long long as_long = PyLong_AsLongLongAndOverflow(number, &overflow);
        PyErr_Clear();
        if (overflow > 0 && std::is_unsigned_v<T> && sizeof(T) >= sizeof(unsigned long long)) {
            const unsigned long long as_unsigned = PyLong_AsUnsignedLongLong(number);
            if (PyErr_Occurred()) {
                PyErr_Clear();
                return std::nullopt;
            }
            return static_cast<T>(as_unsigned);
        }
        if (overflow != 0 || as_long < static_cast<long long>(std::numeric_limits<T>::min()) ||
            (as_long > 0 && static_cast<unsigned long long>(as_long) >
                                static_cast<unsigned long long>(std::numeric_limits<T>::max()))) {
            return std::nullopt;
        }
        return static_cast<T>(as_long);
    }
}

// How an object converted to an item.
enum class Conversion {
    done,
    not_a_number,  // not a number of the item's kind: the caller's message
    out_of_range,  // an integer that the item type does not hold
};

// Converts `object` to the item type T, running its conversion once:
//   - a double takes what float() takes of a number: a float, or anything with
//     __float__ or __index__;
//   - an integer type takes only an int or what has __index__, as array.array
//     does (a float, Decimal, Fraction or numpy float is not a number of its kind).
// An exception that the object's own conversion raises passes through unchanged
// (PythonError).
template <typename T>
Conversion to_item(PyObject* object, T* value) {
    PyNumberMethods* number = Py_TYPE(object)->tp_as_number;
    if constexpr (std::is_floating_point_v<T>) {
        if (PyFloat_CheckExact(object)) {
            *value = PyFloat_AS_DOUBLE(object);
            return Conversion::done;
        }
        if (PyLong_Check(object)) {
            const std::optional<double> as_double = integer_value<double>(object);
            if (!as_double) return Conversion::out_of_range;
            *value = *as_double;
            return Conversion::done;
        }
        if (!PyFloat_Check(object) && (number == nullptr || (number->nb_float == nullptr && number->nb_index == nullptr))) {
            return Conversion::not_a_number;
        }
        Recursion level(kCallsBack);  // __float__ or __index__
        const double converted = PyFloat_AsDouble(object);
        if (converted == -1.0 && PyErr_Occurred()) throw PythonError{};
        *value = converted;
        return Conversion::done;
    } else {
        Ref index;
        if (PyLong_CheckExact(object)) {
            index = Ref::borrowed(object);
        } else if (PyLong_Check(object) || (number != nullptr && number->nb_index != nullptr)) {
            Recursion level(kCallsBack);  // __index__
            index = Ref::checked(PyNumber_Index(object));
        } else {
            return Conversion::not_a_number;
        }
        const std::optional<T> as_item = integer_value<T>(index.get());
        if (!as_item) return Conversion::out_of_range;
        *value = *as_item;
        return Conversion::done;
    }
}

template <typename T>
T byte_swapped(T item) {
    unsigned char bytes[sizeof(T)];
    std::memcpy(bytes, &item, sizeof(T));
    std::reverse(bytes, bytes + sizeof(T));
    std::memcpy(&item, bytes, sizeof(T));
    return item;
}

// An IEEE 754 half-precision number (its 16 bits) as a double, exactly.
double half_to_double(std::uint16_t bits);

// --- Indices and slices ----------------------------------------------------------

// The value of an __index__ object, clamped to the Py_ssize_t range (so that a
// huge index is simply out of range); throws if __index__ fails.
Py_ssize_t index_value(PyObject* index);

// `index` made non-negative against `size` (negative counts from the end); false
// if it is out of range.
bool normalize_index(Py_ssize_t* index, std::size_t size);

// A slice's bounds after its __index__ calls (Python code that may resize the
// vector); `resolve` then applies them to the length as it is afterwards.
struct UnpackedSlice {
    Py_ssize_t start;
    Py_ssize_t stop;
    Py_ssize_t step;
};
// (Inline for bounds that are ints or None, which run no Python code: a slice
// operation on a short vector is mostly this.)
UnpackedSlice unpack_calling_back(PyObject* slice);
inline UnpackedSlice unpack(PyObject* slice) {
    const auto* s = reinterpret_cast<const PySliceObject*>(slice);
    const auto plain = [](PyObject* bound) { return bound == Py_None || PyLong_CheckExact(bound); };
    if (!plain(s->start) || !plain(s->stop) || !plain(s->step)) return unpack_calling_back(slice);
    UnpackedSlice bounds;
    check(PySlice_Unpack(slice, &bounds.start, &bounds.stop, &bounds.step) == 0);
    return bounds;
}

// `length` items, the first at `start`, then every `step`.
struct SliceRange {
    Py_ssize_t start;
    Py_ssize_t step;
    Py_ssize_t length;
};
inline SliceRange resolve(UnpackedSlice slice, std::size_t size) {
    const Py_ssize_t length =
        PySlice_AdjustIndices(static_cast<Py_ssize_t>(size), &slice.start, &slice.stop, slice.step);
    return {slice.start, slice.step, length};
}

// --- Buffers ---------------------------------------------------------------------

// A buffer requested from an object, released when this goes out of scope.
struct HeldBuffer {
    // Written by get() and read only while `held`; left unzeroed, since zeroing
    // it turns the zeroing of every Incoming<T> (which holds one) into a slow
    // `rep stos` on the path of every small extend and slice assignment.
    Py_buffer view;
    bool held = false;
    HeldBuffer() = default;
    HeldBuffer(const HeldBuffer&) = delete;
    HeldBuffer& operator=(const HeldBuffer&) = delete;
    // False, with the exporter's exception set, if it refuses.
    bool get(PyObject* object, int flags) {
        held = PyObject_GetBuffer(object, &view, flags) == 0;
        return held;
    }
    // Gives the buffer back before this goes out of scope.
    void release() {
        if (held) PyBuffer_Release(&view);
        held = false;
    }
    ~HeldBuffer() { release(); }
};

// --- Messages --------------------------------------------------------------------

// repr(object), cut short (on a character boundary) if it is long, so that no
// message carries a whole container.
std::string short_repr(PyObject* object);

}  // namespace tamrix::binding
