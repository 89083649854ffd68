// A plain pybind11 module with tamrix_pybind's three vector classes and five
// functions, bound the way pybind11 offers out of the box and with no docstring
// rewriting: the floor that tamrix_pybind's import time is measured against.
#include <pybind11/pybind11.h>
#include <pybind11/stl_bind.h>

#include "tamrix.h"

namespace py = pybind11;

PYBIND11_MODULE(tamrix_plain, m) {
    m.doc() = "Python binding of Tamrix";
    py::bind_vector<std::vector<double>>(m, "VectorDouble", py::buffer_protocol());
    py::bind_vector<std::vector<int>>(m, "VectorInt", py::buffer_protocol());
    py::bind_vector<std::vector<std::size_t>>(m, "VectorULongInt", py::buffer_protocol());
    m.def("hello", &tamrix::hello, py::arg("name"), "Says hello to name");
    m.def("multiply_by_scalar_double", &tamrix::multiply_by_scalar_double, py::arg("vec"),
          py::arg("scalar"), "Multiplies a double vector");
    m.def("multiply_by_scalar_int", &tamrix::multiply_by_scalar_int, py::arg("vec"),
          py::arg("scalar"), "Multiplies an int vector");
    m.def("multiply_by_scalar_size_t", &tamrix::multiply_by_scalar_size_t, py::arg("vec"),
          py::arg("scalar"), "Multiplies a size_t vector");
    m.def("get_tamrix_version", &tamrix::get_tamrix_version, "Get Tamrix Version");
}
