// The vector classes in an embedded interpreter, for the fuzz targets of the
// module's importers: made once (by libFuzzer's initialiser, or by the first
// input where the corpus replay runs without it), without importing the module.
#pragma once

#include <Python.h>

#include <cstdlib>

#include "fuzz_check.h"
#include "vector_class.h"

namespace fuzz {

struct Embedded {
    PyObject* classes[3];  // VectorDouble, VectorInt, VectorULongInt
    PyObject* scope;       // the globals of the Python code given at the start
};

// The interpreter and the classes; `code` (Python) runs once in `scope`.
inline Embedded& embedded(const char* code) {
    static Embedded made = [code] {
        Py_InitializeEx(0);
        PyObject* module = PyModule_New("vectors");
        FUZZ_CHECK(module != nullptr);
        try {
            tamrix::binding::add_vector_classes(module);
        } catch (const tamrix::binding::PythonError&) {
            PyErr_Print();
            std::abort();
        }
        Embedded result{};
        const char* names[3] = {"VectorDouble", "VectorInt", "VectorULongInt"};
        for (int i = 0; i < 3; ++i) result.classes[i] = PyObject_GetAttrString(module, names[i]);
        result.scope = PyDict_New();
        PyDict_SetItemString(result.scope, "__builtins__", PyEval_GetBuiltins());
        PyObject* done = PyRun_String(code, Py_file_input, result.scope, result.scope);
        if (done == nullptr) PyErr_Print();
        FUZZ_CHECK(done != nullptr);
        Py_DECREF(done);
        return result;
    }();
    return made;
}

// Whether the exception set is one of the module's refusals of bad input; it is
// cleared.
inline bool refused_cleanly() {
    const bool clean = PyErr_ExceptionMatches(PyExc_TypeError) || PyErr_ExceptionMatches(PyExc_ValueError) ||
                       PyErr_ExceptionMatches(PyExc_MemoryError) || PyErr_ExceptionMatches(PyExc_OSError) ||
                       PyErr_ExceptionMatches(PyExc_BufferError);
    if (!clean) PyErr_Print();
    PyErr_Clear();
    return clean;
}

}  // namespace fuzz
