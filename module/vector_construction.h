// Construction: __new__, __init__ and the class call.
#pragma once

#include "incoming_items.h"
#include "member_table.h"
#include "vector_copy.h"
#include "vector_change.h"

namespace tamrix::binding {

// __init__: from a buffer (an instance of the same class is one: its items are
// copied), empty, or from any iterable. Only a new instance is filled.
template <typename T>
PyObject* init(PyObject* self, const Arguments& args) {
    if (Gate<T>::initialised(self)) raise_already_initialised(Class<T>::name);
    PyObject* source = args[0];
    if (source == nullptr) {
        install<T>(self, {});
        Py_RETURN_NONE;
    }
    if (is_instance<T>(source)) {
        install<T>(self, copy_of<T>(source));
        Py_RETURN_NONE;
    }
    Incoming<T> incoming;
    if (!items_from<T>(source, nullptr, &incoming)) throw NoMatchingOverload();
    install<T>(self, std::move(incoming.owned));
    Py_RETURN_NONE;
}

// tp_init: the same as calling __init__, without the method lookup.
template <typename T>
int slot_init(PyObject* self, PyObject* args, PyObject* keywords) {
    const Py_ssize_t nargs = PyTuple_GET_SIZE(args);
    PyObject* result = nullptr;
    if (keywords == nullptr || PyDict_GET_SIZE(keywords) == 0) {
        result = run<T, &init<T>>(self, Call{&PyTuple_GET_ITEM(args, 0), nargs, nullptr});
    } else {
        // Keywords: only for the message that no constructor takes them. The
        // values are held here, since the message runs their reprs (Python code
        // that may change the dict).
        const Py_ssize_t keyword_count = PyDict_GET_SIZE(keywords);
        Ref names(PyTuple_New(keyword_count));
        Ref values(PyTuple_New(nargs + keyword_count));
        if (!names || !values) return -1;
        for (Py_ssize_t i = 0; i < nargs; ++i) {
            Py_INCREF(PyTuple_GET_ITEM(args, i));
            PyTuple_SET_ITEM(values.get(), i, PyTuple_GET_ITEM(args, i));
        }
        Py_ssize_t position = 0, k = 0;
        PyObject *key, *value;
        while (k < keyword_count && PyDict_Next(keywords, &position, &key, &value)) {
            Py_INCREF(key);
            PyTuple_SET_ITEM(names.get(), k, key);
            Py_INCREF(value);
            PyTuple_SET_ITEM(values.get(), nargs + k, value);
            ++k;
        }
        result = run<T, &init<T>>(self, Call{&PyTuple_GET_ITEM(values.get(), 0), nargs, names.get()});
    }
    if (result == nullptr) return -1;
    Py_DECREF(result);
    return 0;
}

// tp_new: an instance whose __init__ has not run; any arguments are __init__'s.
template <typename T>
PyObject* slot_new(PyTypeObject* type, PyObject*, PyObject*) {
    return Gate<T>::make(type);
}

}  // namespace tamrix::binding
