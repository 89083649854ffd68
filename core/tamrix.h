// Tamrix: a greeting, a version query and element-wise scaling of vectors.
//
// Every function is pure: arguments are read, never changed, and the result is a
// fresh value owned by the caller. Integer arithmetic wraps; nothing here throws
// except std::bad_alloc when memory runs out.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace tamrix {

// Returns "Hello " followed by `name`, byte for byte.
//   hello("World") == "Hello World"
//   hello("") == "Hello "
std::string hello(const std::string& name);

// Returns the product name and the release, "Tamrix " followed by TAMRIX_VERSION.
std::string get_tamrix_version();

// Each returns a new vector whose element i is `scalar * vec[i]`; the result's
// capacity equals its size and `vec` is untouched.
//   multiply_by_scalar_double({1.5, -2.0}, 2.0) == {3.0, -4.0}   (IEEE products)
//   multiply_by_scalar_int({2147483647}, 2) == {-2}               (wraps mod 2^32)
//   multiply_by_scalar_size_t({1ull << 63}, 2) == {0}             (wraps mod 2^64)
std::vector<double> multiply_by_scalar_double(const std::vector<double>& vec, double scalar);
std::vector<int> multiply_by_scalar_int(const std::vector<int>& vec, int scalar);
std::vector<std::size_t> multiply_by_scalar_size_t(const std::vector<std::size_t>& vec,
                                                   std::size_t scalar);

}  // namespace tamrix
