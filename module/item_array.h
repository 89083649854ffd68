// The items of a vector: a block from the C library's allocator (malloc,
// realloc, free) with a size and a capacity, as array.array keeps its items.
// Growing it is one realloc, which extends the block where it lies or, for a
// large block, moves its pages instead of copying the items; std::vector always
// copies into a new block. Items are trivially copyable and move as bytes.
//
// The interface is the part of std::vector's that the module uses, plus
// append_uninitialised for items that are written right after.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <stdexcept>
#include <type_traits>

namespace tamrix::binding {

template <typename T>
class ItemArray {
    static_assert(std::is_trivially_copyable_v<T>, "the items move as bytes");

public:
    ItemArray() = default;
    ItemArray(const T* first, const T* last) { append(first, static_cast<std::size_t>(last - first)); }
    ItemArray(ItemArray&& other) noexcept { swap(other); }
    ItemArray& operator=(ItemArray&& other) noexcept {
        ItemArray taken(std::move(other));
        swap(taken);
        return *this;
    }
    ItemArray(const ItemArray&) = delete;
    ItemArray& operator=(const ItemArray&) = delete;
    ~ItemArray() {
        if (data_ != nullptr) std::free(data_);
    }

    T* data() { return data_; }
    const T* data() const { return data_; }
    std::size_t size() const { return size_; }
    std::size_t capacity() const { return capacity_; }
    bool empty() const { return size_ == 0; }
    T* begin() { return data_; }
    T* end() { return data_ + size_; }
    const T* begin() const { return data_; }
    const T* end() const { return data_ + size_; }
    T& operator[](std::size_t i) { return data_[i]; }
    const T& operator[](std::size_t i) const { return data_[i]; }
    static constexpr std::size_t max_size() { return static_cast<std::size_t>(PTRDIFF_MAX) / sizeof(T); }

    // Room for `count` items: exactly that many if there is less. The items stay
    // as they are (perhaps at another address). std::length_error beyond
    // max_size(), std::bad_alloc when the allocator has no such block.
    void reserve(std::size_t count) {
        if (count <= capacity_) return;
        if (count > max_size()) throw std::length_error("ItemArray::reserve");
        void* block = std::realloc(data_, count * sizeof(T));
        if (block == nullptr) throw std::bad_alloc();
        data_ = static_cast<T*>(block);
        capacity_ = count;
    }

    // `count` items more at the end, not yet written: the caller writes every
    // one of them before anything reads them. Returns the first.
    T* append_uninitialised(std::size_t count) {
        if (count > max_size() - size_) throw std::length_error("ItemArray::append");
        reserve(size_ + count);
        T* first = data_ + size_;
        size_ += count;
        return first;
    }

    // The `count` items at `first` (which are not items of this array) copied
    // onto the end. Another thread may write them meanwhile (through a view,
    // with the lock released): memcpy copies aligned items whole, so each
    // arrives old or new, never a mix (AddressSanitizer's memcpy is the C
    // library's; its memmove, which copies byte by byte, would mix them).
    void append(const T* first, std::size_t count) {
        if (count == 0) return;  // (an empty source may be null)
        std::memcpy(append_uninitialised(count), first, count * sizeof(T));
    }

    void push_back(T value) { *append_uninitialised(1) = value; }

    // The first `count` items kept (at most size()), the rest removed.
    void truncate(std::size_t count) { size_ = count; }

    void clear() { size_ = 0; }

    // `value` before the item at `position` (at most size()).
    void insert(std::size_t position, T value) {
        append_uninitialised(1);
        std::memmove(data_ + position + 1, data_ + position, (size_ - 1 - position) * sizeof(T));
        data_[position] = value;
    }

    // Removes the items from `first` up to `last`: the items behind them move down.
    void erase(std::size_t first, std::size_t last) {
        std::memmove(data_ + first, data_ + last, (size_ - last) * sizeof(T));
        size_ -= last - first;
    }

    void swap(ItemArray& other) noexcept {
        std::swap(data_, other.data_);
        std::swap(size_, other.size_);
        std::swap(capacity_, other.capacity_);
    }

    // Equal items, compared as values (a NaN equals nothing, 0.0 equals -0.0).
    friend bool operator==(const ItemArray& a, const ItemArray& b) {
        return a.size_ == b.size_ && std::equal(a.begin(), a.end(), b.begin());
    }

private:
    T* data_ = nullptr;
    std::size_t size_ = 0;
    std::size_t capacity_ = 0;
};

}  // namespace tamrix::binding
