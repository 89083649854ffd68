// The gate's messages, and the helpers of the members that need no template.
#include "vector_gate.h"

#include "vector_items.h"
#include "vector_members.h"
#include "vector_pickle.h"

namespace tamrix::binding {

void set_not_initialised(const std::string& class_name) {
    PyErr_SetString(PyExc_TypeError,
                    (class_name + " object is not initialised: its __init__ was not called").c_str());
}

void set_exported(const std::string& class_name) {
    PyErr_SetString(PyExc_BufferError,
                    ("cannot resize " + class_name +
                     " while a buffer of it is exported (a memoryview or numpy array views its memory); "
                     "release the view first, or copy it with numpy.array(vector)")
                        .c_str());
}

void throw_already_initialised(const std::string& class_name) {
    throw pybind11::type_error(class_name +
                               " object is already initialised: __init__ and __setstate__ only fill "
                               "a new instance");
}

void set_index_error(const std::string& class_name, const char* what) {
    PyErr_SetString(PyExc_IndexError, (class_name + " " + what).c_str());
}

void throw_index_error(const std::string& class_name, const char* what) {
    throw pybind11::index_error(class_name + " " + what);
}

bool index_value(PyObject* index, Py_ssize_t* value) {
    *value = PyNumber_AsSsize_t(index, nullptr);
    return !(*value == -1 && PyErr_Occurred());
}

Py_ssize_t checked_index_value(PyObject* index) {
    Py_ssize_t value = 0;
    if (!index_value(index, &value)) throw pybind11::error_already_set();
    return value;
}

bool normalize_index(Py_ssize_t* index, std::size_t size) {
    const auto length = static_cast<Py_ssize_t>(size);
    if (*index < 0) *index += length;
    return *index >= 0 && *index < length;
}

UnpackedSlice unpack(PyObject* slice) {
    UnpackedSlice bounds{};
    if (PySlice_Unpack(slice, &bounds.start, &bounds.stop, &bounds.step) < 0) {
        throw pybind11::error_already_set();
    }
    return bounds;
}

SliceRange resolve(UnpackedSlice slice, std::size_t size) {
    const Py_ssize_t length =
        PySlice_AdjustIndices(static_cast<Py_ssize_t>(size), &slice.start, &slice.stop, slice.step);
    return {slice.start, slice.step, length};
}

pybind11::object attributes_of(PyObject* self) {
    pybind11::object attributes = pybind11::getattr(self, "__dict__", pybind11::none());
    if (!PyDict_Check(attributes.ptr()) || PyDict_GET_SIZE(attributes.ptr()) == 0) return pybind11::none();
    return attributes;
}

int refuse_class_assignment(PyObject* self, PyObject* name, PyObject* value) {
    if (PyUnicode_Check(name) && PyUnicode_CompareWithASCIIString(name, "__class__") == 0) {
        PyErr_Format(PyExc_TypeError, "__class__ of a %s object cannot be changed",
                     Py_TYPE(self)->tp_name);
        return -1;
    }
    return PyObject_GenericSetAttr(self, name, value);
}

}  // namespace tamrix::binding
