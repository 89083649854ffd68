// The Python module tamrix_pybind: Tamrix's functions and vector types, with
// sectioned docstrings installed at import.
#include <pybind11/pybind11.h>

#include <atomic>

#include "docstring/inject.h"
#include "function_arguments.h"
#include "function_messages.h"
#include "kernel.h"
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

// The module's functions are called through pybind11's dispatcher, which also
// writes the "incompatible function arguments" message from the arguments'
// reprs (Python code, which may call the function again). Each call runs under
// the module's recursion bound, as every other path of the module that runs
// Python code does: the dispatcher is wrapped in each function's method record,
// and takes the module's bound alone (BoundedCall), so that a call costs what
// it did.
using FastDispatcher = PyObject* (*)(PyObject*, PyObject* const*, Py_ssize_t, PyObject*);
using TupleDispatcher = PyObject* (*)(PyObject*, PyObject*, PyObject*);
// (Written by every interpreter's import, always with the same function of this
// library, perhaps by two interpreters at once: so atomic.)
std::atomic<FastDispatcher> pybind11_fast_dispatcher{nullptr};
std::atomic<TupleDispatcher> pybind11_tuple_dispatcher{nullptr};

// A call that fails has its "incompatible function arguments" message written
// anew, function_messages.h, unless Python code that another operation of the
// module runs made it: those reprs could call the function again, and each level
// would run them twice, pybind11's and these. (Out of line, away from the calls
// that succeed.)
[[gnu::noinline, gnu::cold]] void explain_fast_call(PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    const std::size_t given = static_cast<std::size_t>(PyVectorcall_NARGS(nargs));
    tamrix::binding::CallArguments arguments{{args, args + given}, {}};
    const Py_ssize_t keywords = kwnames == nullptr ? 0 : PyTuple_GET_SIZE(kwnames);
    for (Py_ssize_t k = 0; k < keywords; ++k) {
        arguments.keywords.emplace_back(PyTuple_GET_ITEM(kwnames, k), args[given + static_cast<std::size_t>(k)]);
    }
    tamrix::binding::explain_incompatible_arguments(arguments);
}

PyObject* bounded_fast_call(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    const tamrix::binding::BoundedCall level;
    if (!level.entered()) return nullptr;
    PyObject* result = pybind11_fast_dispatcher.load(std::memory_order_relaxed)(self, args, nargs, kwnames);
    if (result == nullptr && level.outermost()) explain_fast_call(args, nargs, kwnames);
    return result;
}

PyObject* bounded_tuple_call(PyObject* self, PyObject* args, PyObject* kwargs) {
    const tamrix::binding::BoundedCall level;
    if (!level.entered()) return nullptr;
    PyObject* result = pybind11_tuple_dispatcher.load(std::memory_order_relaxed)(self, args, kwargs);
    if (result == nullptr && level.outermost()) {
        tamrix::binding::CallArguments arguments;
        for (Py_ssize_t i = 0; args != nullptr && i < PyTuple_GET_SIZE(args); ++i) {
            arguments.positional.push_back(PyTuple_GET_ITEM(args, i));
        }
        // (a copy of the keywords: the reprs are Python code, and the caller's
        // dict could be changed by them while its items are read)
        PyObject *type, *error, *traceback;
        PyErr_Fetch(&type, &error, &traceback);
        PyObject* keywords = kwargs != nullptr ? PyDict_Copy(kwargs) : nullptr;
        PyErr_Restore(type, error, traceback);
        if (kwargs != nullptr && keywords == nullptr) return nullptr;  // (a copy that failed: the message stays)
        PyObject *key, *value;
        Py_ssize_t position = 0;
        while (keywords != nullptr && PyDict_Next(keywords, &position, &key, &value)) {
            arguments.keywords.emplace_back(key, value);
        }
        tamrix::binding::explain_incompatible_arguments(arguments);
        Py_XDECREF(keywords);
    }
    return result;
}

// Puts the module function `name` under the recursion bound (pybind11 2.13
// calls its dispatcher with a tuple, 3.x with CPython's fast convention).
void bound_recursion(py::module_& m, const char* name) {
    py::object function = m.attr(name);
    if (!PyCFunction_Check(function.ptr())) throw py::type_error(std::string(name) + " is not a built-in function");
    PyMethodDef* record = reinterpret_cast<PyCFunctionObject*>(function.ptr())->m_ml;
    const auto bounded_fast = reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(&bounded_fast_call));
    const auto bounded_tuple = reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(&bounded_tuple_call));
    if (record->ml_meth == bounded_fast || record->ml_meth == bounded_tuple) return;
    if (record->ml_flags & METH_FASTCALL) {
        pybind11_fast_dispatcher.store(reinterpret_cast<FastDispatcher>(reinterpret_cast<void (*)()>(record->ml_meth)),
                                       std::memory_order_relaxed);
        record->ml_meth = bounded_fast;
    } else {
        pybind11_tuple_dispatcher.store(reinterpret_cast<TupleDispatcher>(reinterpret_cast<void (*)()>(record->ml_meth)),
                                        std::memory_order_relaxed);
        record->ml_meth = bounded_tuple;
    }
}

