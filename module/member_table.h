// How a vector class is assembled from its table of members, the way CPython's
// own containers are built (arraymodule.c's array_methods[] and its slots).
//
// Each member is a C function with CPython's fast calling convention, placed in
// the class as a method descriptor: a call goes straight to it, not through
// pybind11's overload dispatcher. A table entry says
//   - the Python name;
//   - whether the member keeps or changes the size (keeps_size / changes_size):
//     the implementation's first parameter must be Fixed<Vector> or
//     Growable<Vector> to match, or the table does not compile;
//   - its overloads as users read them, from which the docstring and the
//     "incompatible function arguments" message are written as pybind11 writes
//     them.
// The operators (len(v), v[i], iteration, ...) are the type's slots, C functions
// that share their code with the members of the same name (vector_members.h).
#pragma once

#include <exception>
#include <initializer_list>
#include <new>
#include <string>
#include <type_traits>
#include <vector>

#include <pybind11/pybind11.h>

#include "vector_gate.h"

namespace tamrix::binding {

// One overload as users read it: the signature after the name, with {self} for
// the class ("tamrix_pybind.VectorDouble") and {item} for an item's Python type
// ("float" or "int"), and its description (or null).
struct Overload {
    const char* signature;
    const char* doc;
};

// A call's arguments in CPython's vectorcall form: `nargs` positional ones, then
// the values of the keywords named in `kwnames` (null when there are none).
struct Call {
    PyObject* const* args;
    Py_ssize_t nargs;
    PyObject* kwnames;

    // True, with `out` filled, if the call passes exactly one argument for each
    // of `names`, by position or by keyword (a null name is positional only).
    bool fits(std::initializer_list<const char*> names, PyObject** out) const;
    bool is_empty() const { return nargs == 0 && (kwnames == nullptr || PyTuple_GET_SIZE(kwnames) == 0); }
};

// Thrown by a member whose arguments fit none of its overloads: the call then
// raises pybind11's TypeError ("incompatible function arguments").
struct NoMatchingOverload {};

// A member of a vector class, ready to install.
struct Member {
    const char* name;
    PyCFunction function;  // METH_FASTCALL | METH_KEYWORDS
    std::vector<Overload> overloads;
};

// The text of `pattern` with {self} and {item} filled in.
std::string expand(const char* pattern, const std::string& self, const char* item);

// The docstring pybind11 would write for these overloads of `name`.
std::string member_doc(const std::string& name, const std::vector<std::string>& signatures,
                       const std::vector<const char*>& docs);

// Sets the TypeError pybind11 raises when no overload fits: the signatures (for
// __init__ as constructor calls of `qualified`), then the arguments' reprs.
void set_incompatible_arguments(const std::string& name, const std::vector<std::string>& signatures,
                                const std::string& qualified, PyObject* self, const Call& call);

// repr(object), cut short if it is long (a huge int, a long list), so that no
// message carries a whole container.
std::string short_repr(PyObject* object);

// Turns the exception in flight into a Python exception.
void set_python_error();

// The members installed on the class of `Vector`, with their expanded signatures.
template <typename Vector>
struct Installed {
    struct Entry {
        std::string name;
        PyCFunction function;
        std::vector<std::string> signatures;
    };
    static inline std::vector<Entry> members;
};

template <typename Vector>
void set_incompatible_arguments(PyCFunction function, PyObject* self, const Call& call) {
    for (const auto& member : Installed<Vector>::members) {
        if (member.function == function) {
            set_incompatible_arguments(member.name, member.signatures, Bound<Vector>::qualified, self, call);
            return;
        }
    }
    PyErr_SetString(PyExc_TypeError, "incompatible function arguments");
}

// The C function of a member: converts C++ exceptions into Python ones.
template <typename Self, PyObject* (*Impl)(Self, const Call&)>
PyObject* method(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames);

// The same, as the PyCFunction that a method definition holds.
template <typename Self, PyObject* (*Impl)(Self, const Call&)>
PyCFunction method_function() {
    return reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(&method<Self, Impl>));
}

// Runs a member's implementation on a call that arrives through a slot or as a
// method; null with a Python exception set if it fails.
template <typename Self, PyObject* (*Impl)(Self, const Call&)>
PyObject* run(PyObject* self, const Call& call) {
    try {
        return Impl(Self(self), call);
    } catch (const NoMatchingOverload&) {
        set_incompatible_arguments<typename Self::vector_type>(method_function<Self, Impl>(), self, call);
    } catch (...) {
        set_python_error();
    }
    return nullptr;
}

template <typename Self, PyObject* (*Impl)(Self, const Call&)>
PyObject* method(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    return run<Self, Impl>(self, Call{args, nargs, kwnames});
}

template <typename F>
struct ImplTraits {
    static constexpr bool valid = false;
};
template <typename Vector>
struct ImplTraits<PyObject* (*)(Fixed<Vector>, const Call&)> {
    static constexpr bool valid = true;
    using self_type = Fixed<Vector>;
};
template <typename Vector>
struct ImplTraits<PyObject* (*)(Growable<Vector>, const Call&)> {
    static constexpr bool valid = true;
    using self_type = Growable<Vector>;
};

template <auto Impl, bool Changes>
Member member_of(const char* name, std::initializer_list<Overload> overloads) {
    using Traits = ImplTraits<decltype(Impl)>;
    static_assert(Traits::valid, "a member is PyObject* f(Fixed<Vector> or Growable<Vector>, const Call&)");
    using Self = typename Traits::self_type;
    using Vector = typename Self::vector_type;
    static_assert(!Changes || std::is_same_v<Self, Growable<Vector>>,
                  "a member that changes the size takes Growable<Vector>");
    static_assert(Changes || std::is_same_v<Self, Fixed<Vector>>,
                  "a member that keeps the size takes Fixed<Vector>: only one declared with "
                  "changes_size may resize the vector");
    return {name, method_function<Self, Impl>(), overloads};
}

// Table entries.
template <auto Impl>
Member keeps_size(const char* name, std::initializer_list<Overload> overloads) {
    return member_of<Impl, false>(name, overloads);
}
template <auto Impl>
Member changes_size(const char* name, std::initializer_list<Overload> overloads) {
    return member_of<Impl, true>(name, overloads);
}

// Places the members in the class's dictionary as method descriptors, with the
// docstrings users read.
template <typename Vector>
void install_members(PyTypeObject* type, const std::vector<Member>& members, const char* item) {
    for (const Member& member : members) {
        typename Installed<Vector>::Entry entry{member.name, member.function, {}};
        std::vector<const char*> docs;
        for (const Overload& overload : member.overloads) {
            entry.signatures.push_back(expand(overload.signature, Bound<Vector>::qualified, item));
            docs.push_back(overload.doc);
        }
        const std::string doc = member_doc(member.name, entry.signatures, docs);
        // The definition and its docstring live as long as the class.
        auto* definition = new PyMethodDef{member.name, member.function, METH_FASTCALL | METH_KEYWORDS,
                                           doc.empty() ? nullptr : strdup(doc.c_str())};
        auto descriptor = py::reinterpret_steal<py::object>(PyDescr_NewMethod(type, definition));
        if (!descriptor) throw py::error_already_set();
        if (PyObject_SetAttrString(reinterpret_cast<PyObject*>(type), member.name, descriptor.ptr()) < 0) {
            throw py::error_already_set();
        }
        Installed<Vector>::members.push_back(std::move(entry));
    }
}

}  // namespace tamrix::binding
