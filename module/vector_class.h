// The Python face of the vector types: one template serves every element type
// in element_types.h. Where each part lives:
//
//   vector_gate.h          the one way to the vector inside an instance, and the
//                          types that say whether a member may resize it
//   member_table.h         how members become method descriptors of the class
//   vector_members.h       the table: every member and every slot of a class
//   vector_construction.h  __init__, the class call, conversions
//   vector_list.h          membership, repr, append/insert/pop/extend/clear,
//                          length, truth, iteration, equality
//   vector_items.h         items and slices
//   vector_buffer.h        the buffer protocol, counted exports
//   vector_pickle.h        pickling
//   vector_iterator.h      the iterator classes
//
// No sequence of Python calls may make an instance read or write memory it does
// not own. The rules that keep it so:
//   - Every member and slot reaches the vector through the gate after the Python
//     code that its arguments run: an instance whose __init__ never ran is
//     refused with TypeError, and only a member declared to change the size can
//     resize, refused with BufferError while a buffer of the vector is exported.
//   - A constructor converts first and installs its value only into an instance
//     that is still empty; __init__ or __setstate__ on an initialised instance is
//     a TypeError.
//   - Iterators hold the instance and an index and re-check the length each step.
//   - Slice bounds are read after the slice's __index__ calls, against the length
//     at that moment; a vector assigned or extended from itself reads a copy.
//   - __class__ cannot be reassigned, so an instance always holds its own type.
#pragma once

#include <stdexcept>
#include <string>

#include <pybind11/pybind11.h>

#include "member_table.h"
#include "vector_gate.h"
#include "vector_members.h"

namespace tamrix::binding {

// Before the type is readied: the buffer slots (so that every way in, memoryview,
// numpy and __buffer__ on Python 3.12+, goes through them), the __class__ guard
// and the instance size. __class__ is guarded twice: the setattr slot refuses
// `v.__class__ = ...`, and each class's instances have a size no other class has
// (extra_instance_size), so that CPython itself refuses the assignments that
// bypass the slot (object.__setattr__ on Python 3.13+, between __slots__
// subclasses).
template <typename Vector>
void setup_vector_type(PyHeapTypeObject* heap_type) {
    using T = typename Vector::value_type;
    heap_type->as_buffer.bf_getbuffer = &get_buffer<Vector>;
    heap_type->as_buffer.bf_releasebuffer = &release_buffer;
    heap_type->ht_type.tp_as_buffer = &heap_type->as_buffer;
    heap_type->ht_type.tp_setattro = &refuse_class_assignment;
    heap_type->ht_type.tp_basicsize += extra_instance_size(ElementTraits<T>::layout_tag);
}

// Places the members in the class and then sets its slots. The slots come last:
// placing anything in the class's dictionary (pybind11's def, a setattr) makes
// CPython derive the slot of that name again from the dictionary, as a generic
// slot that looks the dunder up and calls it, which is correct but several times
// slower. check_vector_class() tells at import if anything came after.
template <typename Vector>
void assemble_vector_class(PyTypeObject* type) {
    using T = typename Vector::value_type;
    install_members<Vector>(type, vector_members<Vector>(), ElementTraits<T>::python_name);
    if (PyObject_SetAttrString(reinterpret_cast<PyObject*>(type), "__hash__", Py_None) < 0) {
        throw py::error_already_set();
    }
    OwnReduce<Vector>::descriptor = PyDict_GetItemString(type->tp_dict, "__reduce__");
    Py_XINCREF(OwnReduce<Vector>::descriptor);
    for_each_slot<Vector>(type, [](const char*, auto& slot, auto function) { slot = function; });
    PyType_Modified(type);
}

// Throws (failing the import) if a slot of the class is no longer its own.
template <typename Vector>
void check_vector_class() {
    std::string changed;
    for_each_slot<Vector>(Bound<Vector>::type, [&changed](const char* operation, auto& slot, auto function) {
        if (slot != function) changed += std::string(changed.empty() ? "" : ", ") + operation;
    });
    if (!changed.empty()) {
        throw std::runtime_error(Bound<Vector>::name + ": the slots for " + changed +
                                 " were redefined after the class was assembled; add members to its table "
                                 "in vector_members.h instead");
    }
}

// The class's docstring: what it holds and how it shares, pickles and prints.
template <typename Vector>
std::string class_doc(const std::string& name) {
    using T = typename Vector::value_type;
    using Traits = ElementTraits<T>;
    std::string doc = "A list-like vector of " + std::string(Traits::description) + " items (Python " +
                      Traits::python_name + "), stored contiguously.\n\n" +
                      "Its memory is shared through the buffer protocol (format \"" + Traits::code +
                      "\", item size " + std::to_string(sizeof(T)) +
                      "):\nmemoryview(v) and numpy.asarray(v) view it without a copy, and while such a\n"
                      "view is alive the size of the vector is fixed (resizing raises BufferError).\n"
                      "It pickles on every protocol, without a copy out of band with protocol 5.\n";
    if (std::is_floating_point_v<T>) {
        doc += "repr() prints the items with 6 significant digits; list(v) gives their exact\nvalues.\n";
    }
    const std::string others = std::is_floating_point_v<T>
                                   ? "other integer and floating types are converted value by\nvalue), "
                                   : "other integer types are converted value by value, a value\nthat does "
                                     "not fit is refused, and so are floats),\n";
    return doc + "\nBuilt empty, from a one-dimensional buffer of numbers (numpy dtype " + Traits::numpy_dtype +
           " is\ncopied as it is; " + others + "as a copy of another " + name + ", or from any iterable of numbers.";
}

// Binds `Vector` as the class `name` of `m`. pybind11 registers the type and
// owns the holder; the class's members and slots come from its table.
template <typename Vector>
void bind_vector_class(py::module_& m, const char* name) {
    static_assert(is_bound_element<typename Vector::value_type>,
                  "list the element type in element_types.h");
    static const std::string doc = class_doc<Vector>(name);
    py::class_<Vector> cls(m, name, doc.c_str(), py::module_local(),
                           py::custom_type_setup(&setup_vector_type<Vector>));
    Bound<Vector>::type = reinterpret_cast<PyTypeObject*>(cls.ptr());
    Bound<Vector>::info = py::detail::get_type_info(Bound<Vector>::type);
    Bound<Vector>::name = name;
    Bound<Vector>::qualified = py::str(m.attr("__name__")).cast<std::string>() + "." + name;
    assemble_vector_class<Vector>(Bound<Vector>::type);
    // A list-like container: isinstance(v, collections.abc.MutableSequence).
    py::module_::import("collections.abc").attr("MutableSequence").attr("register")(cls);
}

}  // namespace tamrix::binding
