#include "interpreter_state.h"

#include <cstdint>
#include <memory>

#include "convert.h"

namespace tamrix::binding {

namespace {

// The key in the interpreter's dictionary, and the name of the capsule there.
constexpr const char* kKey = "tamrix_pybind.interpreter_state";

struct Remembered {
    std::int64_t interpreter = -1;
    InterpreterState* state = nullptr;
};
__attribute__((tls_model("initial-exec"))) thread_local Remembered remembered;

PyInterpreterState* running_interpreter() {
#if PY_VERSION_HEX >= 0x03090000
    return PyInterpreterState_Get();
#else
    return _PyInterpreterState_Get();
#endif
}

// The capsule's destructor: the interpreter's dictionary is cleared as the
// interpreter ends, when no thread but this one runs in it (the only one that
// can have its state remembered with its number).
void release(PyObject* capsule) {
    auto* state = static_cast<InterpreterState*>(PyCapsule_GetPointer(capsule, kKey));
    if (state == nullptr) {
        PyErr_Clear();
        return;
    }
    if (remembered.state == state) remembered = Remembered{};
    for (int k = 0; k < kVectorClasses; ++k) {
        Py_CLEAR(state->vectors[k]);
        Py_CLEAR(state->iterators[k][0]);
        Py_CLEAR(state->iterators[k][1]);
    }
    Py_CLEAR(state->newobj);
    Py_CLEAR(state->reconstructor);
    delete state;
}

}  // namespace

InterpreterState* find_interpreter_state() noexcept {
    PyInterpreterState* interpreter = running_interpreter();
    const std::int64_t number = PyInterpreterState_GetID(interpreter);
    if (remembered.interpreter == number) return remembered.state;
    PyObject* dict = PyInterpreterState_GetDict(interpreter);
    if (dict == nullptr) return nullptr;
    PyObject* error_type;
    PyObject* error;
    PyObject* traceback;
    PyErr_Fetch(&error_type, &error, &traceback);
    PyObject* capsule = PyDict_GetItemString(dict, kKey);  // (borrowed: the dictionary keeps it)
    auto* state = capsule != nullptr ? static_cast<InterpreterState*>(PyCapsule_GetPointer(capsule, kKey)) : nullptr;
    PyErr_Restore(error_type, error, traceback);
    if (state != nullptr) remembered = Remembered{number, state};
    return state;
}

InterpreterState& interpreter_state() {
    InterpreterState* state = find_interpreter_state();
    if (state == nullptr) raise(PyExc_RuntimeError, "tamrix_pybind is not imported in this interpreter");
    return *state;
}

InterpreterState& make_interpreter_state() {
    if (InterpreterState* found = find_interpreter_state()) return *found;
    PyObject* dict = PyInterpreterState_GetDict(running_interpreter());
    if (dict == nullptr) raise(PyExc_RuntimeError, "this interpreter keeps no state for modules");
    auto state = std::make_unique<InterpreterState>();
    Ref capsule = Ref::checked(PyCapsule_New(state.get(), kKey, &release));
    InterpreterState* made = state.release();  // the capsule's from here on
    check(PyDict_SetItemString(dict, kKey, capsule.get()) == 0);
    return *made;
}

}  // namespace tamrix::binding
