// The one way from a Python object to the vector inside it.
//
// A member first runs whatever Python code its arguments bring (conversions,
// __index__, iteration: code that may initialise, resize or export the very
// vector it was called on), then opens the vector through the gate, which checks
// the instance as it is at that moment:
//   - an instance whose __init__ never ran is refused with TypeError;
//   - a member that changes the size is refused with BufferError while a buffer
//     of the vector is exported (a view points into its storage).
// Construction (__init__, __setstate__) goes the other way: convert first, then
// install the value only if the instance is still empty (install below).
#pragma once

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include <pybind11/pybind11.h>

#include "element_types.h"

namespace tamrix::binding {

namespace py = pybind11;

// What the module knows of the class bound to `Vector`, filled in when the class
// is created; registrations live as long as the process.
template <typename Vector>
struct Bound {
    static inline PyTypeObject* type = nullptr;
    static inline const py::detail::type_info* info = nullptr;
    static inline std::string name;    // "VectorDouble": how every message names the class
    static inline std::string module;  // "tamrix_pybind"
};

// The class's own bound functions that its slots and guards call (the functions
// themselves, not methods), kept as long as the process.
template <typename Vector>
struct Members {
    static inline PyObject* init = nullptr;
    static inline PyObject* getitem = nullptr;
    static inline PyObject* setitem = nullptr;
    static inline PyObject* delitem = nullptr;
    static inline PyObject* reduce = nullptr;
};

template <typename Vector>
bool is_instance(PyObject* object) {
    return Bound<Vector>::type != nullptr && PyObject_TypeCheck(object, Bound<Vector>::type);
}

// The instance a member was called on, not yet checked: the member opens it with
// vector_of once its Python code has run. Reads as the class in signatures.
template <typename Vector>
struct Self {
    PyObject* object;
};

// Messages, the same for every member and slot.
void set_not_initialised(const std::string& class_name);
void set_exported(const std::string& class_name);
[[noreturn]] void throw_already_initialised(const std::string& class_name);

// Live buffer exports per vector (by address). The interpreter lock serialises
// every access.
void add_export(const void* vector);
void remove_export(const void* vector);
bool has_exports(const void* vector);

enum class Resize { no, yes };

// The vector inside `self` (an instance of the class), or null if its __init__
// never ran.
template <typename Vector>
Vector* constructed_vector(PyObject* self) {
    auto holder = reinterpret_cast<py::detail::instance*>(self)->get_value_and_holder(
        Bound<Vector>::info, false);
    if (holder.inst == nullptr || !holder.holder_constructed()) return nullptr;
    return holder.template value_ptr<Vector>();
}

// The gate for C slots: the vector of `self` (an instance of the class), or null
// with a Python exception set.
template <typename Vector>
Vector* open_vector(PyObject* self, Resize resize) {
    Vector* vector = constructed_vector<Vector>(self);
    if (vector == nullptr) {
        set_not_initialised(Bound<Vector>::name);
        return nullptr;
    }
    if (resize == Resize::yes && has_exports(vector)) {
        set_exported(Bound<Vector>::name);
        return nullptr;
    }
    return vector;
}

// The gate for members: the same checks, raised as exceptions.
template <typename Vector>
Vector& vector_of(Self<Vector> self, Resize resize = Resize::no) {
    Vector* vector = open_vector<Vector>(self.object, resize);
    if (vector == nullptr) throw py::error_already_set();
    return *vector;
}

// Makes `value` the vector of a new instance, unless the instance was
// initialised meanwhile (by Python code that the constructor ran, calling
// __init__ or __setstate__ on it again): then TypeError, and the value already
// there stays. The holder is made at once, so no Python code runs while the
// instance has a value but no owner.
template <typename Vector>
void install(py::detail::value_and_holder& v_h, Vector&& value) {
    if (v_h.holder_constructed()) throw_already_initialised(Bound<Vector>::name);
    v_h.value_ptr() = new Vector(std::move(value));
    v_h.type->init_instance(v_h.inst, nullptr);
}

}  // namespace tamrix::binding

namespace pybind11::detail {

// One caster for every bound vector type. The vector types are opaque (bound as
// classes, never converted from lists), and an instance whose __init__ never ran
// is refused: pybind11 would otherwise hand out a value that was never built.
template <typename T>
class type_caster<std::vector<T>, std::enable_if_t<tamrix::binding::is_bound_element<T>>>
    : public type_caster_base<std::vector<T>> {
public:
    bool load(handle src, bool convert) {
        using Vector = std::vector<T>;
        if (src && tamrix::binding::is_instance<Vector>(src.ptr()) &&
            tamrix::binding::open_vector<Vector>(src.ptr(), tamrix::binding::Resize::no) == nullptr) {
            throw error_already_set();
        }
        return type_caster_base<Vector>::load(src, convert);
    }
};

template <typename Vector>
struct type_caster<tamrix::binding::Self<Vector>> {
    static constexpr auto name = make_caster<Vector>::name;
    bool load(handle src, bool) {
        if (!tamrix::binding::is_instance<Vector>(src.ptr())) return false;
        value.object = src.ptr();
        return true;
    }
    operator tamrix::binding::Self<Vector>&() { return value; }
    template <typename U>
    using cast_op_type = tamrix::binding::Self<Vector>&;

private:
    tamrix::binding::Self<Vector> value{};
};

}  // namespace pybind11::detail
