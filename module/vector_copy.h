// Copies of items into a new ItemArray: room reserved (a MemoryError naming
// the class when there is not that much), a block of items copied, and the
// items of another vector copied under its gate.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>

#include "allocation_advice.h"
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
void reserve_items(ItemArray<T>& items, std::size_t count) {
    try {
        items.reserve(count);
    } catch (const std::exception&) {  // std::bad_alloc, or std::length_error beyond max_size()
        raise_too_many<T>(std::to_string(count));
    }
}

// An empty vector with room for `count` items; a large block is advised onto
// huge pages before it is written (a page fault per 2 MiB instead of per 4 KiB).
template <typename T>
ItemArray<T> reserved(std::size_t count) {
    ItemArray<T> result;
    reserve_items(result, count);
    tamrix::detail::advise_huge_pages(result.data(), result.capacity() * sizeof(T));
    return result;
}

// A copy of the `count` items of T at `first`, aligned or not. No Python call.
template <typename T>
ItemArray<T> copied(const char* first, std::size_t count) {
    ItemArray<T> result = reserved<T>(count);
    if (count != 0) std::memcpy(result.append_uninitialised(count), first, count * sizeof(T));
    return result;
}

// A copy of the items of an initialised vector: inside its section, or, if
// they are many, pinned and read with the thread detached (another thread's
// item writes meanwhile arrive old or new).
template <typename T>
ItemArray<T> copy_of(PyObject* vector) {
    {
        const Locked<T> items(vector);
        if (items.size() < kUnlockedFrom) return copied<T>(reinterpret_cast<const char*>(items.data()), items.size());
    }
    const Reading<T> reading(vector);
    const ItemArray<T>& items = reading.get();
    const Unlocked unlocked(true);
    return copied<T>(reinterpret_cast<const char*>(items.data()), items.size());
}

}  // namespace tamrix::binding
