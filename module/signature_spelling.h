// The scalar argument of the multiply functions, spelled the same in signatures
// under every pybind11 series.
//
// pybind11 2.x writes a double argument as "float" and an integer argument as
// "int"; pybind11 3 writes "typing.SupportsFloat | typing.SupportsIndex" and so
// on. The signatures are what users read in help() and what the docstring
// toolkit parses, so the module spells the scalar through Plain<T> and its
// docstrings read the same under both series. (The vector classes' members
// carry their signatures in their own table: member_table.h.)
#pragma once

#include <type_traits>
#include <utility>

#include <pybind11/pybind11.h>

namespace tamrix::binding {

// A number: a double reads "float", any integer type "int". It converts exactly
// as pybind11 converts T.
template <typename T>
struct Plain {
    T value;
};

// Wraps a function R(A, S) so that its scalar S is spelled as a Plain<S>. The
// wrapped function is still the one that runs, with the scalar pybind11 converted.
template <typename R, typename A, typename S>
auto with_plain_scalar(R (*function)(A, S)) {
    return [function](A vec, Plain<S> scalar) -> R { return function(vec, scalar.value); };
}

}  // namespace tamrix::binding

namespace pybind11::detail {

template <typename T>
struct type_caster<tamrix::binding::Plain<T>> {
    static constexpr auto name = const_name<std::is_floating_point<T>::value>("float", "int");

    bool load(handle src, bool convert) {
        make_caster<T> inner;
        if (!inner.load(src, convert)) return false;
        value.value = cast_op<T>(inner);
        return true;
    }
    operator tamrix::binding::Plain<T>&() { return value; }
    template <typename U>
    using cast_op_type = tamrix::binding::Plain<T>&;

private:
    tamrix::binding::Plain<T> value{};
};

}  // namespace pybind11::detail
