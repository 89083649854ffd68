// What the module keeps for each interpreter that imports it: the vector
// classes, their iterator types, and the two functions of copyreg that the
// pickles name. Each interpreter makes its own (its objects belong to it and to
// no other), in the state of a small module object of its own that the
// interpreter's dictionary holds until the interpreter ends; the module
// imported again in one interpreter (under another name) finds the same
// classes there. The vector classes hold that module object too (their
// ht_module, from Python 3.9 on): what a vector needs of the state (its
// iterator types, copyreg's functions) is found from its class, without asking
// which interpreter runs, and a new vector takes the class of the one it came
// from. Whether an object is a vector asks nothing of this state: the classes
// of all interpreters share their functions (vector_gate.h, is_instance).
//
// What stays process-wide is read-only once made, or atomic: the classes'
// definitions, slot and method tables and docstrings (made once, by the first import,
// as C++ statics are, and only read afterwards: each interpreter's classes are
// made from them), the readied definition of the state's module, and pybind11's
// dispatcher that the module's functions wrap (tamrix_pybind.cpp, atomic);
// before Python 3.9, where only the main interpreter has the module, its state.
#pragma once

#include <Python.h>

namespace tamrix::binding {

// VectorDouble, VectorInt and VectorULongInt (ElementTraits' layout_tag - 1).
constexpr int kVectorClasses = 3;

// (All null until the import fills them: the module object's state starts as
// zeros.)
struct InterpreterState {
    PyTypeObject* vectors[kVectorClasses];
    PyTypeObject* iterators[kVectorClasses][2];  // forward, reversed
    PyObject* newobj;                            // copyreg.__newobj__
    PyObject* reconstructor;                     // copyreg._reconstructor
};

// The interpreter that this thread runs.
PyInterpreterState* running_interpreter();

// The module object that holds the running interpreter's state, made (its
// state empty) if there is none: a borrowed reference, which the interpreter
// holds until it ends; throws PythonError.
PyObject* interpreter_state_module();

// The state of the interpreter whose vector class (not a subclass) is `type`.
InterpreterState& state_of_class(PyTypeObject* type);

}  // namespace tamrix::binding
