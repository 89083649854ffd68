// The one way from a Python object to the vector inside it, and the types that
// say what a member may do with it.
//
// A member first runs whatever Python code its arguments bring (conversions,
// __index__, iteration: code that may initialise, resize or export the very
// vector it was called on), then opens the vector through the gate, which checks
// the instance as it is at that moment:
//   - an instance whose __init__ never ran is refused with TypeError;
//   - a change of size is refused with BufferError while a buffer of the vector
//     is exported (a view points into its storage).
//
// The permission to resize is a type. A member that keeps the size gets a
// Fixed<Vector>, which opens only as Items<T>: the items, readable and writable,
// with no way to change their number. A member that changes the size gets a
// Growable<Vector>, the only way to the std::vector itself, and only after the
// export check. The functions of the module receive a vector as a const
// reference (the caster at the end of this file); nothing else hands one out.
//
// Construction (__init__, __setstate__) goes the other way: convert first, then
// install the value only if the instance is still empty (install below).
#pragma once

#include <cstddef>
#include <memory>
#include <new>
#include <optional>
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
    static inline std::string name;       // "VectorDouble": how every message names the class
    static inline std::string qualified;  // "tamrix_pybind.VectorDouble": how signatures name it
};

template <typename Vector>
bool is_instance(PyObject* object) {
    return Bound<Vector>::type != nullptr && PyObject_TypeCheck(object, Bound<Vector>::type);
}

// Messages, the same for every member and slot.
void set_not_initialised(const std::string& class_name);
void set_exported(const std::string& class_name);
[[noreturn]] void throw_already_initialised(const std::string& class_name);

// What an instance carries beyond pybind11's own fields: its live buffer exports
// and, while there are any, the length they all report (the size cannot change
// until the last is released).
struct ExportState {
    Py_ssize_t exports;
    Py_ssize_t shape;
};

// How many bytes each class adds to pybind11's instance: the export state, and
// the element type's layout tag in pointers, so that no two classes have the
// same instance size and CPython refuses to swap their __class__.
constexpr Py_ssize_t extra_instance_size(int layout_tag) {
    return static_cast<Py_ssize_t>(sizeof(ExportState) + layout_tag * sizeof(void*));
}

// The export state sits right after pybind11's fields, inside the class's own
// size (a subclass puts its __dict__ and __weakref__ after it). Python allocates
// instances zeroed: no exports.
inline ExportState& export_state(PyObject* self) {
    return *reinterpret_cast<ExportState*>(reinterpret_cast<char*>(self) + sizeof(py::detail::instance));
}

// A fixed number of items in place: read and write them, never resize.
template <typename T>
class Items {
public:
    Items(T* data, std::size_t size) : data_(data), size_(size) {}
    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    T* data() const { return data_; }
    T* begin() const { return data_; }
    T* end() const { return data_ + size_; }
    T& operator[](std::size_t i) const { return data_[i]; }

private:
    T* data_;
    std::size_t size_;
};

template <typename Vector>
class Fixed;
template <typename Vector>
class Growable;
template <typename Vector>
void install(PyObject* self, Vector&& value);

// The vector inside an instance, for the classes below only.
template <typename Vector>
class Gate {
    // The vector inside `self` (an instance of the class), or null if its
    // __init__ never ran.
    static Vector* constructed(PyObject* self) {
        auto* inst = reinterpret_cast<py::detail::instance*>(self);
        // An instance of these classes holds one C++ value: pybind11's simple
        // layout, read directly.
        if (inst->simple_layout) {
            return inst->simple_holder_constructed ? static_cast<Vector*>(inst->simple_value_holder[0])
                                                   : nullptr;
        }
        auto holder = inst->get_value_and_holder(Bound<Vector>::info, false);
        if (holder.inst == nullptr || !holder.holder_constructed()) return nullptr;
        return holder.template value_ptr<Vector>();
    }

    // `constructed`, or null with TypeError set.
    static Vector* opened(PyObject* self) {
        Vector* vector = constructed(self);
        if (vector == nullptr) set_not_initialised(Bound<Vector>::name);
        return vector;
    }

    friend class Fixed<Vector>;
    friend class Growable<Vector>;
    friend void install<Vector>(PyObject* self, Vector&& value);
};

// The instance a member that keeps the size was called on, not yet checked: the
// member opens it once its Python code has run.
template <typename Vector>
class Fixed {
public:
    using vector_type = Vector;
    using T = typename Vector::value_type;

    explicit Fixed(PyObject* object) : object_(object) {}
    PyObject* object() const { return object_; }

    bool initialised() const { return Gate<Vector>::constructed(object_) != nullptr; }

    // The items, or nullopt with TypeError set if __init__ never ran.
    std::optional<Items<T>> opened() const {
        Vector* vector = Gate<Vector>::opened(object_);
        if (vector == nullptr) return std::nullopt;
        return Items<T>(vector->data(), vector->size());
    }

