// Pickling on every protocol. __reduce_ex__ gives (copyreg.__newobj__, (class,),
// state), so that unpickling makes an empty instance with __new__ and fills it
// with __setstate__ (the form that stored pickles have too). A subclass that
// defines its own __reduce__ gets it used, as object.__reduce_ex__ does.
#pragma once

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>

#include "buffer_format.h"
#include "member_table.h"
#include "vector_construction.h"
#include "vector_gate.h"

namespace tamrix::binding {

// The instance's __dict__ if it has one with anything in it (a subclass's
// attributes), else None.
py::object attributes_of(PyObject* self);

// The class's own __reduce__ (the descriptor in its dictionary).
template <typename Vector>
struct OwnReduce {
    static inline PyObject* descriptor = nullptr;
};

// The pickled state: (format, data), with the instance's attributes as a third
// item when it has any (a subclass's). The format names the byte order, "<d" or
// ">d", so that a machine of the other byte order reads it back. The data is the
// items' bytes: a bytes object up to protocol 4; from protocol 5 on a
// pickle.PickleBuffer of the vector's own memory, which the pickler writes into
// the stream straight from the vector or, given a buffer_callback, hands over
// out of band without a copy. The PickleBuffer is a buffer export, so the vector
// cannot be resized while the pickler or its callback holds it.
template <typename Vector>
py::object pickle_state(Fixed<Vector> self, long protocol) {
    using T = typename Vector::value_type;
    const char format[] = {kLittleEndian ? '<' : '>', ElementTraits<T>::code, '\0'};
    py::object attributes = attributes_of(self.object());
    const auto items = self.open();
    py::object data;
    if (protocol >= 5) {
        data = py::reinterpret_steal<py::object>(PyPickleBuffer_FromObject(self.object()));
        if (!data) throw py::error_already_set();
    } else {
        data = py::bytes(reinterpret_cast<const char*>(items.data()), items.size() * sizeof(T));
    }
    if (attributes.is_none()) return py::make_tuple(py::str(format), std::move(data));
    return py::make_tuple(py::str(format), std::move(data), std::move(attributes));
}

// The vector and attributes of a pickled state; TypeError or ValueError for a
// state that this class did not write.
template <typename Vector>
std::pair<Vector, py::object> unpickle_state(PyObject* state, PyObject* self) {
    using T = typename Vector::value_type;
    const std::string what = "invalid pickled " + Bound<Vector>::name + " state: ";
    const std::string expected = std::string("\"<") + ElementTraits<T>::code + "\" or \">" +
                                 ElementTraits<T>::code + "\"";
    if (!PyTuple_CheckExact(state) || (PyTuple_GET_SIZE(state) != 2 && PyTuple_GET_SIZE(state) != 3)) {
        throw py::type_error(what + "expected a (format, bytes) tuple");
    }
    PyObject* format_object = PyTuple_GET_ITEM(state, 0);
    PyObject* data = PyTuple_GET_ITEM(state, 1);
    // The data: bytes, or the bytearray or out-of-band buffer that protocol 5
    // gives back (any C-contiguous buffer).
    if (!PyUnicode_CheckExact(format_object) || !PyObject_CheckBuffer(data)) {
        throw py::type_error(what + "expected a (format, bytes) tuple");
    }
    py::object attributes = py::none();
    if (PyTuple_GET_SIZE(state) == 3) {
        attributes = py::reinterpret_borrow<py::object>(PyTuple_GET_ITEM(state, 2));
        if (!PyDict_Check(attributes.ptr())) throw py::type_error(what + "attributes are not a dict");
        if (!py::hasattr(self, "__dict__")) {
            throw py::type_error(what + "attributes given for an instance without __dict__");
        }
    }
    Py_ssize_t format_size = 0;
    const char* format = PyUnicode_AsUTF8AndSize(format_object, &format_size);
    if (format == nullptr) {
        PyErr_Clear();  // not encodable (a lone surrogate): no format of ours
        throw py::value_error(what + "the format is not " + expected);
    }
    if (format_size != 2 || (format[0] != '<' && format[0] != '>') || format[1] != ElementTraits<T>::code) {
        throw py::value_error(what + "format \"" + std::string(format, static_cast<std::size_t>(format_size)) +
                              "\" is not " + expected);
    }
    HeldBuffer held;
    if (!held.get(data, PyBUF_C_CONTIGUOUS)) {
        PyErr_Clear();
        throw py::type_error(what + "the data is not a contiguous buffer");
    }
    const Py_buffer& view = held.view;
    if (view.len % static_cast<Py_ssize_t>(sizeof(T)) != 0) {
        throw py::value_error(what + std::to_string(view.len) + " bytes is not a whole number of " +
                              std::to_string(sizeof(T)) + "-byte items");
    }
    Vector result = copied_items<Vector>(view.buf, static_cast<std::size_t>(view.len) / sizeof(T));
    if ((format[0] == '<') != kLittleEndian) {
        for (T& item : result) item = byte_swapped(item);
    }
    return {std::move(result), std::move(attributes)};
}

template <typename Vector>
PyObject* reduced(Fixed<Vector> self, long protocol) {
    static const py::handle newobj = py::object(py::module_::import("copyreg").attr("__newobj__")).release();
    py::handle type(reinterpret_cast<PyObject*>(Py_TYPE(self.object())));
    return py::make_tuple(newobj, py::make_tuple(type), pickle_state(self, protocol)).release().ptr();
}

template <typename Vector>
PyObject* getstate(Fixed<Vector> self, const Call& call) {
    if (!call.is_empty()) throw NoMatchingOverload();
    return pickle_state(self, 4).release().ptr();
}

template <typename Vector>
PyObject* setstate(Fixed<Vector> self, const Call& call) {
    PyObject* state[1];
    if (!call.fits({nullptr}, state)) throw NoMatchingOverload();
    if (self.initialised()) throw_already_initialised(Bound<Vector>::name);
    auto [vector, attributes] = unpickle_state<Vector>(state[0], self.object());
    install(self.object(), std::move(vector));
    if (!attributes.is_none()) py::handle(self.object()).attr("__dict__").attr("update")(attributes);
    Py_RETURN_NONE;
}

template <typename Vector>
PyObject* reduce(Fixed<Vector> self, const Call& call) {
    if (!call.is_empty()) throw NoMatchingOverload();
    return reduced(self, 4);
}

// Holds one level of __reduce_ex__ calling an overridden __reduce__: the
// interpreter's recursion check, and a bound of the module's own on the depth,
// since each level also takes C stack (the interpreter's limit counts Python
// frames; 1,000 levels of this would overflow a 1 MiB thread stack).
class ReduceRecursion {
public:
    static constexpr int kLimit = 200;

