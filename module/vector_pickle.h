// The pickle protocol, on every protocol, and copy.copy / copy.deepcopy.
//
// An instance of a class itself reduces to (copyreg.__newobj__, (class,), state):
// unpickling makes an empty instance with __new__ and fills it with __setstate__
// (the form that stored pickles have). The state is (format, data), with the
// instance's attributes as a third item when it has any.
//
// An instance of a subclass reduces as a list subclass does, keeping what the
// subclass adds apart from the items: (copyreg._reconstructor, (subclass, class,
// items), state), where `items` is an instance of the class itself holding a
// copy of the items (filled by the class's own __init__, whatever the subclass's
// takes) and `state` is what the subclass's __getstate__ gives (by default its
// __dict__ and __slots__ values), which pickle hands to its __setstate__. A
// subclass's own __reduce__ is used as object.__reduce_ex__ uses it.
#pragma once

#include <string>
#include <utility>

#include "buffer_format.h"
#include "member_table.h"
#include "vector_copy.h"
#include "vector_change.h"

namespace tamrix::binding {

// Looks up copyreg's functions that the pickles name for the running
// interpreter's state, unless it has them; throws PythonError.
void prepare_pickling(InterpreterState& state);

// The attributes of an instance, as object.__getstate__ gives them: None if it
// has none, its __dict__, or (__dict__ or None, {slot: value}) when it has
// __slots__ values. An error of the instance's own (a __dict__ property that
// raises anything but AttributeError) passes through.
Ref attribute_state(PyObject* self);

// Whether the instance has a __dict__ (AttributeError means no; any other
// error passes through).
bool has_dict(PyObject* self);

// Sets the attributes of `state` (as attribute_state gives them) on `self`;
// TypeError naming `what` if it is not such a state.
void restore_attributes(PyObject* self, PyObject* state, const std::string& what);

// The vector class's own method `name` (its descriptor), to tell whether the
// subclass of `self` overrides it.
template <typename T>
PyObject* own_method(PyObject* self, const char* name) {
    return PyDict_GetItemString(vector_class_of<T>(Py_TYPE(self))->tp_dict, name);
}

template <typename T>
bool overridden(PyObject* self, const char* name) {
    Ref found = Ref::checked(PyObject_GetAttrString(reinterpret_cast<PyObject*>(Py_TYPE(self)), name));
    return found.get() != own_method<T>(self, name);
}

// What a subclass's instance keeps apart from its items: its own __getstate__'s
// answer, or its attributes (None if it has none).
template <typename T>
Ref subclass_state(PyObject* self) {
    if (overridden<T>(self, "__getstate__")) return Ref::checked(PyObject_CallMethod(self, "__getstate__", nullptr));
    return attribute_state(self);
}

// (format, data[, attributes]). The format names the byte order, "<d" or ">d",
// so that a machine of the other byte order reads it back. The data is the
// items' bytes: a bytes object up to protocol 4; from protocol 5 on a
// pickle.PickleBuffer of the vector's own memory, which the pickler writes into
// the stream straight from the vector or, given a buffer_callback, hands over
// out of band without a copy (it is a buffer export: the vector cannot be
// resized while the pickler holds it).
template <typename T>
Ref pickle_state(PyObject* self, long protocol) {
    const char format[] = {kLittleEndian ? '<' : '>', ElementTraits<T>::code, '\0'};
    // The classes themselves have neither __dict__ nor __slots__.
    Ref attributes = !is_class<T>(Py_TYPE(self)) ? attribute_state(self) : Ref::borrowed(Py_None);
    Ref data;
    if (protocol >= 5) {
        Gate<T>::size(self);  // initialised
        data = Ref::checked(PyPickleBuffer_FromObject(self));
    } else {
        const Locked<T> items(self);
        data = Ref::checked(PyBytes_FromStringAndSize(reinterpret_cast<const char*>(items.data()),
                                                      static_cast<Py_ssize_t>(items.size() * sizeof(T))));
    }
    if (attributes.get() == Py_None) return Ref::checked(Py_BuildValue("(sO)", format, data.get()));
    return Ref::checked(Py_BuildValue("(sOO)", format, data.get(), attributes.get()));
}

// The vector of a pickled state; TypeError or ValueError for a state that this
// class did not write.
template <typename T>
ItemArray<T> unpickle_items(PyObject* state, const std::string& what) {
    const std::string expected = std::string("\"<") + ElementTraits<T>::code + "\" or \">" +
                                 ElementTraits<T>::code + "\"";
    PyObject* format_object = PyTuple_GET_ITEM(state, 0);
    PyObject* data = PyTuple_GET_ITEM(state, 1);
    // The data: bytes, or the bytearray or out-of-band buffer that protocol 5
    // gives back (any C-contiguous buffer).
    if (!PyUnicode_CheckExact(format_object) || !PyObject_CheckBuffer(data)) {
        raise(PyExc_TypeError, what + "expected a (format, bytes) tuple");
    }
    Py_ssize_t format_size = 0;
    const char* format = PyUnicode_AsUTF8AndSize(format_object, &format_size);
    if (format == nullptr) {
        PyErr_Clear();  // not encodable (a lone surrogate): no format of ours
        raise(PyExc_ValueError, what + "the format is not " + expected);
    }
    if (format_size != 2 || (format[0] != '<' && format[0] != '>') || format[1] != ElementTraits<T>::code) {
        raise(PyExc_ValueError, what + "format \"" + std::string(format, static_cast<std::size_t>(format_size)) +
                                    "\" is not " + expected);
    }
    HeldBuffer held;
    {
        Recursion level(kCallsBack);  // a __buffer__ of Python code
        if (!held.get(data, PyBUF_C_CONTIGUOUS)) {
            // A buffer that is not contiguous is refused with the state's message;
            // any other error of the exporter passes through.
            if (!PyErr_ExceptionMatches(PyExc_BufferError) && !PyErr_ExceptionMatches(PyExc_ValueError)) {
                throw PythonError{};
            }
            PyErr_Clear();
            raise(PyExc_TypeError, what + "the data is not a contiguous buffer");
        }
    }
    const Py_buffer& view = held.view;
    if (view.len % static_cast<Py_ssize_t>(sizeof(T)) != 0) {
        raise(PyExc_ValueError, what + std::to_string(view.len) + " bytes is not a whole number of " +
                                    std::to_string(sizeof(T)) + "-byte items");
    }
    const std::size_t count = static_cast<std::size_t>(view.len) / sizeof(T);
    ItemArray<T> result = copied<T>(static_cast<const char*>(view.buf), count);
    if ((format[0] == '<') != kLittleEndian) {
        for (T& item : result) item = byte_swapped(item);
    }
    return result;
}

template <typename T>
PyObject* reduced(PyObject* self, long protocol) {
    PyObject* type = reinterpret_cast<PyObject*>(Py_TYPE(self));
    const InterpreterState& names = state_of_class(vector_class_of<T>(Py_TYPE(self)));
    if (is_class<T>(Py_TYPE(self))) {
        Ref state = pickle_state<T>(self, protocol);
        return Py_BuildValue("(O(O)O)", names.newobj, type, state.get());
    }
    Recursion level(kCallsBack);  // the subclass's __getstate__
    Ref items = Ref::checked(new_instance<T>(copy_of<T>(self), self));
    Ref state = subclass_state<T>(self);
    PyObject* base = reinterpret_cast<PyObject*>(vector_class_of<T>(Py_TYPE(self)));
    if (state.get() == Py_None) return Py_BuildValue("(O(OOO))", names.reconstructor, type, base, items.get());
    return Py_BuildValue("(O(OOO)O)", names.reconstructor, type, base, items.get(), state.get());
}

template <typename T>
PyObject* getstate(PyObject* self, const Arguments&) {
    return pickle_state<T>(self, 4).release();
}

// __setstate__: fills an instance whose __init__ never ran from (format, data[,
// attributes]); on a filled instance (a subclass's, being unpickled) it takes
// the attributes alone.
template <typename T>
PyObject* setstate(PyObject* self, const Arguments& args) {
    const std::string what = std::string("invalid pickled ") + Class<T>::name + " state: ";
    PyObject* s = args[0];
    const bool items_state = PyTuple_CheckExact(s) && (PyTuple_GET_SIZE(s) == 2 || PyTuple_GET_SIZE(s) == 3) &&
                             PyUnicode_Check(PyTuple_GET_ITEM(s, 0));
    Recursion level(kCallsBack);  // the attributes' descriptors
    if (Gate<T>::initialised(self)) {
        if (items_state) raise_already_initialised(Class<T>::name);
        restore_attributes(self, s, what);
        Py_RETURN_NONE;
    }
    if (!PyTuple_CheckExact(s) || (PyTuple_GET_SIZE(s) != 2 && PyTuple_GET_SIZE(s) != 3)) {
        raise(PyExc_TypeError, what + "expected a (format, bytes) tuple");
    }
    Ref hold = Ref::borrowed(s);
    ItemArray<T> items = unpickle_items<T>(s, what);
    if (PyTuple_GET_SIZE(s) == 3) {
        PyObject* attributes = PyTuple_GET_ITEM(s, 2);
        if (!PyDict_Check(attributes) && !PyTuple_Check(attributes)) {
            raise(PyExc_TypeError, what + "attributes are not a dict");
        }
        if (PyDict_Check(attributes) && PyDict_GET_SIZE(attributes) != 0 && !has_dict(self)) {
            raise(PyExc_TypeError, what + "attributes given for an instance without __dict__");
        }
        install<T>(self, std::move(items));
        restore_attributes(self, attributes, what);
    } else {
        install<T>(self, std::move(items));
    }
    Py_RETURN_NONE;
}

// A copy of `self` of the same class; a deep copy (of the attributes) with the
// `memo` of copy.deepcopy, a shallow one without.
template <typename T>
PyObject* copied_instance(PyObject* self, PyObject* memo) {
    if (is_class<T>(Py_TYPE(self))) return new_instance<T>(copy_of<T>(self), self);
    Recursion level(kCallsBack);  // the subclass's own methods
    Ref copy_module = Ref::checked(PyImport_ImportModule("copy"));
    if (overridden<T>(self, "__reduce__") || overridden<T>(self, "__reduce_ex__")) {
        // The subclass's own reduction, rebuilt as copy.copy would rebuild it.
        Ref reduction = Ref::checked(PyObject_CallMethod(self, "__reduce_ex__", "i", 4));
        if (!PyTuple_Check(reduction.get())) raise(PyExc_TypeError, "__reduce_ex__ must return a tuple");
        Ref reconstruct = Ref::checked(PyObject_GetAttrString(copy_module.get(), "_reconstruct"));
        Ref head = Ref::checked(Py_BuildValue("(OO)", self, memo != nullptr ? memo : Py_None));
        Ref arguments = Ref::checked(PySequence_Concat(head.get(), reduction.get()));
        return PyObject_Call(reconstruct.get(), arguments.get(), nullptr);
    }
    Ref result = Ref::checked(Gate<T>::make(Py_TYPE(self)));
    install<T>(result.get(), copy_of<T>(self));
    if (memo != nullptr) {
        Ref id = Ref::checked(PyLong_FromVoidPtr(self));
        check(PyObject_SetItem(memo, id.get(), result.get()) == 0);
    }
    Ref state = subclass_state<T>(self);
    if (state.get() != Py_None) {
        if (memo != nullptr) {
            state = Ref::checked(PyObject_CallMethod(copy_module.get(), "deepcopy", "OO", state.get(), memo));
        }
        Ref done = Ref::checked(PyObject_CallMethod(result.get(), "__setstate__", "(O)", state.get()));
    }
    return result.release();
}

template <typename T>
PyObject* shallow_copy(PyObject* self, const Arguments&) {
    return copied_instance<T>(self, nullptr);
}

template <typename T>
PyObject* deep_copy(PyObject* self, const Arguments& args) {
    return copied_instance<T>(self, args[0] == Py_None ? nullptr : args[0]);
}

template <typename T>
PyObject* reduce(PyObject* self, const Arguments&) {
    return reduced<T>(self, 4);
}

template <typename T>
PyObject* reduce_ex(PyObject* self, const Arguments& args) {
    int protocol = 0;
    if (to_item(args[0], &protocol) != Conversion::done) throw NoMatchingOverload();
    // A subclass's own __reduce__: Python code that may call __reduce_ex__ again
    // (bounded by the member's recursion check).
    if (overridden<T>(self, "__reduce__")) {
        Recursion level(kCallsBack);
        return PyObject_CallMethod(self, "__reduce__", nullptr);
    }
    return reduced<T>(self, protocol);
}

}  // namespace tamrix::binding
