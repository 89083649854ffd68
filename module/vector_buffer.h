// The buffer protocol: memoryview(v), numpy.asarray(v) and pickle's
// PickleBuffer view the vector's storage in place. Every export is counted in
// the instance, and the gate refuses to move the storage while any is alive.
#pragma once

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

}  // namespace tamrix::binding
