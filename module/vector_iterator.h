// The iterator classes (VectorDoubleIterator, ...): list iterators over a vector.
//
// They are plain CPython types, not pybind11 classes, so that nothing of them can
// be subverted: they cannot be created from Python (no __new__), subclassed or
// used as a base, nor given another __class__ (a static type refuses both ways),
// and they take part in garbage collection, so that a cycle through an iterator
// (an instance attribute holding iter(instance)) is collected.
//
// An iterator holds its vector's instance and an index, reads the current length
// at each step and, once ended, stays ended.
#pragma once

#include <new>
#include <string>

#include "vector_gate.h"

namespace tamrix::binding {

template <typename T>
struct IteratorObject {
    PyObject_HEAD
    PyObject* owner;       // the vector's instance; null once ended
    const std::vector<T>* vector;  // inside `owner`: at a fixed address for its life
    std::size_t index;     // forward: the next position; reverse: the next position + 1
};

template <typename T, bool Reverse>
PyObject* iterator_next(PyObject* self) {
    auto* it = reinterpret_cast<IteratorObject<T>*>(self);
    if (it->owner == nullptr) return nullptr;
    const std::size_t size = it->vector->size();
    if constexpr (Reverse) {
        if (it->index >= 1 && it->index <= size) return to_python((*it->vector)[--it->index]);
    } else {
        if (it->index < size) return to_python((*it->vector)[it->index++]);
    }
    Py_CLEAR(it->owner);
    return nullptr;
}

template <typename T, bool Reverse>
PyObject* iterator_length_hint(PyObject* self, PyObject*) {
    auto* it = reinterpret_cast<IteratorObject<T>*>(self);
    const std::size_t size = it->owner == nullptr ? 0 : it->vector->size();
    if constexpr (Reverse) return PyLong_FromSize_t(it->index <= size ? it->index : 0);
    return PyLong_FromSize_t(it->index < size ? size - it->index : 0);
}

template <typename T>
int iterator_traverse(PyObject* self, visitproc visit, void* arg) {
    Py_VISIT(reinterpret_cast<IteratorObject<T>*>(self)->owner);
    return 0;
}

template <typename T>
int iterator_clear(PyObject* self) {
    Py_CLEAR(reinterpret_cast<IteratorObject<T>*>(self)->owner);
    return 0;
}

template <typename T>
void iterator_dealloc(PyObject* self) {
    PyObject_GC_UnTrack(self);
    iterator_clear<T>(self);
    PyObject_GC_Del(self);
}

// The iterator type of `Vector` (its reversed iterator's if `Reverse`), readied
// the first time a vector of that class is iterated (it stays out of the import
// time). Null with an exception set if it cannot be readied.
template <typename T, bool Reverse>
PyTypeObject* iterator_type() {
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
    static PyTypeObject type = {PyVarObject_HEAD_INIT(nullptr, 0)};
#pragma GCC diagnostic pop
    static PyMethodDef methods[] = {
        {"__length_hint__", &iterator_length_hint<T, Reverse>, METH_NOARGS,
         "Private method returning an estimate of len(list(it))."},
        {nullptr, nullptr, 0, nullptr}};
    if (type.tp_flags & Py_TPFLAGS_READY) return &type;
    static const std::string name = std::string(Class<T>::qualified) + (Reverse ? "ReverseIterator" : "Iterator");
    type.tp_name = name.c_str();
    type.tp_basicsize = static_cast<Py_ssize_t>(sizeof(IteratorObject<T>)) +
                        ElementTraits<T>::layout_tag * static_cast<Py_ssize_t>(sizeof(void*));
    type.tp_flags = Py_TPFLAGS_DEFAULT | Py_TPFLAGS_HAVE_GC;
    type.tp_doc = Reverse ? "Iterator over the items of a vector from the last, as a list's reversed iterator."
                          : "Iterator over the items of a vector, as a list iterator.";
    type.tp_dealloc = &iterator_dealloc<T>;
    type.tp_traverse = &iterator_traverse<T>;
    type.tp_clear = &iterator_clear<T>;
    type.tp_iter = &PyObject_SelfIter;
    type.tp_iternext = &iterator_next<T, Reverse>;
    type.tp_methods = methods;
    if (PyType_Ready(&type) < 0) return nullptr;
    return &type;
}

// A new iterator over the vector of `owner`, or null with an exception set.
template <typename T, bool Reverse = false>
PyObject* new_iterator(PyObject* owner) {
    const std::vector<T>* vector;
    try {
        vector = &Gate<T>::read_only(owner);
    } catch (...) {
        set_python_error();
        return nullptr;
    }
    PyTypeObject* type = iterator_type<T, Reverse>();
    if (type == nullptr) return nullptr;
    auto* it = PyObject_GC_New(IteratorObject<T>, type);
    if (it == nullptr) return nullptr;
    Py_INCREF(owner);
    it->owner = owner;
    it->vector = vector;
    it->index = Reverse ? vector->size() : 0;
    PyObject_GC_Track(reinterpret_cast<PyObject*>(it));
    return reinterpret_cast<PyObject*>(it);
}

}  // namespace tamrix::binding
