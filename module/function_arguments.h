// How pybind11's functions of the module (the multiply functions) take their
// arguments: a vector through the gate, a scalar through the module's own
// conversion, each spelled the same in signatures under every pybind11 series.
//
// A vector argument is only an instance of its class (a subclass's too),
// initialised, handed over as a const reference to its items and pinned for the
// call (the caster lives until the call returns); the result's items are moved
// into a new instance that the module makes. The function runs with the
// interpreter's lock released once the vector is long enough for that to pay
// (kUnlockedFrom): other threads run meanwhile, and the pin refuses them a
// change of the vector's size. pybind11 registers nothing for the vector types:
// no other code in the process (another pybind11 extension included) can obtain
// their items, and a function of this module that asks for them mutably does not
// compile.
//
// A scalar converts as an item does (convert.h: to_item), once; its own
// exception passes through, and an integer out of range is a one-line TypeError
// naming it and the range, as for an item. pybind11 3 would write a double
// argument as "typing.SupportsFloat | typing.SupportsIndex"; Plain<T> reads
// "float" or "int" under both series, so that the docstrings read the same.
#pragma once

#include <optional>
#include <type_traits>
#include <utility>

#include <pybind11/pybind11.h>

#include "allocation_advice.h"
#include "convert.h"
#include "vector_change.h"

namespace tamrix::binding {

template <typename T>
struct Plain {
    T value;
};

// A vector argument of a module function: its items (pinned for the call) and
// its instance, whose class the function's result takes.
template <typename T>
struct VectorArgument {
    const ItemArray<T>* items;
    PyObject* instance;
};

// A module function's result: a new vector of the class of `like`.
template <typename T>
struct VectorResult {
    ItemArray<T> items;
    PyObject* like;
};

// Wraps a Core multiply kernel, void(const T* items, n, S scalar, T* out), as
// a function from a vector and a scalar to a new vector of the argument's
// class: its scalar S spelled as a Plain<S>, the result's block allocated here
// (exactly n items, a large one advised onto huge pages) and written once by
// the kernel, a long vector read with the lock released (the result is seen by
// no other thread until the call returns it).
template <typename T, typename S>
auto with_plain_scalar(void (*kernel)(const T*, std::size_t, S, T*)) {
    return [kernel](VectorArgument<T> vec, Plain<S> scalar) -> VectorResult<T> {
        const std::size_t n = vec.items->size();
        const Unlocked unlocked(n >= kUnlockedFrom);
        ItemArray<T> result;
        result.reserve(n);
        tamrix::detail::advise_huge_pages(result.data(), n * sizeof(T));
        kernel(vec.items->data(), n, scalar.value, result.append_uninitialised(n));
        return {std::move(result), vec.instance};
    };
}

}  // namespace tamrix::binding

namespace pybind11::detail {

template <typename T>
struct type_caster<tamrix::binding::Plain<T>> {
    static constexpr auto name = const_name<std::is_floating_point<T>::value>("float", "int");

    bool load(handle src, bool) {
        using namespace tamrix::binding;
        try {
            switch (to_item(src.ptr(), &value.value)) {
                case Conversion::done: return true;
                case Conversion::out_of_range:
                    raise(PyExc_TypeError, "scalar " + short_repr(src.ptr()) + " is outside the range of a " +
                                               ElementTraits<T>::description + " (" + ElementTraits<T>::range + ")");
                default: return false;
            }
        } catch (const PythonError&) {
            throw error_already_set();
        }
    }
    operator tamrix::binding::Plain<T>&() { return value; }
    template <typename U>
    using cast_op_type = tamrix::binding::Plain<T>&;

private:
    tamrix::binding::Plain<T> value{};
};

template <typename T>
class type_caster<tamrix::binding::ItemArray<T>, std::enable_if_t<tamrix::binding::is_bound_element<T>>> {
    using Vector = tamrix::binding::ItemArray<T>;

public:
    static constexpr auto name = const_name(tamrix::binding::ElementTraits<T>::qualified);

    bool load(handle src, bool) {
        using namespace tamrix::binding;
        if (!src || !is_instance<T>(src.ptr())) return false;
        try {
            reading_.emplace(src.ptr());
        } catch (const PythonError&) {
            throw error_already_set();
        }
        instance_ = src.ptr();
        return true;
    }

    operator const Vector&() const { return reading_->get(); }
    template <typename U>
    using cast_op_type = const Vector&;

protected:
    std::optional<tamrix::binding::Reading<T>> reading_;
    PyObject* instance_ = nullptr;
};

// The vector with its instance (the caller's argument, alive for the call).
template <typename T>
class type_caster<tamrix::binding::VectorArgument<T>> : public type_caster<tamrix::binding::ItemArray<T>> {
public:
    operator tamrix::binding::VectorArgument<T>() { return {&this->reading_->get(), this->instance_}; }
    template <typename U>
    using cast_op_type = tamrix::binding::VectorArgument<T>;
};

template <typename T>
struct type_caster<tamrix::binding::VectorResult<T>> {
    static constexpr auto name = const_name(tamrix::binding::ElementTraits<T>::qualified);

    static handle cast(tamrix::binding::VectorResult<T>&& result, return_value_policy, handle) {
        return tamrix::binding::new_instance<T>(std::move(result.items), result.like);
    }
};

}  // namespace pybind11::detail
