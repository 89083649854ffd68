#include "member_table.h"

#include <cstring>

namespace tamrix::binding {

bool Call::fits(std::initializer_list<const char*> names, PyObject** out) const {
    const Py_ssize_t keywords = kwnames == nullptr ? 0 : PyTuple_GET_SIZE(kwnames);
    if (nargs + keywords != static_cast<Py_ssize_t>(names.size())) return false;
    Py_ssize_t position = 0;
    for (const char* name : names) {
        PyObject*& slot = out[position];
        if (position++ < nargs) {
            slot = args[position - 1];
            continue;
        }
        slot = nullptr;
        for (Py_ssize_t k = 0; name != nullptr && k < keywords; ++k) {
            PyObject* keyword = PyTuple_GET_ITEM(kwnames, k);
            if (PyUnicode_Check(keyword) && PyUnicode_CompareWithASCIIString(keyword, name) == 0) {
                slot = args[nargs + k];
            }
        }
        if (slot == nullptr) return false;
    }
    return true;
}

std::string expand(const char* pattern, const std::string& self, const char* item) {
    std::string text;
    for (const char* p = pattern; *p != '\0';) {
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
        message += k != 0 ? ", " : first ? "kwargs: " : "; kwargs: ";
        PyObject* key = PyTuple_GET_ITEM(call.kwnames, k);
        const char* key_text = PyUnicode_AsUTF8(key);
        if (key_text == nullptr) PyErr_Clear();
        message += (key_text != nullptr ? key_text : "?") + std::string("=") + short_repr(call.args[call.nargs + k]);
    }
    PyErr_SetString(PyExc_TypeError, message.c_str());
}

}  // namespace tamrix::binding
