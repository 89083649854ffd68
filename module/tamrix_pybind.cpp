// The Python module tamrix_pybind: Tamrix's functions and vector types, with
// sectioned docstrings installed at import.
#include <pybind11/pybind11.h>
#include <pybind11/stl_bind.h>

#include "docstring/inject.h"
#include "tamrix.h"

namespace py = pybind11;
using tamrix::docstring::ArgDocMap;
using tamrix::docstring::inject_docstring;

namespace {

// Binds `Vector` as a list-like class with the buffer protocol. pybind11's
// extend-from-iterable undoes its appends only when an item fails to convert;
// when the iterator itself raises, the items taken so far would stay. Here
// extend collects the items first, so a failing extend changes nothing.
template <typename Vector>
void bind_vector_class(py::module_& m, const char* name) {
    auto cls = py::bind_vector<Vector>(m, name, py::buffer_protocol());
    py::delattr(cls, "extend");
    constexpr const char* doc = "Extend the list by appending all the items in the given list";
    cls.def(
        "extend", [](Vector& v, const Vector& src) { v.insert(v.end(), src.begin(), src.end()); },
        py::arg("L"), doc);
    cls.def(
        "extend",
        [](Vector& v, const py::iterable& items) {
            Vector converted;
            for (py::handle item : items) {
                converted.push_back(item.cast<typename Vector::value_type>());
            }
            v.insert(v.end(), converted.begin(), converted.end());
        },
        py::arg("L"), doc);
}

// The description of `scalar`, shared by the three multiply functions.
std::pair<std::string, std::string> scalar_description() {
    return {"scalar", "A scalar number to multiply the list by."};
}

void document_multiply(py::module_& m, const std::string& name, const std::string& vec_text) {
    inject_docstring(m, name, ArgDocMap{{"vec", vec_text}, scalar_description()});
}

}  // namespace

PYBIND11_MODULE(tamrix_pybind, m) {
    m.doc() = "Python binding of Tamrix";

    bind_vector_class<std::vector<double>>(m, "VectorDouble");
    bind_vector_class<std::vector<int>>(m, "VectorInt");
    bind_vector_class<std::vector<std::size_t>>(m, "VectorULongInt");

    m.def("hello", &tamrix::hello, py::arg("name"), "Says hello to name");
    inject_docstring(m, "hello", ArgDocMap{{"name", "The name to say hello with"}});

    m.def("multiply_by_scalar_double", &tamrix::multiply_by_scalar_double, py::arg("vec"),
          py::arg("scalar"), "Multiplies a double vector");
    m.def("multiply_by_scalar_int", &tamrix::multiply_by_scalar_int, py::arg("vec"),
          py::arg("scalar"), "Multiplies an int vector");
    m.def("multiply_by_scalar_size_t", &tamrix::multiply_by_scalar_size_t, py::arg("vec"),
          py::arg("scalar"), "Multiplies a size_t vector");
    document_multiply(m, "multiply_by_scalar_double", "A list of double numbers ");
    document_multiply(m, "multiply_by_scalar_int", "A list of int numbers ");
    document_multiply(m, "multiply_by_scalar_size_t", "A list of size_t numbers ");

    // Keeps the docstring pybind11 generates.
    m.def("get_tamrix_version", &tamrix::get_tamrix_version, "Get Tamrix Version");
}
