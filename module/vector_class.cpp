/*
 * Puts the vector classes into a module and refuses changes to their instances' __class__.
 * add_vector_classes fetches the interpreter's state and the MutableSequence ABC once; add_class
 * then makes what the state lacks and adds each class to the module.
 */
#include "vector_class.h"

namespace tamrix::binding {

// Deletion arrives here too, with a null value, so del v.__class__ gets the same TypeError.
int refuse_class_assignment(PyObject* self, PyObject* name, PyObject* value) {
    if (PyUnicode_Check(name) && PyUnicode_CompareWithASCIIString(name, "__class__") == 0) {
        PyErr_Format(PyExc_TypeError, "__class__ of a %s object cannot be changed", Py_TYPE(self)->tp_name);
        return -1;
    }
    return PyObject_GenericSetAttr(self, name, value);
}

namespace {

template <typename T>
void add_class(PyObject* holder, InterpreterState& state, PyObject* module, PyObject* mutable_sequence) {
    PyTypeObject*& made = state.vectors[Class<T>::index];
    if (made == nullptr) {
        PyTypeObject** iterators = state.iterators[Class<T>::index];
        if (iterators[0] == nullptr) iterators[0] = make_iterator_type<T, false>();
        if (iterators[1] == nullptr) iterators[1] = make_iterator_type<T, true>();
        Ref type(reinterpret_cast<PyObject*>(make_vector_class<T>(holder)));
        // A list-like container: isinstance(v, collections.abc.MutableSequence).
        // (_collections_abc is what collections.abc names; the interpreter has
        // imported it at startup, while importing collections would cost the
        // import of the module a millisecond and more.)
        Ref::checked(PyObject_CallMethod(mutable_sequence, "register", "O", type.get()));
        // Stored only after registration succeeds: if that throws, the Ref drops the class and the
        // state's entry stays null, so a later call makes the class anew with the iterator types
        // already kept.
        made = reinterpret_cast<PyTypeObject*>(type.release());
    }
    PyObject* type = reinterpret_cast<PyObject*>(made);
    // PyModule_AddObject takes over a reference only on success, so the module gets its own beside
    // the state's, and a failure must drop it by hand.
    Py_INCREF(type);
    if (PyModule_AddObject(module, Class<T>::name, type) != 0) {
        Py_DECREF(type);
        throw PythonError{};
    }
}

}  // namespace

void add_vector_classes(PyObject* module) {
    PyObject* holder = interpreter_state_module();
    InterpreterState& state = *static_cast<InterpreterState*>(PyModule_GetState(holder));
    prepare_pickling(state);
    Ref abcs = Ref::checked(PyImport_ImportModule("_collections_abc"));
    Ref mutable_sequence = Ref::checked(PyObject_GetAttrString(abcs.get(), "MutableSequence"));
    add_class<double>(holder, state, module, mutable_sequence.get());
    add_class<int>(holder, state, module, mutable_sequence.get());
    add_class<std::size_t>(holder, state, module, mutable_sequence.get());
}

}  // namespace tamrix::binding
