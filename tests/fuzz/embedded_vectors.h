// The vector classes in an embedded interpreter, for the fuzz targets of the
// module's importers: made once, by libFuzzer's initialiser (which this library
// defines) or by the first input where the corpus replay runs without it,
// without importing the module.
#pragma once

#include <Python.h>

#include <cstddef>
#include <cstdint>

#include "fuzz_check.h"

namespace fuzz {

// Python code of the target's own, run once in the scope that scope_item reads
// ("" for none). Each target defines it.
extern const char* const kSetup;

// The class that `byte` picks: VectorDouble, VectorInt or VectorULongInt.
PyObject* vector_class(std::uint8_t byte);

// The item size of that class, in bytes.
std::size_t item_size(std::uint8_t byte);

// A name that kSetup defined.
PyObject* scope_item(const char* name);

// Whether the exception set is one of the module's refusals of bad input; it is
// cleared.
bool refused_cleanly();

}  // namespace fuzz
