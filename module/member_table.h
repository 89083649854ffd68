// How the members of a vector class are written and called: C functions with
// CPython's fast calling convention, listed in a methods table as
// arraymodule.c lists array_methods[].
//
// A member is `PyObject* f(PyObject* self, const Arguments& args)`. Its
// declaration (module/vector_members.py) gives its parameters, which the call is
// matched against before it runs, and its overloads as users read them, from
// which its docstring and the message of a call that fits none are written. It
// throws NoMatchingOverload when an argument is of a type that no overload takes
// (the call then raises the "incompatible function arguments" TypeError that
// pybind11 would raise, listing them), and reaches the vector only through the
// gate.
#pragma once

#include <array>
#include <initializer_list>
#include <stdexcept>
#include <string>
#include <vector>

#include "convert.h"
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
};

// How a parameter may be passed.
enum class Passing : unsigned char { position, either, keyword };

// A parameter after self, as declared: its name, a keyword name of earlier
// releases that is still accepted (or null), how it is passed, and whether a
// call must give it.
struct Parameter {
    const char* name;
    const char* older;
    Passing passing;
    bool required;
};

// The most parameters a member takes besides self (MOST_PARAMETERS of
// module/member_declaration.py, which refuses a declaration of more).
constexpr std::size_t kMostParameters = 4;

// A member's parameters, and the numbers of positional arguments that fill
// them without keywords: at least `fewest` (past the last required one), at
// most `most` (up to the first keyword-only one).
struct Signature {
    std::vector<Parameter> parameters;
    std::size_t fewest = 0;
    std::size_t most = 0;

    Signature() = default;
    Signature(std::initializer_list<Parameter> declared);
};

// A call's arguments matched to the member's parameters: the i-th parameter's
// value, or null where the call left out one with a default.
class Arguments {
public:
    PyObject* operator[](std::size_t i) const { return values_[i]; }

private:
    friend Arguments match(const Signature& signature, const Call& call);
    friend Arguments match_keywords(const Signature& signature, const Call& call);
    std::array<PyObject*, kMostParameters> values_{};
};

// Thrown by a member whose arguments fit none of its overloads.
struct NoMatchingOverload {};

// The arguments of a call with keywords, or with a number of positional ones
// that does not fill the parameters alone (see match).
Arguments match_keywords(const Signature& signature, const Call& call);

// The arguments of `call` for `signature`; NoMatchingOverload if the call gives
// too many, an unknown or repeated keyword, or leaves out a required one.
inline Arguments match(const Signature& signature, const Call& call) {
    const auto given = static_cast<std::size_t>(call.nargs);
    if (call.kwnames != nullptr || given < signature.fewest || given > signature.most) {
        return match_keywords(signature, call);
    }
    Arguments matched;
    for (std::size_t i = 0; i < given; ++i) matched.values_[i] = call.args[i];
    return matched;
}

using MemberFunction = PyObject* (*)(PyObject* self, const Arguments& args);

// A table entry. `text_signature` is the signature that inspect.signature reads
// ("($self, object, /)": CPython's form, names as a list's members have them);
// the method record holds it before the docstring, and __doc__ leaves it out.
struct Member {
    const char* name;
    PyCFunction function;  // METH_FASTCALL | METH_KEYWORDS
    std::vector<Overload> overloads;
    const char* text_signature;
};

// The declared parameters of the member Impl of the class of T, set when its
// table entry is made.
template <typename T, MemberFunction Impl>
struct Declared {
    static inline Signature signature;
};

// The text of `pattern` with {self} and {item} filled in.
std::string expand(const char* pattern, const std::string& self, const char* item);

// The docstring pybind11 would write for these overloads of `name`.
std::string member_doc(const std::string& name, const std::vector<std::string>& signatures,
                       const std::vector<const char*>& docs);

// Sets the TypeError for a call that fits no overload: the signatures (for
// __init__ as constructor calls of `qualified`), then the arguments' reprs.
void set_incompatible_arguments(const std::string& name, const std::vector<std::string>& signatures,
                                const std::string& qualified, PyObject* self, const Call& call);

// The members of the class of T as installed: names and expanded signatures,
// for the messages.
template <typename T>
struct Installed {
    struct Entry {
        std::string name;
        PyCFunction function;
        std::vector<std::string> signatures;
    };
    static inline std::vector<Entry> members;
};

template <typename T>
void set_incompatible_arguments(PyCFunction function, PyObject* self, const Call& call) {
    for (const auto& member : Installed<T>::members) {
        if (member.function == function) {
            set_incompatible_arguments(member.name, member.signatures, Class<T>::qualified, self, call);
            return;
        }
    }
    PyErr_SetString(PyExc_TypeError, "incompatible function arguments");
}

template <typename T, MemberFunction Impl>
PyObject* method(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames);

// A member's C function as the PyCFunction that a method definition holds.
template <typename T, MemberFunction Impl>
PyCFunction method_function() {
    return reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(&method<T, Impl>));
}

// Runs a member on a call that arrives as a method or through a slot; null with
// a Python exception set if it fails.
template <typename T, MemberFunction Impl>
PyObject* run(PyObject* self, const Call& call) {
    try {
        return Impl(self, match(Declared<T, Impl>::signature, call));
    } catch (const NoMatchingOverload&) {
        set_incompatible_arguments<T>(method_function<T, Impl>(), self, call);
    } catch (...) {
        set_python_error();
    }
    return nullptr;
}

template <typename T, MemberFunction Impl>
PyObject* method(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    return run<T, Impl>(self, Call{args, nargs, kwnames});
}

// A table entry (written by module/member_declaration.py from the declaration).
template <typename T, MemberFunction Impl>
Member member(const char* name, std::initializer_list<Overload> overloads, const char* text_signature,
              std::initializer_list<Parameter> parameters) {
    if (parameters.size() > kMostParameters) throw std::length_error(std::string(name) + ": too many parameters");
    Declared<T, Impl>::signature = Signature(parameters);
    return {name, method_function<T, Impl>(), overloads, text_signature};
}

// The methods table of the class of T, with the docstrings users read; it lives
// as long as the process. A member that CPython also reaches through a slot
// (__len__, __getitem__, ...) is METH_COEXIST, so that its descriptor carries its
// own docstring beside the slot.
template <typename T>
PyMethodDef* methods_table(const std::vector<Member>& members) {
    auto* table = new PyMethodDef[members.size() + 1]();
    for (std::size_t i = 0; i < members.size(); ++i) {
        const Member& m = members[i];
        typename Installed<T>::Entry entry{m.name, m.function, {}};
        std::vector<const char*> docs;
        for (const Overload& overload : m.overloads) {
            entry.signatures.push_back(expand(overload.signature, Class<T>::qualified, ElementTraits<T>::python_name));
            docs.push_back(overload.doc);
        }
        std::string doc = member_doc(m.name, entry.signatures, docs);
        if (m.text_signature != nullptr) doc = std::string(m.name) + m.text_signature + "\n--\n\n" + doc;
        const bool dunder = m.name[0] == '_' && m.name[1] == '_';
        table[i] = PyMethodDef{m.name, m.function, METH_FASTCALL | METH_KEYWORDS | (dunder ? METH_COEXIST : 0),
                               doc.empty() ? nullptr : strdup(doc.c_str())};
        Installed<T>::members.push_back(std::move(entry));
    }
    return table;
}

}  // namespace tamrix::binding
