// The buffer protocol: memoryview(v), numpy.asarray(v) and pickle's
// PickleBuffer view the vector's storage in place. Every export is counted in
// the instance, and the gate refuses to move the storage while any is alive.
// __array__ gives the same view to code that asks for an array (pandas).
#pragma once

#include "member_table.h"
#include "vector_gate.h"

namespace tamrix::binding {

template <typename T>
int get_buffer(PyObject* self, Py_buffer* view, int flags) {
    static char format[] = {ElementTraits<T>::code, '\0'};
    static Py_ssize_t stride = sizeof(T);
    static T empty_storage{};
    if (view == nullptr) {
        PyErr_SetString(PyExc_BufferError, "a buffer was requested without a Py_buffer to fill");
        return -1;
    }
    view->obj = nullptr;
    std::pair<T*, Py_ssize_t*> storage;
    try {
        storage = Gate<T>::begin_export(self);
    } catch (...) {
        set_python_error();
        return -1;
    }
    auto [data, shape] = storage;
    Py_INCREF(self);
    view->obj = self;
    view->buf = data != nullptr ? data : &empty_storage;
    view->len = *shape * stride;
    view->itemsize = stride;
    view->readonly = 0;
    view->ndim = 1;
    view->format = (flags & PyBUF_FORMAT) ? format : nullptr;
    view->shape = (flags & PyBUF_ND) ? shape : nullptr;
    view->strides = ((flags & PyBUF_STRIDES) == PyBUF_STRIDES) ? &stride : nullptr;
    view->suboffsets = nullptr;
    view->internal = nullptr;
    return 0;
}

template <typename T>
void release_buffer(PyObject* self, Py_buffer*) {
    Gate<T>::end_export(self);
}

// __array__(dtype=None, copy=None), with numpy 2's meaning: a numpy array that
// views the vector's memory (it holds a buffer export, so the vector keeps its
// size while the array lives); a copy when `copy` is true or when `dtype` asks
// for other items, which `copy=False` refuses (ValueError, as numpy's own).
template <typename T>
PyObject* array(PyObject* self, const Arguments& args) {
    PyObject* const dtype = args[0] != nullptr ? args[0] : Py_None;
    PyObject* const copy_argument = args[1] != nullptr ? args[1] : Py_None;
    // numpy's code, and a subclass's own __buffer__ that memoryview calls, which
    // may call this again.
    Recursion level(kCallsBack);
    const int copy = copy_argument == Py_None ? -1 : PyObject_IsTrue(copy_argument);
    check(copy != -1 || copy_argument == Py_None);
    Ref numpy = Ref::checked(PyImport_ImportModule("numpy"));
    Ref view = Ref::checked(PyMemoryView_FromObject(self));
    Ref result = Ref::checked(PyObject_CallMethod(numpy.get(), "asarray", "O", view.get()));
    if (dtype != Py_None) {
        Ref wanted = Ref::checked(PyObject_CallMethod(numpy.get(), "dtype", "(O)", dtype));
        Ref have = Ref::checked(PyObject_GetAttrString(result.get(), "dtype"));
        const int same = PyObject_RichCompareBool(wanted.get(), have.get(), Py_EQ);
        check(same != -1);
        if (!same) {
            if (copy == 0) {
                raise(PyExc_ValueError, std::string("Unable to avoid copy while creating an array as requested: ") +
                                            Class<T>::name + " holds " + ElementTraits<T>::description + " items");
            }
            return PyObject_CallMethod(result.get(), "astype", "O", wanted.get());
        }
    }
    if (copy == 1) return PyObject_CallMethod(result.get(), "copy", nullptr);
    return result.release();
}

}  // namespace tamrix::binding
