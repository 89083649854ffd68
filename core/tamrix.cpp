#include "tamrix.h"

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <type_traits>

#if defined(__linux__)
#include <sys/mman.h>
#endif

#include "kernel.h"

namespace tamrix {
namespace {

constexpr const char* kVersion = TAMRIX_VERSION;  // from the build

// The multiply functions are compiled for three x86-64 levels (AVX-512, AVX2,
// baseline) and the loader picks the best the CPU supports; `flatten` inlines the
// whole kernel, the vector's insert loop included, into each variant. Other
// compilers and machines get the one baseline build.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__) && __GNUC__ >= 12
#define TAMRIX_KERNEL \
    __attribute__((target_clones("arch=x86-64-v4", "arch=x86-64-v3", "default"), flatten))
#else
#define TAMRIX_KERNEL
#endif

// Product of two integers modulo 2^bits, computed in the unsigned type of the
// same width so that signed overflow (undefined behaviour) never happens; the
// conversion back to a signed type keeps the low bits (two's complement).
template <typename T>
T wrapping_product(T a, T b) {
    if constexpr (std::is_integral_v<T>) {
        using U = std::make_unsigned_t<T>;
        return static_cast<T>(static_cast<U>(a) * static_cast<U>(b));
    } else {
        return a * b;
    }
}

// A forward iterator over `scalar * x` for the elements x of an array. Handing
// it to vector::insert writes each product once, straight into the reserved
// storage, in a plain loop the compiler vectorises.
template <typename T>
struct ProductIterator {
    using iterator_category = std::forward_iterator_tag;
    using value_type = T;
    using difference_type = std::ptrdiff_t;
    using pointer = const T*;
    using reference = T;

    const T* at;
    T scalar;

    T operator*() const { return wrapping_product(scalar, *at); }
    ProductIterator& operator++() {
        ++at;
        return *this;
    }
    ProductIterator operator++(int) {
        ProductIterator before = *this;
        ++at;
        return before;
    }
    bool operator==(const ProductIterator& other) const { return at == other.at; }
    bool operator!=(const ProductIterator& other) const { return at != other.at; }
};

// One pass, one allocation of exactly vec.size() elements, each written once.
// The elements before the result's first 64-byte boundary are written on their
// own, so that the vectorised body stores only to aligned addresses: an unaligned
// 64-byte store splits across two cache lines and costs about a third more. A
// result shorter than four cache lines is written in one pass (lead_length).
template <typename T, typename Allocator = std::allocator<T>>
std::vector<T, Allocator> scale(const std::vector<T>& vec, T scalar,
                                const Allocator& allocator = Allocator()) {
    std::vector<T, Allocator> result(allocator);
    if (vec.empty()) return result;
    const std::size_t n = vec.size();
    result.reserve(n);
    detail::advise_huge_pages(result.data(), n * sizeof(T));
    const T* data = vec.data();
    const std::size_t head = detail::lead_length(result.data(), n);
    result.insert(result.end(), ProductIterator<T>{data, scalar},
                  ProductIterator<T>{data + head, scalar});
    result.insert(result.end(), ProductIterator<T>{data + head, scalar},
                  ProductIterator<T>{data + n, scalar});
    return result;
}

// The same products written over `out`, which already holds vec.size() elements.
template <typename T>
void scale_into(const std::vector<T>& vec, T scalar, std::vector<T>& out) {
    const T* data = vec.data();
    std::copy(ProductIterator<T>{data, scalar}, ProductIterator<T>{data + vec.size(), scalar},
              out.begin());
}

// The products of the `n` elements at `data` written to `out`: the elements
// before its first 64-byte boundary on their own, as in scale().
template <typename T>
void scale_to(const T* data, std::size_t n, T scalar, T* out) {
    const std::size_t head = detail::lead_length(out, n);
    std::copy(ProductIterator<T>{data, scalar}, ProductIterator<T>{data + head, scalar}, out);
    std::copy(ProductIterator<T>{data + head, scalar}, ProductIterator<T>{data + n, scalar}, out + head);
}

}  // namespace

std::string hello(const std::string& name) { return "Hello " + name; }

std::string get_tamrix_version() { return std::string("Tamrix ") + kVersion; }

TAMRIX_KERNEL std::vector<double> multiply_by_scalar_double(const std::vector<double>& vec,
                                                           double scalar) {
    return scale(vec, scalar);
}

TAMRIX_KERNEL std::vector<int> multiply_by_scalar_int(const std::vector<int>& vec, int scalar) {
    return scale(vec, scalar);
}

TAMRIX_KERNEL std::vector<std::size_t> multiply_by_scalar_size_t(
    const std::vector<std::size_t>& vec, std::size_t scalar) {
    return scale(vec, scalar);
}

}  // namespace tamrix

namespace tamrix::detail {

void advise_huge_pages([[maybe_unused]] void* data, [[maybe_unused]] std::size_t bytes) {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    constexpr std::uintptr_t kHugePage = std::uintptr_t{1} << 21;
    constexpr std::size_t kWorthIt = std::size_t{1} << 22;
    if (bytes < kWorthIt) return;
    const auto begin = reinterpret_cast<std::uintptr_t>(data);
    const std::uintptr_t first = (begin + kHugePage - 1) & ~(kHugePage - 1);
    const std::uintptr_t last = (begin + bytes) & ~(kHugePage - 1);
    if (last > first) madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
#endif
}

TAMRIX_KERNEL std::vector<double, OffsetAllocator<double>> multiply_double_at(
    const std::vector<double>& vec, double scalar, std::size_t offset) {
    return scale(vec, scalar, OffsetAllocator<double>(offset));
}

TAMRIX_KERNEL std::vector<int, OffsetAllocator<int>> multiply_int_at(const std::vector<int>& vec,
                                                                     int scalar,
                                                                     std::size_t offset) {
    return scale(vec, scalar, OffsetAllocator<int>(offset));
}

TAMRIX_KERNEL std::vector<std::size_t, OffsetAllocator<std::size_t>> multiply_size_t_at(
    const std::vector<std::size_t>& vec, std::size_t scalar, std::size_t offset) {
    return scale(vec, scalar, OffsetAllocator<std::size_t>(offset));
}

TAMRIX_KERNEL void multiply_double_into(const std::vector<double>& vec, double scalar,
                                        std::vector<double>& out) {
    scale_into(vec, scalar, out);
}

TAMRIX_KERNEL void multiply_int_into(const std::vector<int>& vec, int scalar,
                                     std::vector<int>& out) {
    scale_into(vec, scalar, out);
}

TAMRIX_KERNEL void multiply_size_t_into(const std::vector<std::size_t>& vec, std::size_t scalar,
                                        std::vector<std::size_t>& out) {
    scale_into(vec, scalar, out);
}

TAMRIX_KERNEL void multiply_double_to(const double* vec, std::size_t n, double scalar, double* out) {
    scale_to(vec, n, scalar, out);
}

TAMRIX_KERNEL void multiply_int_to(const int* vec, std::size_t n, int scalar, int* out) {
    scale_to(vec, n, scalar, out);
}

TAMRIX_KERNEL void multiply_size_t_to(const std::size_t* vec, std::size_t n, std::size_t scalar,
                                      std::size_t* out) {
    scale_to(vec, n, scalar, out);
}

}  // namespace tamrix::detail
