#include "arrow_export.h"

#include <cerrno>
#include <memory>
#include <string>

#include "convert.h"

namespace tamrix::binding::arrow {

namespace {

bool finalizing() {
#if PY_VERSION_HEX >= 0x030D0000
    return Py_IsFinalizing();
#else
    return _Py_IsFinalizing();
#endif
}

// The thread state attached on this thread, or null.
PyThreadState* attached_thread_state() {
#if PY_VERSION_HEX >= 0x030D0000
    return PyThreadState_GetUnchecked();
#else
    return _PyThreadState_UncheckedGet();
#endif
}

PyInterpreterState* interpreter_of(PyThreadState* thread) {
#if PY_VERSION_HEX >= 0x03090000
    return PyThreadState_GetInterpreter(thread);
#else
    return thread->interp;
#endif
}

// Whether PyGILState_Ensure would attach this thread to the main interpreter:
// it attaches the thread's own state, which on a thread that another
// interpreter started is that interpreter's.
bool gil_state_is_main() {
    PyThreadState* own = PyGILState_GetThisThreadState();
    return own == nullptr || interpreter_of(own) == PyInterpreterState_Main();
}

// This thread attached to `interpreter` for the scope, from whatever state it
// is in: already attached to it (a release in Python code), not attached at
// all (a consumer's own thread, or Python code that let the lock go), or
// attached to another interpreter (which it leaves for the scope). Not attached
// once the interpreter is finalizing (ok() is false): what the vector held goes
// with the interpreter.
class Attached {
public:
    explicit Attached(PyInterpreterState* interpreter) {
        if (!Py_IsInitialized() || finalizing()) return;
        PyThreadState* current = attached_thread_state();
        if (current != nullptr && interpreter_of(current) == interpreter) {
            how_ = How::already;
        } else if (current == nullptr && interpreter == PyInterpreterState_Main() && gil_state_is_main()) {
            gil_state_ = PyGILState_Ensure();
            how_ = How::gil_state;
        } else {
            if (current != nullptr) left_ = PyEval_SaveThread();
            own_ = PyThreadState_New(interpreter);
            PyEval_RestoreThread(own_);
            how_ = How::own;
        }
    }
    Attached(const Attached&) = delete;
    Attached& operator=(const Attached&) = delete;
    ~Attached() {
        if (how_ == How::gil_state) {
            PyGILState_Release(gil_state_);
        } else if (how_ == How::own) {
            PyThreadState_Clear(own_);
            PyThreadState_DeleteCurrent();
            if (left_ != nullptr) PyEval_RestoreThread(left_);
        }
    }
    bool ok() const { return how_ != How::none; }

private:
    enum class How { none, already, gil_state, own };
    How how_ = How::none;
    PyGILState_STATE gil_state_{};
    PyThreadState* own_ = nullptr;
    PyThreadState* left_ = nullptr;
};

// The text of the Python exception set, which it clears.
std::string take_error_text() {
    PyObject *type, *value, *traceback;
    PyErr_Fetch(&type, &value, &traceback);
    std::string text = "the vector refused the export";
    if (value != nullptr) {
        if (PyObject* str = PyObject_Str(value)) {
            if (const char* utf8 = PyUnicode_AsUTF8(str)) text = utf8;
            Py_DECREF(str);
        }
    }
    PyErr_Clear();
    Py_XDECREF(type);
    Py_XDECREF(value);
    Py_XDECREF(traceback);
    return text;
}

// Where an empty vector's (absent) items are: a valid, aligned address.
alignas(64) const unsigned char kNoItems[64] = {};

void release_schema(ArrowSchema* schema) {
    if (schema != nullptr) schema->release = nullptr;  // static texts: nothing to free
}

void fill_schema(ArrowSchema* schema, const char* format) {
    *schema = ArrowSchema{format, "", nullptr, 0, 0, nullptr, nullptr, &release_schema, nullptr};
}

// What an exported array holds until released.
struct HeldItems {
    PyObject* vector;  // a reference
    PyInterpreterState* interpreter;
    EndExport end;
    const void* buffers[2];  // no validity bitmap (no nulls), the items
};

// Called by the consumer once, on any thread (a consumer that moved the struct
// has cleared `release` in the old one). Marked released before anything else.
void release_array(ArrowArray* array) {
    if (array == nullptr || array->release == nullptr) return;
    array->release = nullptr;
    auto* held = static_cast<HeldItems*>(array->private_data);
    {
        const Attached attached(held->interpreter);
        if (attached.ok()) {
            held->end(held->vector);
            Py_DECREF(held->vector);
        }
    }
    delete held;
}

// Fills `array` with the items of `vector` by a new export; throws PythonError
// (holding nothing) if the vector refuses it. Attached.
void fill_array(ArrowArray* array, PyObject* vector, BeginExport begin, EndExport end) {
    auto held = std::make_unique<HeldItems>();
    const std::pair<void*, std::int64_t> items = begin(vector);
    Py_INCREF(vector);
    held->vector = vector;
    held->interpreter = interpreter_of(PyThreadState_Get());
    held->end = end;
    held->buffers[0] = nullptr;
    held->buffers[1] = items.first != nullptr ? items.first : static_cast<const void*>(kNoItems);
    *array = ArrowArray{items.second, 0, 0, 2, 0, held->buffers, nullptr, nullptr, &release_array, held.get()};
    held.release();
}

struct HeldStream {
    PyObject* vector;  // a reference
    PyInterpreterState* interpreter;
    const char* format;
    BeginExport begin;
    EndExport end;
    bool done = false;
    std::string error;
};

// What a stream holds; null once it is released (a consumer that calls it after
// its release then gets EINVAL instead of reading freed memory).
HeldStream* held_stream(ArrowArrayStream* stream) {
    return stream != nullptr && stream->release != nullptr ? static_cast<HeldStream*>(stream->private_data) : nullptr;
}

int stream_schema(ArrowArrayStream* stream, ArrowSchema* out) {
    const HeldStream* held = held_stream(stream);
    if (held == nullptr) return EINVAL;
    fill_schema(out, held->format);
    return 0;
}

// The one array, then the end of the stream (a released array).
int stream_next(ArrowArrayStream* stream, ArrowArray* out) {
    HeldStream* held = held_stream(stream);
    if (held == nullptr) return EINVAL;
    if (held->done) {
        *out = ArrowArray{};
        return 0;
    }
    const Attached attached(held->interpreter);
    if (!attached.ok()) {
        held->error = "the Python interpreter has finished";
        return EIO;
    }
    try {
        fill_array(out, held->vector, held->begin, held->end);
        held->done = true;
        return 0;
    } catch (...) {
        set_python_error();
        held->error = take_error_text();
        return EIO;
    }
}

const char* stream_error(ArrowArrayStream* stream) {
    const HeldStream* held = held_stream(stream);
    if (held == nullptr) return "the stream is released";
    return held->error.empty() ? nullptr : held->error.c_str();
}

void release_stream(ArrowArrayStream* stream) {
    HeldStream* held = held_stream(stream);
    if (held == nullptr) return;
    stream->release = nullptr;
    stream->private_data = nullptr;
    {
        const Attached attached(held->interpreter);
        if (attached.ok()) Py_DECREF(held->vector);
    }
    delete held;
}

// The capsules own their structs: one a consumer did not take (or has not
// released) is released with the capsule.
template <typename Struct>
void destroy_capsule(PyObject* capsule, const char* name) {
    if (!PyCapsule_IsValid(capsule, name)) return;
    auto* content = static_cast<Struct*>(PyCapsule_GetPointer(capsule, name));
    if (content->release != nullptr) content->release(content);
    delete content;
}

void destroy_schema_capsule(PyObject* capsule) { destroy_capsule<ArrowSchema>(capsule, kSchemaCapsule); }
void destroy_array_capsule(PyObject* capsule) { destroy_capsule<ArrowArray>(capsule, kArrayCapsule); }
void destroy_stream_capsule(PyObject* capsule) { destroy_capsule<ArrowArrayStream>(capsule, kStreamCapsule); }

// A new capsule of `content` (released and freed if the capsule cannot be made).
template <typename Struct>
PyObject* capsule_of(std::unique_ptr<Struct> content, const char* name, PyCapsule_Destructor destroy) {
    PyObject* capsule = PyCapsule_New(content.get(), name, destroy);
    if (capsule == nullptr) {
        content->release(content.get());
        throw PythonError{};
    }
    content.release();
    return capsule;
}

// The Arrow format of numbers as users name the type.
std::string format_name(const char* format) {
    static const char* const names[][2] = {{"c", "int8"},    {"C", "uint8"},   {"s", "int16"},  {"S", "uint16"},
                                           {"i", "int32"},   {"I", "uint32"},  {"l", "int64"},  {"L", "uint64"},
                                           {"e", "float16"}, {"f", "float32"}, {"g", "float64"}, {"b", "bool"}};
    for (const auto& name : names) {
        if (std::string(format) == name[0]) return std::string("\"") + format + "\" (" + name[1] + ")";
    }
    return std::string("\"") + format + "\"";
}

}  // namespace

void check_requested_schema(PyObject* requested, const char* format, const char* class_name) {
    if (requested == nullptr || requested == Py_None) return;
    if (!PyCapsule_IsValid(requested, kSchemaCapsule)) {
        raise(PyExc_TypeError, "requested_schema must be a PyCapsule \"arrow_schema\" or None");
    }
    const auto* schema = static_cast<const ArrowSchema*>(PyCapsule_GetPointer(requested, kSchemaCapsule));
    if (schema->release == nullptr || schema->format == nullptr) {
        raise(PyExc_TypeError, "requested_schema is a released ArrowSchema");
    }
    if (std::string(schema->format) == format) return;
    raise(PyExc_TypeError, std::string(class_name) + " gives its items to Arrow as they are, format " +
                               format_name(format) + ", not " + format_name(schema->format) +
                               ": convert them after, as pyarrow.array(v).cast(...) does");
}

PyObject* schema_capsule(const char* format) {
    auto schema = std::make_unique<ArrowSchema>();
    fill_schema(schema.get(), format);
    return capsule_of(std::move(schema), kSchemaCapsule, &destroy_schema_capsule);
}

PyObject* array_capsule(PyObject* vector, BeginExport begin, EndExport end) {
    auto array = std::make_unique<ArrowArray>();
    fill_array(array.get(), vector, begin, end);
    return capsule_of(std::move(array), kArrayCapsule, &destroy_array_capsule);
}

PyObject* stream_capsule(PyObject* vector, const char* format, BeginExport begin, EndExport end) {
    auto held = std::make_unique<HeldStream>();
    Py_INCREF(vector);
    held->vector = vector;
    held->interpreter = interpreter_of(PyThreadState_Get());
    held->format = format;
    held->begin = begin;
    held->end = end;
    auto stream = std::make_unique<ArrowArrayStream>();
    *stream = ArrowArrayStream{&stream_schema, &stream_next, &stream_error, &release_stream, held.release()};
    return capsule_of(std::move(stream), kStreamCapsule, &destroy_stream_capsule);
}

}  // namespace tamrix::binding::arrow