#if PYBIND11_VERSION_MAJOR < 3 || PY_VERSION_HEX < 0x030C0000
#if PYBIND11_VERSION_MAJOR < 3
constexpr const char* kSubInterpreterRefused =
    "tamrix_pybind cannot be imported in a sub-interpreter: it was built with pybind11 2, which makes a module "
    "once per process; build it with pybind11 3 (and run Python 3.12 or later)";
#else
constexpr const char* kSubInterpreterRefused =
    "tamrix_pybind cannot be imported in a sub-interpreter before Python 3.12, where pybind11 keeps its state "
    "per interpreter";
#endif

bool in_main_interpreter() { return tamrix::binding::running_interpreter() == PyInterpreterState_Main(); }
#endif

// The module's body: its classes and functions, with their docstrings.
void define_module(py::module_& m) {
    m.doc() = "Python binding of Tamrix";

    // The vector classes are the module's own types; pybind11 binds the functions.
    try {
        tamrix::binding::add_vector_classes(m.ptr());
    } catch (const tamrix::binding::PythonError&) {
        throw py::error_already_set();
    }

    m.def("hello", &tamrix::hello, py::arg("name"), "Says hello to name");
    inject_docstring(m, "hello", ArgDocMap{{"name", "The name to say hello with"}});

    m.def("multiply_by_scalar_double", with_plain_scalar(&tamrix::detail::multiply_double_to), py::arg("vec"),
          py::arg("scalar"), "Multiplies a double vector");
    m.def("multiply_by_scalar_int", with_plain_scalar(&tamrix::detail::multiply_int_to), py::arg("vec"),
          py::arg("scalar"), "Multiplies an int vector");
    m.def("multiply_by_scalar_size_t", with_plain_scalar(&tamrix::detail::multiply_size_t_to), py::arg("vec"),
          py::arg("scalar"), "Multiplies a size_t vector");
    document_multiply(m, "multiply_by_scalar_double", "A list of double numbers ");
    document_multiply(m, "multiply_by_scalar_int", "A list of int numbers ");
    document_multiply(m, "multiply_by_scalar_size_t", "A list of size_t numbers ");

    // Keeps the docstring pybind11 generates (with a text signature before it).
    m.def("get_tamrix_version", &tamrix::get_tamrix_version, "Get Tamrix Version");
    tamrix::docstring::add_text_signature(m, "get_tamrix_version");

    for (const char* name : {"hello", "multiply_by_scalar_double", "multiply_by_scalar_int",
                             "multiply_by_scalar_size_t", "get_tamrix_version"}) {
        bound_recursion(m, name);
    }

    m.attr("__version__") = TAMRIX_VERSION;
}

}  // namespace

// pybind11 generates the init entry under another name; the module's own entry,
// below, calls it where the module can live.
#define PyInit_tamrix_pybind tamrix_pybind_init

#if PYBIND11_VERSION_MAJOR >= 3

// Initialised in phases: this body runs for each interpreter that imports the
// module, which makes its own classes there (interpreter_state.h), and
// pybind11 3 keeps its own state per interpreter (from Python 3.12 on), so that
// an interpreter may have its own GIL. The module runs without the GIL on
// free-threaded builds: every access to a vector's items is inside its critical
// section or under a pin (vector_gate.h).
PYBIND11_MODULE(tamrix_pybind, m, py::mod_gil_not_used(), py::multiple_interpreters::per_interpreter_gil()) {
    define_module(m);
}

#else

// pybind11 2 initialises a module in one phase, once per process: the module
// lives in the main interpreter only.
PYBIND11_MODULE(tamrix_pybind, m, py::mod_gil_not_used()) {
    // Python 3.13 keeps the module's definition after the first import and runs
    // this body in a sub-interpreter without calling the init entry again.
    if (!in_main_interpreter()) throw py::import_error(kSubInterpreterRefused);
    define_module(m);
}

#endif

#undef PyInit_tamrix_pybind

// Where pybind11 cannot keep its state per interpreter (pybind11 2, and Python
// before 3.12), the import in a sub-interpreter (one that shares the GIL
// included) is refused here, before pybind11 runs: its setup would wait for the
// GIL that the sub-interpreter holds.
//
// pybind11 2 fills its module definition anew on every call: a second call (the
// file imported again under another name) would overwrite what the interpreter
// keeps of the first import and crash it at exit. So that one is refused too;
// pybind11 3 makes a module object per import from one definition.
extern "C" PYBIND11_EXPORT PyObject* PyInit_tamrix_pybind() {
#if PYBIND11_VERSION_MAJOR < 3 || PY_VERSION_HEX < 0x030C0000
    if (!in_main_interpreter()) {
        PyErr_SetString(PyExc_ImportError, kSubInterpreterRefused);
        return nullptr;
    }
#endif
#if PYBIND11_VERSION_MAJOR < 3
    static bool initialised = false;
    if (initialised) {
        PyErr_SetString(PyExc_ImportError,
                        "tamrix_pybind is already imported in this process; import it by that name, not again "
                        "under another");
        return nullptr;
    }
    initialised = true;
#endif
    return tamrix_pybind_init();
}
