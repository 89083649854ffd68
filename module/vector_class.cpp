#include "vector_class.h"

#include <unordered_map>

namespace tamrix::binding {
namespace {

std::unordered_map<const void*, Py_ssize_t>& exports() {
    static auto* counts = new std::unordered_map<const void*, Py_ssize_t>();
    return *counts;
}

}  // namespace

std::string not_initialised_message(PyObject* object) {
    return std::string(Py_TYPE(object)->tp_name) +
           " object is not initialised: its __init__ was not called";
}

void add_export(const void* vector) { ++exports()[vector]; }

void remove_export(const void* vector) {
    auto found = exports().find(vector);
    if (found != exports().end() && --found->second == 0) exports().erase(found);
}

bool has_exports(const void* vector) {
    return !exports().empty() && exports().find(vector) != exports().end();
}

void throw_exported(const char* class_name) {
    throw pybind11::buffer_error(
        std::string("cannot resize ") + class_name +
        " while a buffer of it is exported (a memoryview or numpy array views its memory); "
        "release the view first, or copy it with numpy.array(vector)");
}

void unpack(const pybind11::slice& slice, Py_ssize_t* start, Py_ssize_t* stop, Py_ssize_t* step) {
    if (PySlice_Unpack(slice.ptr(), start, stop, step) < 0) throw pybind11::error_already_set();
}

std::size_t checked_index(std::ptrdiff_t index, std::size_t size) {
    const auto length = static_cast<std::ptrdiff_t>(size);
    if (index < 0) index += length;
    if (index < 0 || index >= length) throw pybind11::index_error();
    return static_cast<std::size_t>(index);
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
