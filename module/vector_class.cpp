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
    Ref type(make_vector_class<T>());
    // A list-like container: isinstance(v, collections.abc.MutableSequence).
    // (_collections_abc is what collections.abc names; the interpreter has
    // imported it at startup, while importing collections would cost the import
    // of the module a millisecond and more.)
    Ref::checked(PyObject_CallMethod(mutable_sequence, "register", "O", type.get()));
    check(PyModule_AddObject(module, Class<T>::name, type.get()) == 0);
    type.release();  // PyModule_AddObject took the reference
}

}  // namespace

void add_vector_classes(PyObject* module) {
    Ref abcs = Ref::checked(PyImport_ImportModule("_collections_abc"));
    Ref mutable_sequence = Ref::checked(PyObject_GetAttrString(abcs.get(), "MutableSequence"));
    add_class<double>(module, mutable_sequence.get());
    add_class<int>(module, mutable_sequence.get());
    add_class<std::size_t>(module, mutable_sequence.get());
}

}  // namespace tamrix::binding