    ReduceRecursion() {
        if (depth() >= kLimit) {
            PyErr_SetString(PyExc_RecursionError, "maximum recursion depth exceeded while reducing a vector");
            throw py::error_already_set();
        }
        if (Py_EnterRecursiveCall(" while reducing a vector") != 0) throw py::error_already_set();
        ++depth();
    }
    ~ReduceRecursion() {
        --depth();
        Py_LeaveRecursiveCall();
    }
    ReduceRecursion(const ReduceRecursion&) = delete;
    ReduceRecursion& operator=(const ReduceRecursion&) = delete;

private:
    static int& depth() {
        static thread_local int levels = 0;
        return levels;
    }
};

template <typename Vector>
PyObject* reduce_ex(Fixed<Vector> self, const Call& call) {
    PyObject* protocol_object[1];
    if (!call.fits({"protocol"}, protocol_object)) throw NoMatchingOverload();
    int protocol = 0;
    if (!converted(protocol_object[0], &protocol)) throw NoMatchingOverload();
    auto reduce_of_type = py::reinterpret_steal<py::object>(
        PyObject_GetAttrString(reinterpret_cast<PyObject*>(Py_TYPE(self.object())), "__reduce__"));
    if (!reduce_of_type) throw py::error_already_set();
    if (reduce_of_type.ptr() != OwnReduce<Vector>::descriptor) {
        // A subclass's own __reduce__: Python code that may call __reduce_ex__
        // again, through this C function each time.
        ReduceRecursion level;
        return PyObject_CallMethod(self.object(), "__reduce__", nullptr);
    }
    return reduced(self, protocol);
}

}  // namespace tamrix::binding
