// The iterator classes (VectorDoubleIterator, ...): list iterators over a vector.
//
// They are plain CPython types, not pybind11 classes, so that nothing of them can
// be subverted: they cannot be created from Python (no __new__), subclassed or
// used as a base, nor given another __class__, and they take part in garbage
// collection, so that a cycle through an iterator (an instance attribute holding
// iter(instance)) is collected. Each interpreter makes its own, from their slot
// tables, with its vector classes (interpreter_state.h).
//
// An iterator holds its vector's instance and an index, reads the current length
// at each step and, once ended, stays ended. As CPython's list iterator does, a
// step reads the index, then the item, then stores the next index: threads that
// share an iterator may see an item twice, never one that was not there. With
// the GIL the item is read inside the vector's section. On a free-threaded
// build it is read without it, as a list iterator reads its list: a sequence
// lock's read, which falls back to the section when a change of size or place
// ran meanwhile, over blocks that changes keep while iterators of the vector
// are alive (vector_gate.h). There an iterator is counted from its making to
// its collection, and an ended one keeps its vector until it is collected
// (another thread may be in a step of it).
#pragma once

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <new>
#include <optional>
#include <string>

#include "vector_gate.h"

namespace tamrix::binding {

template <typename T>
struct IteratorObject {
    PyObject_HEAD
    PyObject* owner;                 // the vector's instance; with the GIL, null once ended
    std::atomic<Py_ssize_t> index;   // forward: the next position; reverse: the next
                                     // position + 1; -1 once ended
};

template <typename T, bool Reverse>
PyObject* iterator_next(PyObject* self) {
    auto* it = reinterpret_cast<IteratorObject<T>*>(self);
    const Py_ssize_t index = it->index.load(std::memory_order_relaxed);
    if (index < 0 || it->owner == nullptr) return nullptr;
    std::optional<T> item;
    if (!Reverse || index >= 1) {
        const auto position = static_cast<std::size_t>(Reverse ? index - 1 : index);
        try {
#ifdef Py_GIL_DISABLED
            if (!Gate<T>::read_unlocked(it->owner, position, item)) item = Gate<T>::item(it->owner, position);
#else
            item = Gate<T>::item(it->owner, position);
#endif
        } catch (...) {
            set_python_error();
            return nullptr;
        }
    }
    if (!item) {
        it->index.store(-1, std::memory_order_relaxed);
#ifndef Py_GIL_DISABLED
        Py_CLEAR(it->owner);
#endif
        return nullptr;
    }
    it->index.store(Reverse ? index - 1 : index + 1, std::memory_order_relaxed);
    return to_python(*item);
}

template <typename T, bool Reverse>
PyObject* iterator_length_hint(PyObject* self, PyObject*) {
    auto* it = reinterpret_cast<IteratorObject<T>*>(self);
    const Py_ssize_t index = it->index.load(std::memory_order_relaxed);
    if (index < 0 || it->owner == nullptr) return PyLong_FromSize_t(0);
    std::size_t size;
    try {
        size = Gate<T>::size(it->owner);
    } catch (...) {
        set_python_error();
        return nullptr;
    }
    const auto at = static_cast<std::size_t>(index);
    if constexpr (Reverse) return PyLong_FromSize_t(at <= size ? at : 0);
    return PyLong_FromSize_t(at < size ? size - at : 0);
}

template <typename T>
int iterator_traverse(PyObject* self, visitproc visit, void* arg) {
#if PY_VERSION_HEX >= 0x03090000
    Py_VISIT(Py_TYPE(self));  // (an instance holds its heap type)
#endif
    Py_VISIT(reinterpret_cast<IteratorObject<T>*>(self)->owner);
    return 0;
}

template <typename T>
int iterator_clear(PyObject* self) {
    auto* it = reinterpret_cast<IteratorObject<T>*>(self);
#ifdef Py_GIL_DISABLED
    if (it->owner != nullptr) Gate<T>::end_iterator(it->owner);
#endif
    Py_CLEAR(it->owner);
    return 0;
}

template <typename T>
void iterator_dealloc(PyObject* self) {
    PyTypeObject* type = Py_TYPE(self);
    PyObject_GC_UnTrack(self);
    iterator_clear<T>(self);
    PyObject_GC_Del(self);
    Py_DECREF(type);
}

// Makes the iterator type of the class of T (its reversed iterator's if
// `Reverse`) for the running interpreter: a new reference; throws PythonError.
template <typename T, bool Reverse>
PyTypeObject* make_iterator_type() {
    static PyMethodDef methods[] = {
        {"__length_hint__", &iterator_length_hint<T, Reverse>, METH_NOARGS,
         "Private method returning an estimate of len(list(it))."},
        {nullptr, nullptr, 0, nullptr}};
    // (blocks of their own: the slot takes a mutable pointer, and CPython copies the text)
    static char forward_doc[] = "Iterator over the items of a vector, as a list iterator.";
    static char reverse_doc[] = "Iterator over the items of a vector from the last, as a list's reversed iterator.";
    static PyType_Slot slots[] = {
        {Py_tp_doc, Reverse ? reverse_doc : forward_doc},
        {Py_tp_dealloc, reinterpret_cast<void*>(&iterator_dealloc<T>)},
        {Py_tp_traverse, reinterpret_cast<void*>(&iterator_traverse<T>)},
        {Py_tp_clear, reinterpret_cast<void*>(&iterator_clear<T>)},
        {Py_tp_iter, reinterpret_cast<void*>(&PyObject_SelfIter)},
        {Py_tp_iternext, reinterpret_cast<void*>(&iterator_next<T, Reverse>)},
        {Py_tp_methods, methods},
        {Py_tp_setattro, reinterpret_cast<void*>(&refuse_class_assignment)},  // (immutable types refuse it too)
        {0, nullptr}};
    static const std::string name = std::string(Class<T>::qualified) + (Reverse ? "ReverseIterator" : "Iterator");
    unsigned int flags = Py_TPFLAGS_DEFAULT | Py_TPFLAGS_HAVE_GC;
#if PY_VERSION_HEX >= 0x030A0000
    flags |= Py_TPFLAGS_IMMUTABLETYPE | Py_TPFLAGS_DISALLOW_INSTANTIATION;
#endif
    static PyType_Spec definition = {name.c_str(),
                                     static_cast<int>(sizeof(IteratorObject<T>)) +
                                         ElementTraits<T>::layout_tag * static_cast<int>(sizeof(void*)),
                                     0, flags, slots};
    PyObject* type = PyType_FromSpec(&definition);
    if (type == nullptr) throw PythonError{};
#if PY_VERSION_HEX < 0x030A0000
    reinterpret_cast<PyTypeObject*>(type)->tp_new = nullptr;  // not made from Python
#endif
    return reinterpret_cast<PyTypeObject*>(type);
}

// A new iterator over the vector of `owner`, or null with an exception set.
template <typename T, bool Reverse = false>
PyObject* new_iterator(PyObject* owner) {
    using Object = IteratorObject<T>;
    PyTypeObject* type;
    try {
        type = state_of_class(vector_class_of<T>(Py_TYPE(owner))).iterators[Class<T>::index][Reverse ? 1 : 0];
        if (type == nullptr) raise(PyExc_RuntimeError, std::string(Class<T>::name) + "'s iterators are gone");
    } catch (...) {
        set_python_error();
        return nullptr;
    }
    auto* it = PyObject_GC_New(Object, type);
    if (it == nullptr) return nullptr;
    it->owner = nullptr;
    std::size_t size;
    try {
        size = Gate<T>::begin_iterator(owner);  // (last: the count is lowered when the iterator goes)
    } catch (...) {
        set_python_error();
        Py_DECREF(it);
        return nullptr;
    }
    Py_INCREF(owner);
    it->owner = owner;
    new (&it->index) std::atomic<Py_ssize_t>(Reverse ? static_cast<Py_ssize_t>(size) : 0);
    PyObject_GC_Track(reinterpret_cast<PyObject*>(it));
    return reinterpret_cast<PyObject*>(it);
}

}  // namespace tamrix::binding
