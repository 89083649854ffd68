// The Arrow PyCapsule interface out: __arrow_c_schema__, __arrow_c_array__ and
// __arrow_c_stream__ give the items to pyarrow, polars or DuckDB without a copy
// (arrow_export.h).
#pragma once

#include <utility>

#include "arrow_export.h"
#include "member_table.h"
#include "vector_gate.h"

namespace tamrix::binding {

template <typename T>
std::pair<void*, std::int64_t> begin_arrow_export(PyObject* self) {
    const std::pair<T*, Py_ssize_t*> exported = Gate<T>::begin_export(self);
    return {exported.first, static_cast<std::int64_t>(*exported.second)};
}

template <typename T>
PyObject* arrow_c_schema(PyObject* self, const Arguments&) {
    Gate<T>::size(self);  // (an instance whose __init__ never ran has no items to describe)
    return arrow::schema_capsule(ElementTraits<T>::arrow_format);
}

template <typename T>
PyObject* arrow_c_array(PyObject* self, const Arguments& args) {
    arrow::check_requested_schema(args[0], ElementTraits<T>::arrow_format, Class<T>::name);
    Ref schema = Ref::checked(arrow::schema_capsule(ElementTraits<T>::arrow_format));
    Ref array = Ref::checked(arrow::array_capsule(self, &begin_arrow_export<T>, &Gate<T>::end_export));
    return PyTuple_Pack(2, schema.get(), array.get());
}

template <typename T>
PyObject* arrow_c_stream(PyObject* self, const Arguments& args) {
    Gate<T>::size(self);
    arrow::check_requested_schema(args[0], ElementTraits<T>::arrow_format, Class<T>::name);
    return arrow::stream_capsule(self, ElementTraits<T>::arrow_format, &begin_arrow_export<T>, &Gate<T>::end_export);
}

}  // namespace tamrix::binding
