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
void inject_docstring(pybind11::module_& module, const std::string& function_name,
                      const ArgDocMap& descriptions);

}  // namespace tamrix::docstring
