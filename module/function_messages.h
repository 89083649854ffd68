// The message of a module function called with arguments it does not take.
//
// pybind11 writes it with each argument's whole repr: a list of 10^5 floats
// makes a message of some 700,000 characters. The message keeps pybind11's form
// (the supported signatures, then "Invoked with: ..."), with each argument cut
// short as the vectors' own messages cut it (short_repr), and for a multiply
// function given something else than its vector class, one more line that says
// how to make that vector.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "convert.h"
#include "element_types.h"
#include "vector_gate.h"

namespace tamrix::binding {

// A call's arguments: the positional ones, then each keyword with its value.
struct CallArguments {
    std::vector<PyObject*> positional;
    std::vector<std::pair<PyObject*, PyObject*>> keywords;

    // The argument `name`, at `position` or by keyword; null if not given.
    PyObject* find(const char* name, std::size_t position) const {
        if (position < positional.size()) return positional[position];
        for (const auto& keyword : keywords) {
            if (PyUnicode_Check(keyword.first) && PyUnicode_CompareWithASCIIString(keyword.first, name) == 0) {
                return keyword.second;
            }
        }
        return nullptr;
    }
};

// The line that says how to make, from `vec`, the vector of the class of T that
// a multiply function takes; "" for a vector of that class, or for something
// that holds no items (a number, None).
template <typename T>
std::string vector_hint(PyObject* vec) {
    using Traits = ElementTraits<T>;
    const std::string make = std::string("tamrix_pybind.") + Traits::name + "(vec)";
    std::string other;
    if (is_instance<double>(vec)) other = ElementTraits<double>::multiply;
    if (is_instance<int>(vec)) other = ElementTraits<int>::multiply;
    if (is_instance<std::size_t>(vec)) other = ElementTraits<std::size_t>::multiply;
    if (is_instance<T>(vec)) return "";
    if (!other.empty()) {
        return std::string("Hint: vec is a ") + Py_TYPE(vec)->tp_name + ": multiply it with tamrix_pybind." + other +
               ", or make a " + Traits::name + " of it with " + make;
    }
    const bool items = PyList_Check(vec) || PyTuple_Check(vec) || PyObject_CheckBuffer(vec) ||
                       PyObject_HasAttrString(vec, "__array__");
    if (!items) return "";
    return std::string("Hint: vec must be a ") + Traits::qualified + "; make one of the " + Py_TYPE(vec)->tp_name +
           "'s items with " + make;
}

// The hint for a call of the module function `function` with `arguments`.
inline std::string hint_for(const std::string& function, const CallArguments& arguments) {
    PyObject* vec = arguments.find("vec", 0);
    if (vec == nullptr) return "";
    if (function == ElementTraits<double>::multiply) return vector_hint<double>(vec);
    if (function == ElementTraits<int>::multiply) return vector_hint<int>(vec);
    if (function == ElementTraits<std::size_t>::multiply) return vector_hint<std::size_t>(vec);
    return "";
}

// Rewrites the TypeError set by pybind11 for arguments the function does not
// take, as said at the top; any other error is left as it is.
inline void explain_incompatible_arguments(const CallArguments& arguments) {
    if (!PyErr_ExceptionMatches(PyExc_TypeError)) return;
    PyObject *type, *value, *traceback;
    PyErr_Fetch(&type, &value, &traceback);
    std::string text;
    if (value != nullptr) {
        if (PyObject* str = PyObject_Str(value)) {
            if (const char* utf8 = PyUnicode_AsUTF8(str)) text = utf8;
            Py_DECREF(str);
        }
        PyErr_Clear();
    }
    const std::size_t name_end = text.find("(): incompatible function arguments.");
    const std::size_t invoked = text.find("\nInvoked with: ");
    if (name_end == std::string::npos || invoked == std::string::npos || invoked < name_end) {
        PyErr_Restore(type, value, traceback);
        return;
    }
    std::string message = text.substr(0, invoked) + "\nInvoked with: ";
    for (std::size_t i = 0; i < arguments.positional.size(); ++i) {
        if (i != 0) message += ", ";
        message += short_repr(arguments.positional[i]);
    }
    for (std::size_t k = 0; k < arguments.keywords.size(); ++k) {
        message += k != 0 ? ", " : arguments.positional.empty() ? "kwargs: " : "; kwargs: ";
        const char* key = PyUnicode_Check(arguments.keywords[k].first)
                              ? PyUnicode_AsUTF8(arguments.keywords[k].first) : nullptr;
        if (key == nullptr) PyErr_Clear();
        message += (key != nullptr ? key : "?") + std::string("=") + short_repr(arguments.keywords[k].second);
    }
    std::string hint;
    try {
        hint = hint_for(text.substr(0, name_end), arguments);
    } catch (const PythonError&) {
        PyErr_Clear();
    }
    PyErr_Clear();  // (an __array__ lookup that raised)
    if (!hint.empty()) message += "\n" + hint;
    Py_XDECREF(type);
    Py_XDECREF(value);
    Py_XDECREF(traceback);
    PyErr_SetString(PyExc_TypeError, message.c_str());
}

}  // namespace tamrix::binding
