// Installs a sectioned docstring on a function of a module under construction.
#pragma once

#include <string>

#include <pybind11/pybind11.h>

#include "docstring.h"

namespace tamrix::docstring {

// Parses the generated docstring of `module.function_name`, fills in the argument
// descriptions found in `descriptions` (keys that name no argument are ignored),
// renders it and installs the result in place of the old one.
//
// A missing name writes "<function_name> docstring failed to inject.\n" to the
// process's standard error and clears the Python error, so the import goes on.
// Anything that is not a function defined through pybind11 (a class, a Python
// function, another extension's built-in, a function without a docstring) is
// left unchanged: only a docstring that pybind11 allocated may be replaced.
//
// The method record keeps the function's text signature (text_signature)
// before the docstring, so that inspect.signature answers; CPython leaves it out
// of __doc__, which reads exactly the rendered docstring.
void inject_docstring(pybind11::module_& module, const std::string& function_name,
                      const ArgDocMap& descriptions);

// Puts the text signature before the docstring that pybind11 generated for
// `module.function_name`, which __doc__ keeps byte for byte. A missing name is
// reported as inject_docstring reports it; anything else is left unchanged.
void add_text_signature(pybind11::module_& module, const std::string& function_name);

}  // namespace tamrix::docstring
