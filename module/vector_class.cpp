#include "vector_class.h"

namespace tamrix::binding {

int refuse_class_assignment(PyObject* self, PyObject* name, PyObject* value) {
    if (PyUnicode_Check(name) && PyUnicode_CompareWithASCIIString(name, "__class__") == 0) {
        PyErr_Format(PyExc_TypeError, "__class__ of a %s object cannot be changed", Py_TYPE(self)->tp_name);
        return -1;
    }
    return PyObject_GenericSetAttr(self, name, value);
}

namespace {

template <typename T>
void add_class(PyObject* module, PyObject* mutable_sequence) {
    if (Class<T>::type == nullptr) {
        ready_iterator_type<T, false>();
        ready_iterator_type<T, true>();
        make_vector_class<T>();
        // A list-like container: isinstance(v, collections.abc.MutableSequence).
        // (_collections_abc is what collections.abc names; the interpreter has
        // imported it at startup, while importing collections would cost the
        // import of the module a millisecond and more.)
        Ref::checked(PyObject_CallMethod(mutable_sequence, "register", "O", Class<T>::type));
    }
    PyObject* type = reinterpret_cast<PyObject*>(Class<T>::type);
    Py_INCREF(type);
    if (PyModule_AddObject(module, Class<T>::name, type) != 0) {
        Py_DECREF(type);
        throw PythonError{};
    }
}

}  // namespace

void add_vector_classes(PyObject* module) {
    prepare_pickling();
    Ref abcs = Ref::checked(PyImport_ImportModule("_collections_abc"));
    Ref mutable_sequence = Ref::checked(PyObject_GetAttrString(abcs.get(), "MutableSequence"));
    add_class<double>(module, mutable_sequence.get());
    add_class<int>(module, mutable_sequence.get());
    add_class<std::size_t>(module, mutable_sequence.get());
}

}  // namespace tamrix::binding
