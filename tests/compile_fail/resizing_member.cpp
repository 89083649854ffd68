// Code that would reach a vector's storage around the gate. Compiled once per
// case (COMPILE_FAIL_CASE = 1, 2, ...), each of which must be refused; compiled
// without a case, the same code written the way the gate admits it must build,
// so that a refusal means the case itself was refused.
#include <vector>

#include <pybind11/pybind11.h>

#include "function_arguments.h"
#include "vector_members.h"

namespace py = pybind11;
using namespace tamrix::binding;
using Vector = ItemArray<double>;

#ifndef COMPILE_FAIL_CASE
#define COMPILE_FAIL_CASE 0
#endif

#if COMPILE_FAIL_CASE == 1
// A module function written the usual pybind11 way, taking the vector mutably.
void bind(py::module_& m) {
    m.def("grow_unchecked", [](Vector& v) { v.push_back(4.5); });
}
#elif COMPILE_FAIL_CASE == 2
// A change written where the storage is at hand, trimming it through the
// read-only vector (without the check).
void trim(Storage<double>& storage) { storage.read().clear(); }
#elif COMPILE_FAIL_CASE == 3
// A member that takes the storage out of the instance.
PyObject* trim(PyObject* self, const Arguments&) {
    reinterpret_cast<VectorObject<double>*>(self)->storage_.read();
    Py_RETURN_NONE;
}
const Member entry = member<double, &trim>("trim", {}, "($self, /)", {});
#elif COMPILE_FAIL_CASE == 4
// A vector taken mutably out of any Python object.
void grow(py::handle object) { object.cast<Vector&>().push_back(4.5); }
#elif COMPILE_FAIL_CASE == 5
// A member that resizes the items it holds (pinned) instead of asking the gate.
PyObject* grow(PyObject* self, const Arguments&) {
    Locked<double> items(self);
    items.resize(100000);
    Py_RETURN_NONE;
}
const Member entry = member<double, &grow>("grow", {}, "($self, /)", {});
#elif COMPILE_FAIL_CASE == 6
// A change written where the storage is at hand, reaching the mutable vector
// without the check.
void trim(Storage<double>& storage) { storage.vector_.clear(); }
#elif COMPILE_FAIL_CASE == 7
// A member that keeps the items it read inside its step beyond it.
PyObject* first(PyObject* self, const Arguments&) {
    const Locked<double> items(self);
    const Locked<double> kept = items;
    return PyFloat_FromDouble(kept[0]);
}
#elif COMPILE_FAIL_CASE == 8
// A permit forged as an empty brace: there is no permit to forge, and the
// primitive takes the operation's own locked items.
void trim(PyObject* self) {
    change<double>({}, [](Vector& v) { v.clear(); });
    (void)self;
}
#elif COMPILE_FAIL_CASE == 9
// The pin of the operation's items lowered by hand before a change of its own.
PyObject* grow(PyObject* self, const Arguments&) {
    Locked<double> items(self);
    items.unpin();
    Py_RETURN_NONE;
}
const Member entry = member<double, &grow>("grow", {}, "($self, /)", {});
#elif COMPILE_FAIL_CASE == 10
// A member that counts itself as one of the vector's iterators, which alone
// read its items without the lock (with the GIL off).
PyObject* peek(PyObject* self, const Arguments&) {
    Gate<double>::begin_iterator(self);
    Py_RETURN_NONE;
}
const Member entry = member<double, &peek>("peek", {}, "($self, /)", {});
#else
// The same written the way the gate admits them.
void bind(py::module_& m) {
    m.def("size", [](const Vector& v) { return v.size(); });
}
PyObject* grow(PyObject* self, const Arguments&) {
    Locked<double> items(self);
    change(items, [](Vector& v) { v.push_back(4.5); });
    Py_RETURN_NONE;
}
PyObject* first(PyObject* self, const Arguments&) {
    const Locked<double> items(self);
    return PyFloat_FromDouble(items.empty() ? 0.0 : items[0]);
}
const Member entries[] = {member<double, &grow>("grow", {}, "($self, /)", {}),
                          member<double, &first>("first", {}, "($self, /)", {})};
#endif
