#include "tamrix.h"

#include <type_traits>

namespace tamrix {
namespace {

constexpr const char* kVersion = "1.0.5";

// Product of two integers modulo 2^bits, computed in the unsigned type of the
// same width so that signed overflow (undefined behaviour) never happens. The
// conversion back to a signed type is modular since C++20 and in every compiler
// this builds with.
template <typename T>
T wrapping_product(T a, T b) {
    if constexpr (std::is_integral_v<T>) {
        using U = std::make_unsigned_t<T>;
        return static_cast<T>(static_cast<U>(a) * static_cast<U>(b));
    } else {
        return a * b;
    }
}

template <typename T>
std::vector<T> scale(const std::vector<T>& vec, T scalar) {
    std::vector<T> result;
    if (!vec.empty()) {
        result.reserve(vec.size());
    }
    for (const T x : vec) {
        result.push_back(wrapping_product(scalar, x));
    }
    return result;
}

}  // namespace

std::string hello(const std::string& name) { return "Hello " + name; }

std::string get_tamrix_version() { return std::string("Tamrix ") + kVersion; }

std::vector<double> multiply_by_scalar_double(const std::vector<double>& vec, double scalar) {
    return scale(vec, scalar);
}

std::vector<int> multiply_by_scalar_int(const std::vector<int>& vec, int scalar) {
    return scale(vec, scalar);
}

std::vector<std::size_t> multiply_by_scalar_size_t(const std::vector<std::size_t>& vec,
                                                   std::size_t scalar) {
    return scale(vec, scalar);
}

}  // namespace tamrix
