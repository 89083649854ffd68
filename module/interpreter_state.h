// What the module keeps for each interpreter that imports it: the vector
// classes, their iterator types, and the two functions of copyreg that the
// pickles name. Each interpreter makes its own (its objects belong to it and to
// no other), kept in the interpreter's own dictionary and released when the
// interpreter ends; the module imported again in one interpreter (under another
// name) finds the same classes there.
//
// A thread looks its interpreter's state up once and remembers it, with the
// interpreter's number (never reused), until it runs in another interpreter.
// Whether an object is a vector asks nothing of this state: the classes of all
// interpreters share their functions (vector_gate.h, is_instance).
#pragma once

#include <Python.h>

namespace tamrix::binding {

// VectorDouble, VectorInt and VectorULongInt (ElementTraits' layout_tag - 1).
constexpr int kVectorClasses = 3;

struct InterpreterState {
    PyTypeObject* vectors[kVectorClasses] = {};
    PyTypeObject* iterators[kVectorClasses][2] = {};  // forward, reversed
    PyObject* newobj = nullptr;                       // copyreg.__newobj__
    PyObject* reconstructor = nullptr;                // copyreg._reconstructor
};

// The running interpreter's state, or null (no exception set) if the module
// has made none there. No Python code runs.
InterpreterState* find_interpreter_state() noexcept;

// The running interpreter's state; throws PythonError (RuntimeError) if the
// module has made none there (its interpreter is ending).
InterpreterState& interpreter_state();

// The running interpreter's state, made empty if it has none; throws
// PythonError.
InterpreterState& make_interpreter_state();

}  // namespace tamrix::binding
