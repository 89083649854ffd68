// The buffer protocol: memoryview(v), numpy.asarray(v) and pickle's
// PickleBuffer view the vector's storage in place. Every export is counted in
// the instance, and the gate refuses to resize while any is alive.
#pragma once

#include "vector_gate.h"

namespace tamrix::binding {

template <typename Vector>
int get_buffer(PyObject* self, Py_buffer* view, int flags) {
    using T = typename Vector::value_type;
    static char format[] = {ElementTraits<T>::code, '\0'};
    static Py_ssize_t stride = sizeof(T);
    static T empty_storage{};
    if (view == nullptr) {
        PyErr_SetString(PyExc_BufferError, "a buffer was requested without a Py_buffer to fill");
        return -1;
    }
    view->obj = nullptr;
    const auto items = Fixed<Vector>(self).opened();
    if (!items) return -1;
    // Every live view reports this length: the size cannot change until the
    // last one is released.
    ExportState& state = export_state(self);
    if (state.exports++ == 0) state.shape = static_cast<Py_ssize_t>(items->size());
    Py_INCREF(self);
    view->obj = self;
    view->buf = items->empty() ? &empty_storage : items->data();
    view->len = state.shape * stride;
    view->itemsize = stride;
    view->readonly = 0;
    view->ndim = 1;
    view->format = (flags & PyBUF_FORMAT) ? format : nullptr;
    view->shape = (flags & PyBUF_ND) ? &state.shape : nullptr;
    view->strides = ((flags & PyBUF_STRIDES) == PyBUF_STRIDES) ? &stride : nullptr;
    view->suboffsets = nullptr;
    view->internal = nullptr;
    return 0;
}

inline void release_buffer(PyObject* self, Py_buffer*) { --export_state(self).exports; }

}  // namespace tamrix::binding
