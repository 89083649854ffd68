// Members that could resize a vector behind the export check. Compiled once per
// case (COMPILE_FAIL_CASE = 1, 2, ...), each of which must be refused; compiled
// without a case, the same members written as the table admits them must build,
// so that a refusal means the case itself was refused.
#include <vector>

#include <pybind11/pybind11.h>

#include "vector_members.h"

namespace py = pybind11;
using namespace tamrix::binding;
using Vector = std::vector<double>;

#ifndef COMPILE_FAIL_CASE
#define COMPILE_FAIL_CASE 0
#endif

#if COMPILE_FAIL_CASE == 1
// A member written the usual pybind11 way, taking the vector mutably.
void bind(py::class_<Vector>& cls) {
    cls.def("grow_unchecked", [](Vector& v) { v.resize(v.size() + 100000); });
}
#elif COMPILE_FAIL_CASE == 2
// A table entry that says it keeps the size but asks for the right to resize.
PyObject* grow(Growable<Vector> self, const Call&) {
    self.open_to_resize().resize(100000);
    Py_RETURN_NONE;
}
const Member entry = keeps_size<&grow>("grow", {});
#elif COMPILE_FAIL_CASE == 3
// A table entry that takes the vector itself.
PyObject* grow(Vector& v, const Call&) {
    v.resize(100000);
    Py_RETURN_NONE;
}
const Member entry = changes_size<&grow>("grow", {});
#elif COMPILE_FAIL_CASE == 4
// A vector taken mutably out of any Python object.
void grow(py::handle object) { object.cast<Vector&>().resize(100000); }
#else
void bind(py::class_<Vector>& cls) {
    cls.def("size", [](const Vector& v) { return v.size(); });
}
PyObject* grow(Growable<Vector> self, const Call&) {
    self.open_to_resize().resize(100000);
    Py_RETURN_NONE;
}
PyObject* first(Fixed<Vector> self, const Call&) {
    const Items<double> items = self.open();
    return PyFloat_FromDouble(items.empty() ? 0.0 : items[0]);
}
const Member entries[] = {changes_size<&grow>("grow", {}), keeps_size<&first>("first", {})};
std::size_t size(py::handle object) { return object.cast<const Vector&>().size(); }
#endif
