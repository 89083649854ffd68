// The items of a vector: a block from the C library's allocator (malloc,
// realloc, free) with a size and a capacity, as array.array keeps its items.
// Growing it is one realloc, which extends the block where it lies or, for a
// large block, moves its pages instead of copying the items; std::vector always
// copies into a new block. Items are trivially copyable and move as bytes.
//
// The interface is the part of std::vector's that the module uses, plus
// append_uninitialised for items that are written right after.
//
// Readers that hold no lock (the module's iterators on a free-threaded build)
// read the size, then the block, with shared_size() and shared_data(), and check
// afterwards that no change ran meanwhile. Two things keep such a read inside
// memory that is allocated: the capacity never shrinks, and the size is stored
// after the block that holds that many items (both with release stores when the
// GIL is off), so the block a reader finds holds at least the size it read; and
// while `keep_blocks(true)` is set, a block that a change would free (a growth
// that moves the items, a block handed over by take_from) is kept, readable,
// until release_kept() or the array's end. Growth then at least doubles the
// room, so that the kept blocks add up to less than the one in use.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <stdexcept>
#include <type_traits>

#include <pyconfig.h>  // (Py_GIL_DISABLED on a free-threaded build)

namespace tamrix::binding {

template <typename T>
class ItemArray {
    static_assert(std::is_trivially_copyable_v<T>, "the items move as bytes");

public:
    ItemArray() = default;
    ItemArray(const T* first, const T* last) { append(first, static_cast<std::size_t>(last - first)); }
    // (Moves store plainly: an array that readers without a lock may read is
    // never moved from or into; see take_from.)
    ItemArray(ItemArray&& other) noexcept
        : data_(other.data_), size_(other.size_), capacity_(other.capacity_) {
        other.data_ = nullptr;
        other.size_ = 0;
        other.capacity_ = 0;
    }
    ItemArray& operator=(ItemArray&& other) noexcept {
        ItemArray taken(std::move(other));
        std::swap(data_, taken.data_);
        std::swap(size_, taken.size_);
        std::swap(capacity_, taken.capacity_);
        return *this;
    }
    ItemArray(const ItemArray&) = delete;
    ItemArray& operator=(const ItemArray&) = delete;
    ~ItemArray() {
        if (data_ == nullptr) return;  // (blocks are kept only beside one in use)
        if (kept_list() != nullptr) free_kept();
        std::free(data_);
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

    // The size and the first item for a reader that holds no lock (see above).
    std::size_t shared_size() const { return __atomic_load_n(&size_, __ATOMIC_ACQUIRE); }
    const T* shared_data() const { return __atomic_load_n(&data_, __ATOMIC_ACQUIRE); }

    // While `keep` holds, blocks that would be freed are kept (see above).
    void keep_blocks(bool keep) { kept_ = (kept_ & ~kKeeping) | (keep ? kKeeping : 0); }

    // Frees the blocks kept so far: no reader holds them any more.
    void release_kept() {
        if (kept_list() == nullptr) return;
        free_kept();
        kept_ &= kKeeping;
    }

    // Room for `count` items: exactly that many if there is less. The items stay
    // as they are (perhaps at another address). std::length_error beyond
    // max_size(), std::bad_alloc when the allocator has no such block.
    void reserve(std::size_t count) {
        if (count <= capacity_) return;
        if (count > max_size()) throw std::length_error("ItemArray::reserve");
        if (keeping_blocks() && data_ != nullptr) {
            // (at least twice the room: the kept blocks then add up to less
            // than the block in use)
            move_to_block_of(std::max(count, std::min(2 * capacity_, max_size())));
            return;
        }
        void* block = std::realloc(data_, count * sizeof(T));
        if (block == nullptr) throw std::bad_alloc();
        publish(data_, static_cast<T*>(block));
        capacity_ = count;
    }

    // `count` items more at the end, not yet written: the caller writes every
    // one of them before anything reads them. Returns the first.
    T* append_uninitialised(std::size_t count) {
        if (count > capacity_ - size_) make_room_for(count);
        T* first = data_ + size_;
        publish(size_, size_ + count);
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
    void truncate(std::size_t count) { publish(size_, count); }

    void clear() { publish(size_, std::size_t{0}); }

    // `value` before the item at `position` (at most size()).
    void insert(std::size_t position, T value) {
        append_uninitialised(1);
        std::memmove(data_ + position + 1, data_ + position, (size_ - 1 - position) * sizeof(T));
        data_[position] = value;
    }

    // Removes the items from `first` up to `last`: the items behind them move down.
    void erase(std::size_t first, std::size_t last) {
        std::memmove(data_ + first, data_ + last, (size_ - last) * sizeof(T));
        publish(size_, size_ - (last - first));
    }

    // Exchanges the items and blocks (not the kept blocks) with `other`, an
    // array that no reader without a lock reads. This array's block is stored
    // before its size, so that a reader of it finds a block that holds the size
    // it read when the other block is the larger.
    void swap(ItemArray& other) noexcept {
        T* const data = data_;
        const std::size_t size = size_;
        const std::size_t capacity = capacity_;
        publish(data_, other.data_);
        publish(size_, other.size_);
        capacity_ = other.capacity_;
        other.data_ = data;
        other.size_ = size;
        other.capacity_ = capacity;
    }

    // The items of `other` as this empty array's: this array takes the block of
    // `other` and gives it its own, or, while blocks are kept and this array has
    // one, copies them into it (so that clearing and refilling a vector that an
    // iterator reads keeps no block).
    void take_from(ItemArray& other) {
        if (keeping_blocks() && data_ != nullptr) {
            append(other.data_, other.size_);
            return;
        }
        swap(other);
    }

    // Equal items, compared as values (a NaN equals nothing, 0.0 equals -0.0).
    friend bool operator==(const ItemArray& a, const ItemArray& b) {
        return a.size_ == b.size_ && std::equal(a.begin(), a.end(), b.begin());
    }

private:
    struct Kept {
        void* block;
        Kept* next;
    };

    bool keeping_blocks() const { return (kept_ & kKeeping) != 0; }

    // A store of the block or the size, released where readers without a lock
    // may load it (with the GIL off); with the GIL none reads beside a change.
    template <typename U>
    static void publish(U& field, U value) {
#ifdef Py_GIL_DISABLED
        __atomic_store_n(&field, value, __ATOMIC_RELEASE);
#else
        field = value;
#endif
    }

    // Room for `count` more items than there are (beyond the capacity).
    __attribute__((noinline)) void make_room_for(std::size_t count) {
        if (count > max_size() - size_) throw std::length_error("ItemArray::append");
        reserve(size_ + count);
    }

    // Growth while blocks are kept: the items copied into a new block of
    // `count`, the old block kept.
    void move_to_block_of(std::size_t count) {
        auto* kept = static_cast<Kept*>(std::malloc(sizeof(Kept)));
        if (kept == nullptr) throw std::bad_alloc();
        void* block = std::malloc(count * sizeof(T));
        if (block == nullptr) {
            std::free(kept);
            throw std::bad_alloc();
        }
        if (size_ != 0) std::memcpy(block, data_, size_ * sizeof(T));
        kept->block = data_;
        kept->next = kept_list();
        kept_ = reinterpret_cast<std::uintptr_t>(kept) | (kept_ & kKeeping);
        publish(data_, static_cast<T*>(block));
        capacity_ = count;
    }

    T* data_ = nullptr;
    std::size_t size_ = 0;
    std::size_t capacity_ = 0;
    // The kept blocks (a list of malloc's nodes, so bit 0 is free) and, in bit 0,
    // whether blocks are kept now: one word, so that making and moving arrays
    // (every multiply's result) costs next to nothing more.
    static constexpr std::uintptr_t kKeeping = 1;
    Kept* kept_list() const { return reinterpret_cast<Kept*>(kept_ & ~kKeeping); }
    __attribute__((noinline)) void free_kept() const {
        for (Kept* kept = kept_list(); kept != nullptr;) {
            Kept* next = kept->next;
            std::free(kept->block);
            std::free(kept);
            kept = next;
        }
    }
    std::uintptr_t kept_ = 0;
};

}  // namespace tamrix::binding
