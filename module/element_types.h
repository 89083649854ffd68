// The element types that the module binds as vector classes, and every fact the
// bindings need about each of them. Binding another element type is one entry
// here (a traits specialisation and its place in BoundElements) plus one bind
// line in the module.
#pragma once

#include <cstddef>
#include <type_traits>

#include "buffer_format.h"

namespace tamrix::binding {

// Only the specialisations below exist: any other element type fails to compile.
template <typename T>
struct ElementTraits;

// name:        the Python class
// qualified:   the class as signatures name it (module and class)
// code:        the buffer format letter
// kind:        what kind of number an item is (for matching buffer formats)
// description: the item in error messages
// range:       the values an item holds, in error messages
// python_name: the Python type an item converts to and from
// numpy_dtype: the numpy dtype with the same items
// multiply:    the module function that multiplies the class's vectors
// arrow_format: the Arrow format of the same items
// layout_tag:  makes the class's instances (and its iterators') a size no other
//              class has, so that CPython refuses to swap their __class__
template <>
struct ElementTraits<double> {
    static constexpr char name[] = "VectorDouble";
    static constexpr char qualified[] = "tamrix_pybind.VectorDouble";
    static constexpr char code = 'd';
    static constexpr Kind kind = Kind::Float;
    static constexpr const char* description = "native double";
    static constexpr const char* range = "about -1.8e308 to 1.8e308";
    static constexpr const char* python_name = "float";
    static constexpr const char* numpy_dtype = "float64";
    static constexpr const char* multiply = "multiply_by_scalar_double";
    static constexpr const char* arrow_format = "g";
    static constexpr int layout_tag = 1;
};

template <>
struct ElementTraits<int> {
    static constexpr char name[] = "VectorInt";
    static constexpr char qualified[] = "tamrix_pybind.VectorInt";
    static constexpr char code = 'i';
    static constexpr Kind kind = Kind::Signed;
    static constexpr const char* description = "native 32-bit signed int";
    static constexpr const char* range = "-2147483648 to 2147483647";
    static constexpr const char* python_name = "int";
    static constexpr const char* numpy_dtype = "int32";
    static constexpr const char* multiply = "multiply_by_scalar_int";
    static constexpr const char* arrow_format = "i";
    static constexpr int layout_tag = 2;
};

template <>
struct ElementTraits<std::size_t> {
    static constexpr char name[] = "VectorULongInt";
    static constexpr char qualified[] = "tamrix_pybind.VectorULongInt";
    static constexpr char code = 'Q';
    static constexpr Kind kind = Kind::Unsigned;
    static constexpr const char* description = "native 64-bit unsigned int";
    static constexpr const char* range = "0 to 18446744073709551615";
    static constexpr const char* python_name = "int";
    static constexpr const char* numpy_dtype = "uint64";
    static constexpr const char* multiply = "multiply_by_scalar_size_t";
    static constexpr const char* arrow_format = "L";
    static constexpr int layout_tag = 3;
};

template <typename... T>
struct ElementList {};

// Every element type that has a vector class.
using BoundElements = ElementList<double, int, std::size_t>;

template <typename T, typename... Listed>
constexpr bool listed_in(ElementList<Listed...>) {
    return (false || ... || std::is_same_v<T, Listed>);
}

template <typename T>
constexpr bool is_bound_element = listed_in<T>(BoundElements{});

template <typename... T>
constexpr bool layout_tags_are_distinct(ElementList<T...>) {
    constexpr int tags[] = {ElementTraits<T>::layout_tag...};
    for (std::size_t i = 0; i < sizeof...(T); ++i) {
        if (tags[i] <= 0) return false;
        for (std::size_t j = i + 1; j < sizeof...(T); ++j) {
            if (tags[i] == tags[j]) return false;
        }
    }
    return true;
}

static_assert(layout_tags_are_distinct(BoundElements{}),
              "each element type needs a positive layout tag of its own");

}  // namespace tamrix::binding
