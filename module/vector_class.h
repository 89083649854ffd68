// A vector class: a CPython heap type made whole from its table (vector_members.h)
// by PyType_FromSpec, as arraymodule.c makes array.array: the members as its
// methods, the operators as its slots, nothing set afterwards. The classes are
// immutable (Python 3.10 and later), subclassable (a subclass gets __dict__ and
// weak references), and their instances' __class__ cannot be changed.
//
// The files of module/, floor by floor, are mapped in CONTRIBUTING.md.
#pragma once

#include <string>
#include <type_traits>

#include "vector_members.h"

#include <structmember.h>  // (after Python.h)

namespace tamrix::binding {

// The class's docstring: what it holds and how it shares, pickles and prints.
template <typename T>
std::string class_doc(const std::string& name) {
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

// Makes the class of T for the running interpreter, held by `holder` (the
// module object of the interpreter's state) and holding it: a new reference;
// throws PythonError.
template <typename T>
PyTypeObject* make_vector_class(PyObject* holder) {
    // (a block of its own: the slot takes a mutable pointer, and CPython copies the text)
    static std::vector<char> doc = [] {
        const std::string text = class_doc<T>(Class<T>::name);
        return std::vector<char>(text.c_str(), text.c_str() + text.size() + 1);
    }();
    static PyMethodDef* methods = methods_table<T>(vector_members<T>());
#if PY_VERSION_HEX >= 0x03090000
    // Weak references: weakref.ref(v), as to an array.array.
    static PyMemberDef members[] = {
        {"__weaklistoffset__", T_PYSSIZET, Gate<T>::weak_list_offset(), READONLY, nullptr},
        {nullptr, 0, 0, 0, nullptr}};
#endif
    static std::vector<PyType_Slot> slots = [] {
        std::vector<PyType_Slot> all = vector_slots<T>();
        all.push_back({Py_tp_methods, methods});
#if PY_VERSION_HEX >= 0x03090000
        all.push_back({Py_tp_members, members});
#endif
        all.push_back({Py_tp_doc, doc.data()});
        all.push_back({0, nullptr});
        return all;
    }();
    unsigned int flags = Py_TPFLAGS_DEFAULT | Py_TPFLAGS_BASETYPE;
#if PY_VERSION_HEX >= 0x030A0000
    flags |= Py_TPFLAGS_IMMUTABLETYPE;
#endif
    static PyType_Spec definition = {ElementTraits<T>::qualified, static_cast<int>(sizeof(VectorObject<T>)), 0,
                                     flags, slots.data()};
#if PY_VERSION_HEX >= 0x03090000
    PyObject* type = PyType_FromModuleAndSpec(holder, &definition, nullptr);
#else
    (void)holder;
    PyObject* type = PyType_FromSpec(&definition);
#endif
    if (type == nullptr) throw PythonError{};
#if PY_VERSION_HEX < 0x03090000
    // Python 3.8 takes neither buffer slots nor the weak reference list from a
    // type's slot table: they are set here, before any instance or subclass
    // exists.
    auto* heap = reinterpret_cast<PyHeapTypeObject*>(type);
    heap->as_buffer.bf_getbuffer = &get_buffer<T>;
    heap->as_buffer.bf_releasebuffer = &release_buffer<T>;
    heap->ht_type.tp_weaklistoffset = Gate<T>::weak_list_offset();
#endif
    return reinterpret_cast<PyTypeObject*>(type);
}

// Adds VectorDouble, VectorInt and VectorULongInt to `module`, each registered as
// a collections.abc.MutableSequence: made with their iterator types the first
// time the running interpreter imports the module, and the same classes on any
// later import there (under another name: its vectors and the first module's
// are of one class); throws PythonError if one cannot be made.
void add_vector_classes(PyObject* module);

}  // namespace tamrix::binding
