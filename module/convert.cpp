/*
 * Carries errors between C++ and CPython and supplies the conversions, index arithmetic and
 * shortened reprs that rest on that. A failing step leaves a Python exception set and throws
 * PythonError, which set_python_error later turns back into a plain C error state. Code here that
 * may call back into Python first takes a Recursion level, counted per thread in recursion_depth.
 * The repr helpers are the exception to the throwing rule: they clear the error and return a fixed
 * text.
 */
#include "convert.h"

#include <cmath>
#include <new>
#include <stdexcept>

namespace tamrix::binding {

void raise(PyObject* type, const std::string& message) {
    PyErr_SetString(type, message.c_str());
    throw PythonError{};
}

// Call it only from inside a catch block: the bare rethrow needs an exception in flight, and
// without one it ends the process.
void set_python_error() {
    try {
        throw;
    } catch (const PythonError&) {
        if (!PyErr_Occurred()) PyErr_SetString(PyExc_SystemError, "an error was reported without an exception");
    } catch (const std::bad_alloc&) {
        PyErr_NoMemory();
    } catch (const std::length_error&) {
        PyErr_NoMemory();  // more items than memory can hold
    } catch (const std::exception& error) {
        PyErr_SetString(PyExc_RuntimeError, error.what());
    } catch (...) {
        PyErr_SetString(PyExc_RuntimeError, "unknown C++ exception");
    }
}

// The count rises only after both checks pass. A constructor that throws never gets its destructor
// run, so a refused level must leave nothing to undo.
Recursion::Recursion(const char* where) {
    if (recursion_depth >= kLimit) {
        PyErr_Format(PyExc_RecursionError, "maximum recursion depth exceeded%s", where);
        throw PythonError{};
    }
    if (Py_EnterRecursiveCall(where) != 0) throw PythonError{};
    ++recursion_depth;
}

Recursion::~Recursion() {
    --recursion_depth;
    Py_LeaveRecursiveCall();
}

void BoundedCall::refuse() {
    PyErr_Format(PyExc_RecursionError, "maximum recursion depth exceeded%s", kCallsBack);
}

double half_to_double(std::uint16_t bits) {
    const int sign = (bits >> 15) != 0 ? -1 : 1;
    const int exponent = (bits >> 10) & 0x1f;
    const int fraction = bits & 0x3ff;
    if (exponent == 0x1f) return fraction != 0 ? std::nan("") : sign * HUGE_VAL;
    if (exponent == 0) return sign * std::ldexp(fraction, -24);  // subnormal, or zero
    // The 1024 restores the implicit leading bit, and 25 is the exponent bias 15 plus the 10
    // fraction bits. For 0xC000 the exponent is 16 and the fraction 0, giving -(1024 * 2^-9) = -2.
    return sign * std::ldexp(fraction + 1024, exponent - 25);
}

Py_ssize_t index_value(PyObject* index) {
    std::optional<Recursion> level;
    if (!PyLong_CheckExact(index)) level.emplace(kCallsBack);  // __index__
    // The null exception type asks for clamping instead of an OverflowError. Since -1 is also a
    // valid value, only PyErr_Occurred tells a failure apart.
    const Py_ssize_t value = PyNumber_AsSsize_t(index, nullptr);
    if (value == -1 && PyErr_Occurred()) throw PythonError{};
    return value;
}

// With size 5, -1 becomes 4, while -6 becomes -1 and is refused. The caller's index stays shifted
// even when the result is false.
bool normalize_index(Py_ssize_t* index, std::size_t size) {
    const auto length = static_cast<Py_ssize_t>(size);
    if (*index < 0) *index += length;
    return *index >= 0 && *index < length;
}

// A slice whose bounds have their own __index__: bounded as Python code that the
// module runs.
UnpackedSlice unpack_calling_back(PyObject* slice) {
    UnpackedSlice bounds{};
    const Recursion level(kCallsBack);  // the bounds' __index__
    // A step of zero fails here too, with ValueError.
    check(PySlice_Unpack(slice, &bounds.start, &bounds.stop, &bounds.step) == 0);
    return bounds;
}

namespace {

constexpr const char* kReprFailed = "<repr raised Error>";

std::string full_repr(PyObject* object) {
    Ref text(PyObject_Repr(object));
    if (!text) {
        PyErr_Clear();
        return kReprFailed;
    }
    Py_ssize_t size = 0;
    const char* utf8 = PyUnicode_AsUTF8AndSize(text.get(), &size);
    if (utf8 == nullptr) {
        PyErr_Clear();  // a lone surrogate
        return kReprFailed;
    }
    return std::string(utf8, static_cast<std::size_t>(size));
}

// `at` moved back to the start of the UTF-8 character it falls in.
std::size_t character_start(const std::string& text, std::size_t at) {
    while (at > 0 && at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) --at;
    return at;
}

}  // namespace

std::string short_repr(PyObject* object) {
    constexpr std::size_t kLimit = 200;
    constexpr std::size_t kHead = kLimit - 20;
    constexpr std::size_t kTail = 17;
    // A long list or tuple is not even written out.
    if ((PyList_CheckExact(object) || PyTuple_CheckExact(object)) && Py_SIZE(object) > 100) {
        return std::string("<") + Py_TYPE(object)->tp_name + " of " + std::to_string(Py_SIZE(object)) + " items>";
    }
    std::string text;
    try {
        // Inside the try, so that hitting the bound yields the fallback text and the caller can
        // still raise its own message.
        Recursion level(kCallsBack);
        text = full_repr(object);
    } catch (const PythonError&) {
        PyErr_Clear();
        return kReprFailed;
    }
    if (text.size() <= kLimit) return text;
    // For 500 ASCII bytes this keeps bytes 0-179, three dots and the last 17. Both cuts only move
    // back, so a multibyte character may shorten the head or lengthen the tail by up to three
    // bytes.
    const std::size_t head = character_start(text, kHead);
    const std::size_t tail = character_start(text, text.size() - kTail);
    return text.substr(0, head) + "..." + text.substr(tail);
}

}  // namespace tamrix::binding
