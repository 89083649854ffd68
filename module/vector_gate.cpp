// The gate's messages.
#include "vector_gate.h"

namespace tamrix::binding {

void raise_not_initialised(const char* class_name) {
    raise(PyExc_TypeError, std::string(class_name) + " object is not initialised: its __init__ was not called");
}

void raise_already_initialised(const char* class_name) {
    raise(PyExc_TypeError, std::string(class_name) +
                               " object is already initialised: __init__ and __setstate__ only fill a new instance");
}

void raise_exported(const char* class_name) {
    raise(PyExc_BufferError,
          "cannot resize " + std::string(class_name) +
              " while a buffer of it is exported (a memoryview or numpy array views its memory); "
              "release the view first, or copy it with numpy.array(vector)");
}

void raise_pinned(const char* class_name) {
    raise(PyExc_BufferError, "cannot resize " + std::string(class_name) +
                                 " while one of its operations reads its items (a multiply on another thread, or Python "
                                 "code that the operation runs, such as a key, __eq__ or a conversion)");
}

void raise_index_error(const char* class_name, const char* what) {
    raise(PyExc_IndexError, std::string(class_name) + " " + what);
}

}  // namespace tamrix::binding