    // The items; throws if __init__ never ran.
    Items<T> open() const {
        std::optional<Items<T>> items = opened();
        if (!items) throw py::error_already_set();
        return *items;
    }

    // The whole vector, read only (to copy it, compare it, or hand it to Tamrix);
    // null with TypeError set if __init__ never ran. It stays at the same address
    // for the instance's life.
    const Vector* read_only() const { return Gate<Vector>::opened(object_); }

private:
    PyObject* object_;
};

// The instance a member that changes the size was called on.
template <typename Vector>
class Growable : public Fixed<Vector> {
public:
    using Fixed<Vector>::Fixed;

    // The vector itself, to resize: throws TypeError if __init__ never ran and
    // BufferError while a buffer of it is exported.
    Vector& open_to_resize() const {
        Vector* vector = Gate<Vector>::opened(this->object());
        if (vector == nullptr) throw py::error_already_set();
        if (export_state(this->object()).exports != 0) {
            set_exported(Bound<Vector>::name);
            throw py::error_already_set();
        }
        return *vector;
    }
};

// Makes `value` the vector of a new instance, unless the instance was
// initialised meanwhile (by Python code that the constructor ran, calling
// __init__ or __setstate__ on it again): then TypeError, and the value already
// there stays. The holder is made at once, so no Python code runs while the
// instance has a value but no owner. (pybind11 would also enter the instance in
// its registry of C++ pointers, which only serves to find the Python object of
// a pointer that C++ code returns; no function of the module returns one.)
template <typename Vector>
void install(PyObject* self, Vector&& value) {
    if (Gate<Vector>::constructed(self) != nullptr) throw_already_initialised(Bound<Vector>::name);
    auto* inst = reinterpret_cast<py::detail::instance*>(self);
    auto v_h = inst->get_value_and_holder(Bound<Vector>::info, false);
    auto owner = std::make_unique<Vector>(std::move(value));
    v_h.value_ptr() = owner.get();
    new (std::addressof(v_h.template holder<std::unique_ptr<Vector>>())) std::unique_ptr<Vector>(std::move(owner));
    v_h.set_holder_constructed();
    inst->owned = true;
}

// The type's tp_dealloc: frees what install() and new_instance() built. An
// instance that pybind11 laid out or registered otherwise goes to pybind11's own.
template <typename Vector>
void slot_dealloc(PyObject* self) {
    auto* inst = reinterpret_cast<py::detail::instance*>(self);
    if (!inst->simple_layout || inst->simple_instance_registered || inst->has_patients) {
        py::detail::pybind11_object_dealloc(self);
        return;
    }
    PyTypeObject* type = Py_TYPE(self);
    if (inst->weakrefs != nullptr) PyObject_ClearWeakRefs(self);
    if (inst->simple_holder_constructed) {
        using Holder = std::unique_ptr<Vector>;
        reinterpret_cast<Holder*>(&inst->simple_value_holder[1])->~Holder();
        inst->simple_holder_constructed = false;
    }
    type->tp_free(self);
    Py_DECREF(type);
}

// A new instance of the class holding `value`, or null with an exception set.
// It is laid out as pybind11's tp_new lays out an instance of a class with one
// C++ type (its simple layout), without pybind11's per-call lookups.
template <typename Vector>
PyObject* new_instance(Vector&& value) {
    PyTypeObject* type = Bound<Vector>::type;
    auto self = py::reinterpret_steal<py::object>(type->tp_alloc(type, 0));
    if (!self) return nullptr;
    auto* inst = reinterpret_cast<py::detail::instance*>(self.ptr());
    inst->simple_layout = true;
    inst->owned = true;
    install(self.ptr(), std::move(value));
    return self.release().ptr();
}

}  // namespace tamrix::binding

namespace pybind11::detail {

// How the functions of the module receive a vector: only a real instance of its
// class (a subclass's included; never another object through pybind11's
// cross-module conduit), opened through the gate, as a const reference. A
// function that asks for `Vector&` or `Vector*` does not compile.
template <typename T>
class type_caster<std::vector<T>, std::enable_if_t<tamrix::binding::is_bound_element<T>>>
    : public type_caster_base<std::vector<T>> {
    using Vector = std::vector<T>;

public:
    bool load(handle src, bool) {
        if (!src || !tamrix::binding::is_instance<Vector>(src.ptr())) return false;
        vector_ = tamrix::binding::Fixed<Vector>(src.ptr()).read_only();
        if (vector_ == nullptr) throw error_already_set();
        return true;
    }

    // A result (a multiply's) is moved into a new instance.
    using type_caster_base<Vector>::cast;
    static handle cast(Vector&& result, return_value_policy, handle) {
        return tamrix::binding::new_instance(std::move(result));
    }

    operator const Vector&() const { return *vector_; }
    operator Vector&() = delete;
    operator Vector*() = delete;
    template <typename U>
    using cast_op_type = const Vector&;

private:
    const Vector* vector_ = nullptr;
};

}  // namespace pybind11::detail
