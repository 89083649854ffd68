#include "interpreter_state.h"

#include "convert.h"

namespace tamrix::binding {

namespace {

// The key of the state's module object in the interpreter's dictionary.
constexpr const char* kKey = "tamrix_pybind.interpreter_state";

#if PY_VERSION_HEX < 0x03090000
// Before Python 3.9 a class cannot hold its module object, and the module is
// made in the main interpreter only (a sub-interpreter is refused before
// Python 3.12): its state is the one there is, set by the import.
InterpreterState* main_state = nullptr;
#endif

InterpreterState* state_in(PyObject* module) {
    return static_cast<InterpreterState*>(PyModule_GetState(module));
}

int traverse_state(PyObject* module, visitproc visit, void* arg) {
    InterpreterState* state = state_in(module);
    if (state == nullptr) return 0;
    for (int k = 0; k < kVectorClasses; ++k) {
        Py_VISIT(state->vectors[k]);
        Py_VISIT(state->iterators[k][0]);
        Py_VISIT(state->iterators[k][1]);
    }
    Py_VISIT(state->newobj);
    Py_VISIT(state->reconstructor);
    return 0;
}

int clear_state(PyObject* module) {
    InterpreterState* state = state_in(module);
    if (state == nullptr) return 0;
    for (int k = 0; k < kVectorClasses; ++k) {
        Py_CLEAR(state->vectors[k]);
        Py_CLEAR(state->iterators[k][0]);
        Py_CLEAR(state->iterators[k][1]);
    }
    Py_CLEAR(state->newobj);
    Py_CLEAR(state->reconstructor);
    return 0;
}

void free_state(void* module) { clear_state(static_cast<PyObject*>(module)); }

PyModuleDef state_definition = {PyModuleDef_HEAD_INIT,
                                "tamrix_pybind.interpreter_state",
                                "What tamrix_pybind keeps for this interpreter.",
                                static_cast<Py_ssize_t>(sizeof(InterpreterState)),
                                nullptr,
                                nullptr,
                                &traverse_state,
                                &clear_state,
                                &free_state};

}  // namespace

PyInterpreterState* running_interpreter() {
#if PY_VERSION_HEX >= 0x03090000
    return PyInterpreterState_Get();
#else
    return _PyInterpreterState_Get();
#endif
}

PyObject* interpreter_state_module() {
    PyObject* dict = PyInterpreterState_GetDict(running_interpreter());
    if (dict == nullptr) raise(PyExc_RuntimeError, "this interpreter keeps no state for modules");
    Ref key = Ref::checked(PyUnicode_FromString(kKey));
    PyObject* found = PyDict_GetItemWithError(dict, key.get());
    if (found != nullptr) return found;
    check(!PyErr_Occurred());
    // (the definition readied once, by the first interpreter: later ones only read it)
    static PyObject* const definition = PyModuleDef_Init(&state_definition);
    (void)definition;
    Ref module = Ref::checked(PyModule_Create(&state_definition));
#ifdef Py_GIL_DISABLED
    check(PyUnstable_Module_SetGIL(module.get(), Py_MOD_GIL_NOT_USED) == 0);
#endif
    check(PyDict_SetItem(dict, key.get(), module.get()) == 0);
#if PY_VERSION_HEX < 0x03090000
    main_state = state_in(module.get());
#endif
    return module.get();  // (the dictionary's)
}

InterpreterState& state_of_class(PyTypeObject* type) {
#if PY_VERSION_HEX >= 0x03090000
    void* state = PyType_GetModuleState(type);
    if (state == nullptr) throw PythonError{};
    return *static_cast<InterpreterState*>(state);
#else
    (void)type;
    return *main_state;
#endif
}

}  // namespace tamrix::binding
