// How pybind11's functions of the module (the multiply functions) take their
// arguments: a vector through the gate, a scalar through the module's own
// conversion, each spelled the same in signatures under every pybind11 series.
//
// A vector argument is only an instance of its class (a subclass's too),
// initialised, handed over as a const reference; the result vector is moved into
// a new instance that the module makes. pybind11 registers nothing for the vector
// types: no other code in the process (another pybind11 extension included) can
// obtain one as std::vector<T>&.
//
// A scalar converts as an item does (convert.h: to_item), once; its own
// exception passes through. pybind11 3 would write a double argument as
// "typing.SupportsFloat | typing.SupportsIndex"; Plain<T> reads "float" or "int"
// under both series, so that the docstrings read the same.
#pragma once

#include <type_traits>
#include <utility>
#include <vector>

#include <pybind11/pybind11.h>

#include "convert.h"
#include "vector_gate.h"

namespace tamrix::binding {

template <typename T>
struct Plain {
    T value;
};

// Wraps a function R(A, S) so that its scalar S is spelled as a Plain<S>.
template <typename R, typename A, typename S>
auto with_plain_scalar(R (*function)(A, S)) {
    return [function](A vec, Plain<S> scalar) -> R { return function(vec, scalar.value); };
}

}  // namespace tamrix::binding

namespace pybind11::detail {

template <typename T>
struct type_caster<tamrix::binding::Plain<T>> {
    static constexpr auto name = const_name<std::is_floating_point<T>::value>("float", "int");

    bool load(handle src, bool) {
        using namespace tamrix::binding;
        try {
            return to_item(src.ptr(), &value.value) == Conversion::done;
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
class type_caster<std::vector<T>, std::enable_if_t<tamrix::binding::is_bound_element<T>>> {
    using Vector = std::vector<T>;

public:
    static constexpr auto name = const_name(tamrix::binding::ElementTraits<T>::qualified);

    bool load(handle src, bool) {
        using namespace tamrix::binding;
        if (!src || !is_instance<T>(src.ptr())) return false;
        try {
            vector_ = &Gate<T>::read_only(src.ptr());
        } catch (const PythonError&) {
            throw error_already_set();
        }
        return true;
    }

    static handle cast(Vector&& result, return_value_policy, handle) {
        return tamrix::binding::Gate<T>::new_instance(std::move(result));
    }

    operator const Vector&() const { return *vector_; }
    template <typename U>
    using cast_op_type = const Vector&;

private:
    const Vector* vector_ = nullptr;
};

}  // namespace pybind11::detail
