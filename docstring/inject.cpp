#include "inject.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace tamrix::docstring {
namespace {

// True for a built-in function whose method record pybind11 created: its self
// is pybind11's own function record (a capsule under pybind11 2, an object of a
// record type under pybind11 3), compared by identity. pybind11 allocates such a
// docstring with strdup and frees it with free; any other built-in's docstring
// may be static memory.
bool is_pybind11_function(PyObject* object) {
    if (Py_TYPE(object) != &PyCFunction_Type) return false;
    PyObject* self = PyCFunction_GET_SELF(object);
    if (self == nullptr) return false;
#if PYBIND11_VERSION_MAJOR >= 3
    return Py_TYPE(self) == pybind11::detail::get_function_record_PyTypeObject();
#else
    return PyCapsule_CheckExact(self) &&
           PyCapsule_GetName(self) == pybind11::detail::get_function_record_capsule_name();
#endif
}

void report_missing(const std::string& function_name) {
    const std::string line = function_name + " docstring failed to inject.\n";
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
}

// The method record of `module.function_name` if pybind11 made it and it has a
// docstring; null otherwise (a missing name reported, its error cleared).
PyMethodDef* pybind11_method(pybind11::module_& module, const std::string& function_name) {
    PyObject* function = PyObject_GetAttrString(module.ptr(), function_name.c_str());
    if (function == nullptr) {
        report_missing(function_name);
        PyErr_Clear();
        return nullptr;
    }
    // The module holds the function as long as the record is used.
    const auto held = pybind11::reinterpret_steal<pybind11::object>(function);
    if (!is_pybind11_function(function)) return nullptr;
    PyMethodDef* method = reinterpret_cast<PyCFunctionObject*>(function)->m_ml;
    return method->ml_doc != nullptr ? method : nullptr;
}

// Installs `doc`, preceded by the text signature of `parsed` when it names the
// function itself (CPython looks for the record's own name there).
void install(PyMethodDef* method, const FunctionDoc& parsed, const std::string& doc) {
    const std::string signature = parsed.name == method->ml_name ? text_signature(parsed) : std::string();
    // Copy first: if the heap cannot supply the copy, the old docstring stays.
    char* copy = strdup((signature + doc).c_str());
    if (copy == nullptr) return;
    std::free(const_cast<char*>(method->ml_doc));
    method->ml_doc = copy;
}

}  // namespace

void inject_docstring(pybind11::module_& module, const std::string& function_name,
                      const ArgDocMap& descriptions) {
    PyMethodDef* method = pybind11_method(module, function_name);
    if (method == nullptr) return;
    FunctionDoc doc = parse_function_doc(method->ml_doc);
    for (ArgDoc& arg : doc.args) {
        const auto found = descriptions.find(arg.name);
        if (found != descriptions.end()) arg.description = found->second;
    }
    install(method, doc, render_docstring(doc));
}

void add_text_signature(pybind11::module_& module, const std::string& function_name) {
    PyMethodDef* method = pybind11_method(module, function_name);
    if (method == nullptr) return;
    const std::string doc = method->ml_doc;
    install(method, parse_function_doc(doc), doc);
}

}  // namespace tamrix::docstring
