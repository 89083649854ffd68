#include "interpreter_state.h"

#include <cstdint>
#include <memory>

#include "convert.h"

namespace tamrix::binding {

namespace {

// The key in the interpreter's dictionary, and the name of the capsule there.
constexpr const char* kKey = "tamrix_pybind.interpreter_state";
// The name of a module's keeper of the state, and of its capsule.
constexpr const char* kKeeper = "__tamrix_pybind_state__";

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

// Drops the state's references to its classes and functions.
void clear_objects(InterpreterState* state) {
    for (int k = 0; k < kVectorClasses; ++k) {
        Py_CLEAR(state->vectors[k]);
        Py_CLEAR(state->iterators[k][0]);
        Py_CLEAR(state->iterators[k][1]);
    }
    Py_CLEAR(state->newobj);
    Py_CLEAR(state->reconstructor);
}

InterpreterState* state_in(PyObject* capsule, const char* name) {
    auto* state = static_cast<InterpreterState*>(PyCapsule_GetPointer(capsule, name));
    if (state == nullptr) PyErr_Clear();
    return state;
}

// The destructor of the capsule in the interpreter's dictionary, which is
// cleared as the interpreter ends, when no thread but this one runs in it (the
// only one that can have the state remembered with its number).
void release(PyObject* capsule) {
    InterpreterState* state = state_in(capsule, kKey);
    if (state == nullptr) return;
    if (remembered.state == state) remembered = Remembered{};
    clear_objects(state);
    delete state;
}

// The destructor of a module's keeper: the last module of the interpreter to
// go (its dictionary cleared as the interpreter ends, before the last garbage
// collection there) lets the classes go with it, so that they are collected.
void release_kept(PyObject* keeper) {
    InterpreterState* state = state_in(keeper, kKeeper);
    if (state != nullptr && state->modules.fetch_sub(1) == 1) clear_objects(state);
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

void keep_in_module(PyObject* module, InterpreterState& state) {
    Ref keeper = Ref::checked(PyCapsule_New(&state, kKeeper, &release_kept));
    state.modules.fetch_add(1);
    check(PyModule_AddObject(module, kKeeper, keeper.get()) == 0);
    keeper.release();  // (the module's now)
}

}  // namespace tamrix::binding
