// Copies of items into a new std::vector: room reserved (a MemoryError naming
// the class when there is not that much), a block of items copied, and the
// items of another vector copied under its gate.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "vector_change.h"

namespace tamrix::binding {

// The MemoryError for a vector of `count` items (a number, or a sum of them).
template <typename T>
[[noreturn]] void raise_too_many(const std::string& count) {
    raise(PyExc_MemoryError, std::string("cannot make a ") + Class<T>::name + " of " + count + " items of " +
                                 std::to_string(sizeof(T)) + " bytes: more than memory allows");
}

// Room for `count` items in `items`; a MemoryError naming the class and the
// count if there is not that much memory (or address space).
template <typename T>
void reserve_items(std::vector<T>& items, std::size_t count) {
    try {
        items.reserve(count);
    } catch (const std::exception&) {  // std::bad_alloc, or std::length_error beyond max_size()
        raise_too_many<T>(std::to_string(count));
    }
}

// An empty vector with room for `count` items; a large block is advised onto
// huge pages before it is written (a page fault per 2 MiB instead of per 4 KiB).
template <typename T>
std::vector<T> reserved(std::size_t count) {
    std::vector<T> result;
    reserve_items(result, count);
    tamrix::detail::advise_huge_pages(result.data(), result.capacity() * sizeof(T));
    return result;
}

// Whether memmove is AddressSanitizer's, which copies byte by byte. The items
// copied here may be written meanwhile by another thread (through a view, with
// the lock released), and each must arrive whole, old or new: the C library's
// memcpy and memmove copy aligned items whole, and the sanitizer's memcpy is
// the C library's, but its memmove would mix the bytes of an old and a new item.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool kByteWiseMemmove = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr bool kByteWiseMemmove = true;
#else
inline constexpr bool kByteWiseMemmove = false;
#endif
#else
inline constexpr bool kByteWiseMemmove = false;
#endif

// Appends the `count` aligned items at `first` to `items`, each item whole
// (see above). No Python call.
template <typename T>
void append_whole_items(std::vector<T>& items, const T* first, std::size_t count) {
    if constexpr (!kByteWiseMemmove) {
        // one pass (a memmove), no zero-fill first
        if (items.empty()) {
            items.assign(first, first + count);
        } else {
            items.insert(items.end(), first, first + count);
        }
    } else {
        const std::size_t size = items.size();
        items.resize(size + count);
        if (count != 0) std::memcpy(items.data() + size, first, count * sizeof(T));
    }
}

// A copy of the `count` items of T at `first`, aligned or not. No Python call.
template <typename T>
std::vector<T> copied(const char* first, std::size_t count) {
    std::vector<T> result = reserved<T>(count);
    if (reinterpret_cast<std::uintptr_t>(first) % alignof(T) == 0) {
        append_whole_items(result, reinterpret_cast<const T*>(first), count);
    } else {
        result.resize(count);
        std::memcpy(result.data(), first, count * sizeof(T));
    }
    return result;
}

// A copy of the items of an initialised vector: inside its section, or, if
// they are many, pinned and read with the thread detached (another thread's
// item writes meanwhile arrive old or new).
template <typename T>
std::vector<T> copy_of(PyObject* vector) {
    {
        const Locked<T> items(vector);
        if (items.size() < kUnlockedFrom) return copied<T>(reinterpret_cast<const char*>(items.data()), items.size());
    }
    const Reading<T> reading(vector);
    const std::vector<T>& items = reading.get();
    const Unlocked unlocked(true);
    return copied<T>(reinterpret_cast<const char*>(items.data()), items.size());
}

}  // namespace tamrix::binding
