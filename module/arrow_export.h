// A vector's items handed to Arrow consumers (pyarrow, polars, DuckDB) without a
// copy: the ArrowArray's data buffer is the vector's own storage, held as one
// buffer export, as a memoryview holds it. The vector refuses to resize until
// the consumer releases the array, which it may do on any thread, attached to
// the interpreter or not, at any later time.
#pragma once

#include <Python.h>

#include <cstdint>
#include <string>
#include <utility>

#include "arrow_c.h"

namespace tamrix::binding::arrow {

// Begins a buffer export of a vector (Gate<T>::begin_export): its items and
// their number. Throws PythonError if it is refused.
using BeginExport = std::pair<void*, std::int64_t> (*)(PyObject* vector);
// Ends one export of a vector (Gate<T>::end_export).
using EndExport = void (*)(PyObject* vector);

// Refuses (TypeError) a schema that a consumer requests for the items of
// `class_name`, of `format`, unless it is that format: the items go without a
// copy or not at all. Null or None requests nothing.
void check_requested_schema(PyObject* requested, const char* format, const char* class_name);

// A new capsule "arrow_schema": items of `format` (static: "g", "i", "L"),
// named "" and not nullable.
PyObject* schema_capsule(const char* format);

// A new capsule "arrow_array" holding the items of `vector` by one export,
// which it begins and its release ends (the array holds a reference to the
// vector until then).
PyObject* array_capsule(PyObject* vector, BeginExport begin, EndExport end);

// A new capsule "arrow_array_stream" of one array (an export begun when the
// consumer asks for it), holding a reference to `vector` until released.
PyObject* stream_capsule(PyObject* vector, const char* format, BeginExport begin, EndExport end);

}  // namespace tamrix::binding::arrow
