/*
 * Matches calls that the inline match cannot settle by counting positional arguments, and writes
 * the texts that users read about a member. When a class's table is built, methods_table passes
 * each overload through expand and joins the results with member_doc. At call time, a
 * NoMatchingOverload thrown here or by the member is caught in run, which has
 * set_incompatible_arguments list those same expanded signatures.
 */
#include "member_table.h"

#include <cstring>

namespace tamrix::binding {

// A required keyword-only parameter makes `fewest` exceed `most`: with a required `either` and
// then a required `keyword` they are 2 and 1, so no count passes match's quick test and every call
// goes to match_keywords.
Signature::Signature(std::initializer_list<Parameter> declared) : parameters(declared) {
    while (most < parameters.size() && parameters[most].passing != Passing::keyword) ++most;
    for (std::size_t i = 0; i < parameters.size(); ++i) {
        if (parameters[i].required) fewest = i + 1;
    }
}

Arguments match_keywords(const Signature& signature, const Call& call) {
    const std::vector<Parameter>& parameters = signature.parameters;
    Arguments matched;
    const std::size_t count = parameters.size();
    // This bound also keeps the writes inside values_, since member() refuses more than
    // kMostParameters parameters.
    if (call.nargs < 0 || static_cast<std::size_t>(call.nargs) > count) throw NoMatchingOverload();
    for (Py_ssize_t i = 0; i < call.nargs; ++i) {
        if (parameters[static_cast<std::size_t>(i)].passing == Passing::keyword) throw NoMatchingOverload();
        matched.values_[static_cast<std::size_t>(i)] = call.args[i];
    }
    const Py_ssize_t keywords = call.kwnames == nullptr ? 0 : PyTuple_GET_SIZE(call.kwnames);
    for (Py_ssize_t k = 0; k < keywords; ++k) {
        PyObject* keyword = PyTuple_GET_ITEM(call.kwnames, k);
        std::size_t at = count;
        // A keyword that is not a str skips the loop and so counts as unknown. The older name is
        // accepted even for a position-only parameter.
        for (std::size_t i = 0; i < count && at == count && PyUnicode_Check(keyword); ++i) {
            const Parameter& parameter = parameters[i];
            if ((parameter.passing != Passing::position &&
                 PyUnicode_CompareWithASCIIString(keyword, parameter.name) == 0) ||
                (parameter.older != nullptr && PyUnicode_CompareWithASCIIString(keyword, parameter.older) == 0)) {
                at = i;
            }
        }
        // A slot already filled means that the parameter came twice: by position and by keyword,
        // or under both its names.
        if (at == count || matched.values_[at] != nullptr) throw NoMatchingOverload();
        // Vectorcall puts the keyword values right after the positional ones.
        matched.values_[at] = call.args[call.nargs + k];
    }
    for (std::size_t i = 0; i < count; ++i) {
        if (parameters[i].required && matched.values_[i] == nullptr) throw NoMatchingOverload();
    }
    return matched;
}

std::string expand(const char* pattern, const std::string& self, const char* item) {
    std::string text;
    for (const char* p = pattern; *p != '\0';) {
        // strncmp stops at the terminating null, so a short tail is not read past its end.
        // Inserted text is not scanned again.
        if (std::strncmp(p, "{self}", 6) == 0) {
            text += self;
            p += 6;
        } else if (std::strncmp(p, "{item}", 6) == 0) {
            text += item;
            p += 6;
        } else {
            text += *p++;
        }
    }
    return text;
}

std::string member_doc(const std::string& name, const std::vector<std::string>& signatures,
                       const std::vector<const char*>& docs) {
    if (signatures.empty()) return {};
    if (signatures.size() == 1) {
        std::string doc = name + signatures[0] + "\n";
        if (docs[0] != nullptr) doc += std::string("\n") + docs[0] + "\n";
        return doc;
    }
    std::string doc = name + "(*args, **kwargs)\nOverloaded function.\n\n";
    for (std::size_t i = 0; i < signatures.size(); ++i) {
        if (i != 0) doc += "\n";
        doc += std::to_string(i + 1) + ". " + name + signatures[i] + "\n";
        if (docs[i] != nullptr) doc += std::string("\n") + docs[i] + "\n";
    }
    return doc;
}

namespace {

// A constructor's signature "(self: C, a: A) -> None" as the call "C(a: A)".
std::string as_constructor_call(const std::string& signature, const std::string& qualified) {
    const std::size_t start = signature.find('(') + 7;  // past "(self: "
    std::size_t end = signature.find(", ");
    std::size_t next = end + 2;
    const std::size_t result = signature.rfind(" -> ");
    // Without a comma self is the only parameter: both positions move to the ")", and "(self: C)
    // -> None" becomes "C()".
    if (end >= signature.size()) next = end = signature.find(')');
    if (start >= end || next >= signature.size()) return qualified + signature;
    return signature.substr(start, end - start) + "(" + signature.substr(next, result - next);
}

}  // namespace

void set_incompatible_arguments(const std::string& name, const std::vector<std::string>& signatures,
                                const std::string& qualified, PyObject* self, const Call& call) {
    const bool constructor = name == "__init__";
    std::string message = name + (constructor ? "(): incompatible constructor arguments."
                                              : "(): incompatible function arguments.");
    message += " The following argument types are supported:\n";
    for (std::size_t i = 0; i < signatures.size(); ++i) {
        message += "    " + std::to_string(i + 1) + ". " +
                   (constructor ? as_constructor_call(signatures[i], qualified) : signatures[i]) + "\n";
    }
    message += "\nInvoked with: ";
    bool first = true;
    // A constructor's self is left out, as its signatures are shown without one.
    if (!constructor) {
        message += short_repr(self);
        first = false;
    }
    for (Py_ssize_t i = 0; i < call.nargs; ++i) {
        if (!first) message += ", ";
        message += short_repr(call.args[i]);
        first = false;
    }
    const Py_ssize_t keywords = call.kwnames == nullptr ? 0 : PyTuple_GET_SIZE(call.kwnames);
    for (Py_ssize_t k = 0; k < keywords; ++k) {
        // `first` still holds only if nothing was written before the keywords, as in a constructor
        // call with keywords alone.
        message += k != 0 ? ", " : first ? "kwargs: " : "; kwargs: ";
        PyObject* key = PyTuple_GET_ITEM(call.kwnames, k);
        const char* key_text = PyUnicode_AsUTF8(key);
        // The failed conversion's exception must go before short_repr runs; the name then shows as
        // "?".
        if (key_text == nullptr) PyErr_Clear();
        message += (key_text != nullptr ? key_text : "?") + std::string("=") + short_repr(call.args[call.nargs + k]);
    }
    PyErr_SetString(PyExc_TypeError, message.c_str());
}

}  // namespace tamrix::binding
