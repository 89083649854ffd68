// The buffer conversion against exporters made from the fuzzer's bytes: a format
// (struct codes with and without byte order, counts, structures, or any bytes),
// an item size that may disagree with it, 0 to 3 dimensions with their shape,
// and strides of either sign or none. The exported memory holds exactly the
// items that shape and strides reach, so the conversion reads within it or
// refuses; a vector built from it holds one item per element of a 1-dimensional
// buffer.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "embedded_vectors.h"

namespace {

constexpr const char* kFormats[] = {"d", "<d", ">d", "=d", "!d", "@d", "f", ">f", "e", "<e", "q", ">q", "Q", "<Q",
                                    "i", ">i", "I", "h", ">H", "b", "B", "c", "?", "l", "L", "n", "N", "P", "x",
                                    "2d", "dd", "T{d}", "Zd", "g", "s", "w", "", "<", "1i", "0d"};

// What the next export hands out.
struct Export {
    std::vector<unsigned char> memory;
    std::string format;
    Py_ssize_t item_size = 0;
    int ndim = 0;
    Py_ssize_t shape[3] = {};
    Py_ssize_t strides[3] = {};
    bool with_strides = true;
    Py_ssize_t start = 0;  // the first item's byte in memory
    Py_ssize_t length = 0;
} current;

int get_buffer(PyObject* self, Py_buffer* view, int) {
    view->obj = self;
    Py_INCREF(self);
    view->buf = current.memory.data() + current.start;
    view->len = current.length;
    view->readonly = 1;
    view->itemsize = current.item_size;
    view->format = const_cast<char*>(current.format.c_str());
    view->ndim = current.ndim;
    view->shape = current.shape;
    view->strides = current.with_strides ? current.strides : nullptr;
    view->suboffsets = nullptr;
    view->internal = nullptr;
    return 0;
}

void release_buffer(PyObject*, Py_buffer*) {}

PyObject* exporter_type() {
    static PyObject* type = [] {
        static PyType_Slot slots[] = {{Py_bf_getbuffer, reinterpret_cast<void*>(&get_buffer)},
                                      {Py_bf_releasebuffer, reinterpret_cast<void*>(&release_buffer)},
                                      {0, nullptr}};
        static PyType_Spec definition = {"fuzz.Exporter", sizeof(PyObject), 0, Py_TPFLAGS_DEFAULT, slots};
        return PyType_FromSpec(&definition);
    }();
    return type;
}

}  // namespace

const char* const fuzz::kSetup = "";

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 6) return 0;
    PyObject* cls = fuzz::vector_class(data[0]);
    const std::uint8_t how = data[1];
    current.format = (how & 1) ? std::string(reinterpret_cast<const char*>(data + 6), std::min<std::size_t>(size - 6, data[2] % 5))
                               : kFormats[data[2] % (sizeof(kFormats) / sizeof(kFormats[0]))];
    current.item_size = data[3] % 17;
    current.ndim = data[4] % 4;
    current.with_strides = (how & 2) == 0;
    // Each dimension: a length of 0 to 15 and a step of -3 to 3 items (in bytes,
    // times the item size, or as given when the item size is 0).
    std::size_t at = 5;
    const auto next = [&] { return at < size ? data[at++] : std::uint8_t{0}; };
    Py_ssize_t low = 0, high = 0, elements = 1;
    for (int d = 0; d < current.ndim; ++d) {
        current.shape[d] = next() % 16;
        elements *= current.shape[d];
    }
    Py_ssize_t contiguous = current.item_size;
    for (int d = current.ndim - 1; d >= 0; --d) {
        const int step = static_cast<int>(next() % 7) - 3;
        current.strides[d] = current.with_strides ? step * std::max<Py_ssize_t>(current.item_size, 1) : contiguous;
        contiguous *= current.shape[d];
        if (current.shape[d] == 0) continue;
        const Py_ssize_t extent = (current.shape[d] - 1) * current.strides[d];
        (extent < 0 ? low : high) += extent;
    }
    current.length = elements * current.item_size;
    const Py_ssize_t reach = elements == 0 ? 0 : high - low + current.item_size;
    current.memory.assign(static_cast<std::size_t>(std::max<Py_ssize_t>(reach, 1)), data[size - 1]);
    current.start = -low;

    PyObject* exporter = PyObject_CallNoArgs(exporter_type());
    FUZZ_CHECK(exporter != nullptr);
    PyObject* vector = PyObject_CallFunctionObjArgs(cls, exporter, nullptr);
    if (vector == nullptr) {
        FUZZ_CHECK(fuzz::refused_cleanly());
    } else {
        if (current.ndim == 1) FUZZ_CHECK(PyObject_Size(vector) == elements);
        Py_DECREF(vector);
    }
    Py_DECREF(exporter);
    return 0;
}
