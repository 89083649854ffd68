// The gate's messages.
#include "vector_gate.h"

namespace tamrix::binding {

// Locked<T> throws this before raising a pin, so its failed constructor, whose destructor never
// runs, leaves no count behind.
void raise_not_initialised(const char* class_name) {
    raise(PyExc_TypeError, std::string(class_name) + " object is not initialised: its __init__ was not called");
}

void raise_already_initialised(const char* class_name) {
    raise(PyExc_TypeError, std::string(class_name) +
                               " object is already initialised: __init__ and __setstate__ only fill a new instance");
}

// Concerns changes of size only: set_slice writes an equal number of items in place, without
// `change`, even while a view is alive.
void raise_exported(const char* class_name) {
    raise(PyExc_BufferError,
          "cannot resize " + std::string(class_name) +
              " while a buffer of it is exported (a memoryview, a numpy array, a pandas Series or Index, or Arrow "
              "data held by pyarrow, polars or DuckDB views its memory); release the view first, or hand over a copy "
              "instead: vector.copy(), numpy.array(vector), pandas.Series(vector, copy=True)");
}

void raise_pinned(const char* class_name) {
    raise(PyExc_BufferError, "cannot resize " + std::string(class_name) +
                                 " while one of its operations reads its items (a multiply on another thread, or Python "
                                 "code that the operation runs, such as a key, __eq__ or a conversion)");
}

// `what` follows the class name and a space, so callers pass just the ending, such as "index out
// of range".
void raise_index_error(const char* class_name, const char* what) {
    raise(PyExc_IndexError, std::string(class_name) + " " + what);
}

// set_slice calls this before its first write, leaving the vector as it was: with five items,
// v[::2] = [x, y] arrives as `given` 2, `selected` 3.
void raise_extended_slice_size(std::size_t given, Py_ssize_t selected) {
    raise(PyExc_ValueError, "attempt to assign sequence of size " + std::to_string(given) +
                                " to extended slice of size " + std::to_string(selected));
}

}  // namespace tamrix::binding
