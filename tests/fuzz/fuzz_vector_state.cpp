// The pickle state reader (__setstate__) against states made from the fuzzer's
// bytes: a format text of any bytes, the items' bytes of any length, and the
// state's shape (a pair, a triple with attributes, other containers and types).
// A new instance either takes the state whole, holding as many items as the
// bytes carry, or refuses it with a clean exception.
#include <cstdint>

#include "embedded_vectors.h"

const char* const fuzz::kSetup = "";

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 3) return 0;
    PyObject* cls = fuzz::vector_class(data[0]);
    const std::uint8_t shape = data[1];
    const std::size_t format_length = data[2] % 8;
    if (size < 3 + format_length) return 0;
    const char* format = reinterpret_cast<const char*>(data + 3);
    const char* items = format + format_length;
    const auto items_length = static_cast<Py_ssize_t>(size - 3 - format_length);

    PyObject* text = (shape & 1) ? PyBytes_FromStringAndSize(format, static_cast<Py_ssize_t>(format_length))
                                 : PyUnicode_DecodeLatin1(format, static_cast<Py_ssize_t>(format_length), nullptr);
    PyObject* bytes = (shape & 2) ? PyByteArray_FromStringAndSize(items, items_length)
                                  : PyBytes_FromStringAndSize(items, items_length);
    PyObject* state = nullptr;
    switch ((shape >> 2) % 4) {
        case 0: state = PyTuple_Pack(2, text, bytes); break;
        case 1: state = Py_BuildValue("(OO{s:i})", text, bytes, "kept", 1); break;
        case 2: state = Py_BuildValue("[OO]", text, bytes); break;
        default: state = PyTuple_Pack(3, text, bytes, bytes); break;
    }
    FUZZ_CHECK(text != nullptr && bytes != nullptr && state != nullptr);
    PyObject* instance = PyObject_CallMethod(cls, "__new__", "(O)", cls);
    FUZZ_CHECK(instance != nullptr);
    PyObject* result = PyObject_CallMethod(instance, "__setstate__", "(O)", state);
    if (result == nullptr) {
        FUZZ_CHECK(fuzz::refused_cleanly());
    } else {
        const Py_ssize_t length = PyObject_Size(instance);
        const auto item_size = static_cast<Py_ssize_t>(fuzz::item_size(data[0]));
        FUZZ_CHECK(length >= 0 && length * item_size == items_length);
        Py_DECREF(result);
    }
    Py_DECREF(instance);
    Py_DECREF(state);
    Py_DECREF(bytes);
    Py_DECREF(text);
    return 0;
}
