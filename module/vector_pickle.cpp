// The attributes that pickling keeps for a subclass: its __dict__ and the
// values of its __slots__, as object.__getstate__ gives them.
#include "vector_pickle.h"

namespace tamrix::binding {

// Both functions are looked up before either is stored, so a failed import or lookup leaves
// `state` as it was.
void prepare_pickling(InterpreterState& state) {
    if (state.newobj != nullptr && state.reconstructor != nullptr) return;
    Ref copyreg = Ref::checked(PyImport_ImportModule("copyreg"));
    Ref newobj = Ref::checked(PyObject_GetAttrString(copyreg.get(), "__newobj__"));
    Ref reconstructor = Ref::checked(PyObject_GetAttrString(copyreg.get(), "_reconstructor"));
    Py_XSETREF(state.newobj, newobj.release());
    Py_XSETREF(state.reconstructor, reconstructor.release());
}

namespace {

// The instance's __dict__, or null if it has none (AttributeError); any other
// error passes through.
Ref dict_of(PyObject* self) {
    Ref dict(PyObject_GetAttrString(self, "__dict__"));
    if (!dict) {
        // With any other exception pending, the check throws before the clear below can discard
        // it.
        check(PyErr_ExceptionMatches(PyExc_AttributeError));
        PyErr_Clear();
    }
    return dict;
}

}  // namespace

bool has_dict(PyObject* self) { return static_cast<bool>(dict_of(self)); }

Ref attribute_state(PyObject* self) {
    Ref dict = dict_of(self);
    // An empty __dict__ counts as none, so an instance without attributes gives None and not {}.
    if (dict && (!PyDict_Check(dict.get()) || PyDict_GET_SIZE(dict.get()) == 0)) dict = Ref();
    Ref copyreg = Ref::checked(PyImport_ImportModule("copyreg"));
    // _slotnames also gathers the slots of the base classes, with private names already mangled,
    // so each can be read by getattr as it stands.
    Ref names = Ref::checked(PyObject_CallMethod(copyreg.get(), "_slotnames", "O", Py_TYPE(self)));
    Ref slots = Ref::checked(PyDict_New());
    Ref iterator = Ref::checked(PyObject_GetIter(names.get()));
    while (Ref name{PyIter_Next(iterator.get())}) {
        Ref value(PyObject_GetAttr(self, name.get()));
        if (!value) {
            check(PyErr_ExceptionMatches(PyExc_AttributeError));  // an empty slot
            PyErr_Clear();
            continue;
        }
        check(PyDict_SetItem(slots.get(), name.get(), value.get()) == 0);
    }
    // PyIter_Next returns null both at the end and on failure; only a pending error tells them
    // apart.
    check(!PyErr_Occurred());
    if (PyDict_GET_SIZE(slots.get()) == 0) return dict ? std::move(dict) : Ref::borrowed(Py_None);
    // With a slot x holding 1 and no __dict__ entries this gives (None, {"x": 1}).
    return Ref::checked(Py_BuildValue("(OO)", dict ? dict.get() : Py_None, slots.get()));
}

// A state of None, or a pair of Nones, changes nothing. Nothing is rolled back: if a slot fails,
// the attributes set before it stay.
void restore_attributes(PyObject* self, PyObject* state, const std::string& what) {
    PyObject* dict = state;
    PyObject* slots = nullptr;
    if (PyTuple_Check(state)) {
        if (PyTuple_GET_SIZE(state) != 2) raise(PyExc_TypeError, what + "attributes are not a dict");
        dict = PyTuple_GET_ITEM(state, 0);
        slots = PyTuple_GET_ITEM(state, 1);
    }
    if (dict != Py_None) {
        if (!PyDict_Check(dict)) raise(PyExc_TypeError, what + "attributes are not a dict");
        // Skipping an empty dict lets an instance without a __dict__ accept it.
        if (PyDict_GET_SIZE(dict) != 0) {
            Ref own = Ref::checked(PyObject_GetAttrString(self, "__dict__"));
            // Updating the __dict__ directly bypasses the subclass's __setattr__, which the slot
            // values below do go through.
            check(PyDict_Update(own.get(), dict) == 0);
        }
    }
    if (slots != nullptr && slots != Py_None) {
        if (!PyDict_Check(slots)) raise(PyExc_TypeError, what + "slot values are not a dict");
        // The loop walks a separate list of the pairs, since setting an attribute can run Python
        // code that changes `slots`.
        Ref items = Ref::checked(PyDict_Items(slots));
        for (Py_ssize_t i = 0; i < PyList_GET_SIZE(items.get()); ++i) {
            PyObject* pair = PyList_GET_ITEM(items.get(), i);
            check(PyObject_SetAttr(self, PyTuple_GET_ITEM(pair, 0), PyTuple_GET_ITEM(pair, 1)) == 0);
        }
    }
}

}  // namespace tamrix::binding
