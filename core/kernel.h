// The multiply kernel's internals, for the tests, the benchmark and callers that
// keep their items in storage of their own: the same per-CPU code as the public
// multiply functions, with the result placed at a chosen distance from a cache
// line, written into an existing vector, or written to a block of the caller's.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>
#include <vector>

#include "allocation_advice.h"

namespace tamrix::detail {

// Results are written so that the vectorised body stores to 64-byte aligned
// addresses (a whole cache line, and a whole AVX-512 register, per store), from
// kAlignedFrom bytes on.
constexpr std::size_t kStoreAlignment = 64;

// Elements to write before the first 64-byte boundary of `first`, at most `n`.
template <typename T>
std::size_t head_length(const T* first, std::size_t n) {
    const auto misalignment = reinterpret_cast<std::uintptr_t>(first) % kStoreAlignment;
    if (misalignment == 0 || misalignment % sizeof(T) != 0) return 0;
    const std::size_t head = (kStoreAlignment - misalignment) / sizeof(T);
    return head < n ? head : n;
}

// Results shorter than this many bytes are written in one pass: for them the
// elements before the first boundary, written on their own, cost more than the
// aligned stores save (and how many there are would follow where the allocator
// put the result).
constexpr std::size_t kAlignedFrom = 4 * kStoreAlignment;

// Elements to write on their own before the vectorised body: those before the
// first 64-byte boundary of `first`, none for a short result.
template <typename T>
std::size_t lead_length(const T* first, std::size_t n) {
    return n * sizeof(T) < kAlignedFrom ? 0 : head_length(first, n);
}

// An allocator whose blocks start `offset` bytes past a 64-byte boundary.
template <typename T>
struct OffsetAllocator {
    using value_type = T;
    std::size_t offset;  // a multiple of alignof(T), below 64

    explicit OffsetAllocator(std::size_t offset_bytes) : offset(offset_bytes) {}
    template <typename U>
    OffsetAllocator(const OffsetAllocator<U>& other) : offset(other.offset) {}

    T* allocate(std::size_t n) {
        void* base = ::operator new(n * sizeof(T) + kStoreAlignment,
                                    std::align_val_t(kStoreAlignment));
        return reinterpret_cast<T*>(static_cast<char*>(base) + offset);
    }
    void deallocate(T* p, std::size_t) {
        ::operator delete(reinterpret_cast<char*>(p) - offset, std::align_val_t(kStoreAlignment));
    }
    friend bool operator==(const OffsetAllocator& a, const OffsetAllocator& b) {
        return a.offset == b.offset;
    }
    friend bool operator!=(const OffsetAllocator& a, const OffsetAllocator& b) { return !(a == b); }
};

// The public multiply, but the result lives at `offset` bytes past a boundary.
std::vector<double, OffsetAllocator<double>> multiply_double_at(const std::vector<double>& vec,
                                                                double scalar, std::size_t offset);
std::vector<int, OffsetAllocator<int>> multiply_int_at(const std::vector<int>& vec, int scalar,
                                                       std::size_t offset);
std::vector<std::size_t, OffsetAllocator<std::size_t>> multiply_size_t_at(
    const std::vector<std::size_t>& vec, std::size_t scalar, std::size_t offset);

// The same products written over `out`, which has vec.size() elements already
// (and so already faulted-in pages): the memory-bandwidth floor of the kernel.
void multiply_double_into(const std::vector<double>& vec, double scalar, std::vector<double>& out);
void multiply_int_into(const std::vector<int>& vec, int scalar, std::vector<int>& out);
void multiply_size_t_into(const std::vector<std::size_t>& vec, std::size_t scalar,
                          std::vector<std::size_t>& out);

// The products of the `n` elements at `vec` written to the `n` elements at
// `out` (which do not overlap them), with the public multiply's alignment of the
// vectorised body's stores; `out` need not be written before.
void multiply_double_to(const double* vec, std::size_t n, double scalar, double* out);
void multiply_int_to(const int* vec, std::size_t n, int scalar, int* out);
void multiply_size_t_to(const std::size_t* vec, std::size_t n, std::size_t scalar, std::size_t* out);

}  // namespace tamrix::detail
