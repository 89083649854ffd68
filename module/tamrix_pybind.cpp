// The Python module tamrix_pybind: Tamrix's functions and vector types, with
// sectioned docstrings installed at import.
#include <pybind11/pybind11.h>

#include "docstring/inject.h"
#include "function_arguments.h"
#include "tamrix.h"
#include "vector_class.h"

namespace py = pybind11;
using tamrix::docstring::ArgDocMap;
using tamrix::docstring::inject_docstring;
using tamrix::binding::with_plain_scalar;

namespace {

// The description of `scalar`, shared by the three multiply functions.
std::pair<std::string, std::string> scalar_description() {
    return {"scalar", "A scalar number to multiply the list by."};
}

void document_multiply(py::module_& m, const std::string& name, const std::string& vec_text) {
    inject_docstring(m, name, ArgDocMap{{"vec", vec_text}, scalar_description()});
}

constexpr const char* kSubInterpreterRefused =
    "tamrix_pybind cannot be imported in a sub-interpreter: its classes belong to the main interpreter";

bool in_main_interpreter() {
#if PY_VERSION_HEX >= 0x03090000
    return PyInterpreterState_Get() == PyInterpreterState_Main();
#else
    return _PyInterpreterState_Get() == PyInterpreterState_Main();
#endif
}

}  // namespace

// pybind11 generates the init entry under another name; the module's own entry,
// below, calls it only in the main interpreter.
#define PyInit_tamrix_pybind tamrix_pybind_init_in_main_interpreter

PYBIND11_MODULE(tamrix_pybind, m) {
    // Python 3.13 keeps the module's definition after the first import and runs
    // this body in a sub-interpreter without calling the init entry again.
    if (!in_main_interpreter()) throw py::import_error(kSubInterpreterRefused);

    m.doc() = "Python binding of Tamrix";

    // The vector classes are the module's own types; pybind11 binds the functions.
    try {
        tamrix::binding::add_vector_classes(m.ptr());
    } catch (const tamrix::binding::PythonError&) {
        throw py::error_already_set();
    }

    m.def("hello", &tamrix::hello, py::arg("name"), "Says hello to name");
    inject_docstring(m, "hello", ArgDocMap{{"name", "The name to say hello with"}});

    m.def("multiply_by_scalar_double", with_plain_scalar(&tamrix::multiply_by_scalar_double), py::arg("vec"),
          py::arg("scalar"), "Multiplies a double vector");
    m.def("multiply_by_scalar_int", with_plain_scalar(&tamrix::multiply_by_scalar_int), py::arg("vec"),
          py::arg("scalar"), "Multiplies an int vector");
    m.def("multiply_by_scalar_size_t", with_plain_scalar(&tamrix::multiply_by_scalar_size_t), py::arg("vec"),
          py::arg("scalar"), "Multiplies a size_t vector");
    document_multiply(m, "multiply_by_scalar_double", "A list of double numbers ");
    document_multiply(m, "multiply_by_scalar_int", "A list of int numbers ");
    document_multiply(m, "multiply_by_scalar_size_t", "A list of size_t numbers ");

    // Keeps the docstring pybind11 generates (with a text signature before it).
    m.def("get_tamrix_version", &tamrix::get_tamrix_version, "Get Tamrix Version");
    tamrix::docstring::add_text_signature(m, "get_tamrix_version");

    m.attr("__version__") = TAMRIX_VERSION;
}

#undef PyInit_tamrix_pybind

// The classes are made once per process, so the module lives in the main
// interpreter only: in a sub-interpreter (one that shares the GIL included) the
// import is refused here, before pybind11 runs (on Python 3.11 pybind11's own
// setup would wait for the GIL that the sub-interpreter holds), and again at the
// top of the module body.
extern "C" PYBIND11_EXPORT PyObject* PyInit_tamrix_pybind() {
    if (!in_main_interpreter()) {
        PyErr_SetString(PyExc_ImportError, kSubInterpreterRefused);
        return nullptr;
    }
    return tamrix_pybind_init_in_main_interpreter();
}
