/*
 * Starts Python on first use and keeps the three vector classes and the globals of kSetup in one
 * static object. vector_class and scope_item both go through embedded(), so either may be the
 * first call; later calls reuse the same object.
 */
#include "embedded_vectors.h"

#include <cstdlib>

#include "vector_class.h"

namespace fuzz {

namespace {

struct Embedded {
    PyObject* classes[3];  // VectorDouble, VectorInt, VectorULongInt
    PyObject* scope;       // the globals of kSetup
};

const Embedded& embedded() {
    static const Embedded made = [] {
        // Zero keeps Python from installing its signal handlers.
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
        // Class statements in kSetup need the builtins to run.
        PyDict_SetItemString(result.scope, "__builtins__", PyEval_GetBuiltins());
        PyObject* done = PyRun_String(kSetup, Py_file_input, result.scope, result.scope);
        if (done == nullptr) PyErr_Print();
        FUZZ_CHECK(done != nullptr);
        Py_DECREF(done);
        return result;
    }();
    return made;
}

}  // namespace

PyObject* vector_class(std::uint8_t byte) { return embedded().classes[byte % 3]; }

// Index 1 is VectorInt in the names array, so byte 4 gives 4 % 3 = 1 and 4 bytes; keep both in the
// same order.
std::size_t item_size(std::uint8_t byte) { return byte % 3 == 1 ? 4 : 8; }

// The reference is borrowed from the scope, so callers must not release it.
PyObject* scope_item(const char* name) { return PyDict_GetItemString(embedded().scope, name); }

// Call it only with an exception set; subclasses of the listed types match too.
bool refused_cleanly() {
    const bool clean = PyErr_ExceptionMatches(PyExc_TypeError) || PyErr_ExceptionMatches(PyExc_ValueError) ||
                       PyErr_ExceptionMatches(PyExc_MemoryError) || PyErr_ExceptionMatches(PyExc_OSError) ||
                       PyErr_ExceptionMatches(PyExc_BufferError);
    if (!clean) PyErr_Print();
    PyErr_Clear();
    return clean;
}

}  // namespace fuzz

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::vector_class(0);
    return 0;
}
