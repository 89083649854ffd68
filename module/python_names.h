// Argument types that convert exactly as pybind11 converts the type they wrap,
// but are written in signatures with a fixed Python name.
//
// pybind11 2.x writes a double argument as "float", an integer argument as
// "int", a buffer as "Buffer" and an iterable as "Iterable". pybind11 3 writes
// "typing.SupportsFloat | typing.SupportsIndex", "collections.abc.Iterable" and
// so on. The signatures are what users read in help() and what the docstring
// toolkit parses, so the module spells every argument through these wrappers
// and its docstrings read the same under both series.
#pragma once

#include <type_traits>
#include <utility>

#include <pybind11/pybind11.h>

namespace tamrix::binding {

// A number: a double reads "float", any integer type "int".
template <typename T>
struct Plain {
    T value;
};

// Any object that exports a buffer; reads "Buffer".
struct AnyBuffer {
    pybind11::buffer object;
};

// Any object that Python could iterate; reads "Iterable". Whether it really is
// iterable is up to its __iter__, which the member calls once.
struct AnyIterable {
    pybind11::handle object;
};

// Any object with __index__ (int, bool, numpy integers); reads "int". The member
// calls __index__ itself, so that an index of any size gets an IndexError.
struct AnyIndex {
    pybind11::handle object;
};

// Any object, looked up by value among the items (membership, count, remove);
// reads as the element type does.
template <typename T>
struct Key {
    pybind11::handle object;
};

// The result of a vector's __iter__; reads "Iterator[float]" or "Iterator[int]".
template <typename T>
struct IteratorOf {
    pybind11::object object;
};

// Wraps a function R(A, S) so that its scalar S is spelled as a Plain<S>. The
// wrapped function is still the one that runs, with the scalar pybind11 converted.
template <typename R, typename A, typename S>
auto with_plain_scalar(R (*function)(A, S)) {
    return [function](A vec, Plain<S> scalar) -> R { return function(vec, scalar.value); };
}

}  // namespace tamrix::binding

namespace pybind11::detail {

// Holds the loaded Wrapper and hands it to the bound function.
template <typename Wrapper>
struct holding_caster {
    operator Wrapper*() { return &value; }
    operator Wrapper&() { return value; }
    operator Wrapper&&() && { return std::move(value); }
    template <typename T>
    using cast_op_type = movable_cast_op_type<T>;

protected:
    Wrapper value;
};

// Loads a Wrapper{Inner} with pybind11's own caster for Inner.
template <typename Wrapper, typename Inner>
struct wrapping_caster : holding_caster<Wrapper> {
    bool load(handle src, bool convert) {
        make_caster<Inner> inner;
        if (!inner.load(src, convert)) return false;
        this->value = Wrapper{cast_op<Inner&&>(std::move(inner))};
        return true;
    }
};

// How a number of type T reads in signatures: "float" or "int".
template <typename T>
constexpr auto number_name() {
    return const_name<std::is_floating_point<T>::value>("float", "int");
}

template <typename T>
struct type_caster<tamrix::binding::Plain<T>> : wrapping_caster<tamrix::binding::Plain<T>, T> {
    static constexpr auto name = number_name<T>();
};

template <>
struct type_caster<tamrix::binding::AnyBuffer>
    : wrapping_caster<tamrix::binding::AnyBuffer, pybind11::buffer> {
    static constexpr auto name = const_name("Buffer");
};

// The casters below load a Wrapper{handle} for the objects they accept, without
// calling Python.
template <>
struct type_caster<tamrix::binding::AnyIterable> : holding_caster<tamrix::binding::AnyIterable> {
    static constexpr auto name = const_name("Iterable");
    // What PyObject_GetIter will try: __iter__, or the sequence protocol.
    bool load(handle src, bool) {
        if (Py_TYPE(src.ptr())->tp_iter == nullptr && !PySequence_Check(src.ptr())) return false;
        this->value.object = src;
        return true;
    }
};

template <>
struct type_caster<tamrix::binding::AnyIndex> : holding_caster<tamrix::binding::AnyIndex> {
    static constexpr auto name = const_name("int");
    bool load(handle src, bool) {
        if (!PyIndex_Check(src.ptr())) return false;
        this->value.object = src;
        return true;
    }
};

template <typename T>
struct type_caster<tamrix::binding::Key<T>> : holding_caster<tamrix::binding::Key<T>> {
    static constexpr auto name = number_name<T>();
    bool load(handle src, bool) {
        this->value.object = src;
        return true;
    }
};

template <typename T>
struct type_caster<tamrix::binding::IteratorOf<T>> {
    static constexpr auto name = const_name("Iterator[") + number_name<T>() + const_name("]");
    static handle cast(tamrix::binding::IteratorOf<T> src, return_value_policy, handle) {
        return src.object.release();
    }
};

}  // namespace pybind11::detail
