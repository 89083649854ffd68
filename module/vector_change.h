// The one way to change a vector's size or where its items live:
//
//     change(items, [&](ItemArray<T>& v) { ... });
//
// inside the operation's Locked<T> `items` (which has checked that the vector is
// initialised). It sets the operation's own pin aside, checks that no buffer
// export and no other pin holds the vector (BufferError otherwise, the vector
// unchanged), hands `f` the mutable vector and pins it again (the view's size
// and items refreshed). `f` runs no Python code: while it runs the vector is
// neither pinned nor viewed. Nothing else in the module reaches the mutable
// vector: Storage<T> gives it to this class alone.
//
// install fills an instance whose __init__ never ran, the one change that is not
// an operation on items.
#pragma once

#include <algorithm>
#include <cstring>
#include <new>
#include <utility>

#include "item_array.h"
#include "vector_gate.h"

namespace tamrix::binding {

template <typename T>
class Change {
    using Vector = ItemArray<T>;
    using Object = VectorObject<T>;

    // Pins the vector again when the change ends, however it ends, and points
    // the view at its items as they are then.
    struct Repin {
        Locked<T>& items;
        ~Repin() {
            items.self_->guard_.pins.raise();
            items.refresh();
        }
    };

#ifdef Py_GIL_DISABLED
    // Marks the change for iterators, which read without the section: the count
    // of changes is odd while it runs, and while iterators are alive the blocks
    // that it frees are kept (vector_gate.h). With none alive, the blocks kept
    // so far go.
    struct Sequenced {
        Guard& guard;
        std::uint64_t count;
        Sequenced(Guard& g, Vector& v) : guard(g), count(g.changes.load(std::memory_order_relaxed)) {
            const bool read = guard.iterators.load(std::memory_order_acquire) != 0;
            if (!read) v.release_kept();
            v.keep_blocks(read);
            guard.changes.store(count + 1, std::memory_order_relaxed);
            std::atomic_thread_fence(std::memory_order_release);
        }
        Sequenced(const Sequenced&) = delete;
        Sequenced& operator=(const Sequenced&) = delete;
        ~Sequenced() { guard.changes.store(count + 2, std::memory_order_release); }
    };
#endif

public:
    template <typename F>
    static decltype(auto) run(Locked<T>& items, F&& f) {
        Object* o = items.self_;
        o->guard_.pins.lower();  // (a second vector that it reads stays pinned)
        const Repin repin{items};
        if (!o->guard_.exports.zero()) raise_exported(Class<T>::name);
        if (!o->guard_.pins.zero()) raise_pinned(Class<T>::name);
#ifdef Py_GIL_DISABLED
        const Sequenced sequenced(o->guard_, o->storage_.vector_);
#endif
        return f(o->storage_.vector_);
    }

    // Makes `value` the vector of an instance whose __init__ never ran; TypeError
    // if it was initialised meanwhile (by Python code that the constructor ran).
    static void install(PyObject* self, Vector&& value) {
        const Section section(self);
        Object* o = reinterpret_cast<Object*>(self);
        if (o->guard_.initialised) raise_already_initialised(Class<T>::name);
        o->storage_.vector_ = std::move(value);
        o->guard_.initialised = true;
    }
};

template <typename T, typename F>
decltype(auto) change(Locked<T>& items, F&& f) {
    return Change<T>::run(items, std::forward<F>(f));
}

template <typename T>
void install(PyObject* self, ItemArray<T>&& value) {
    Change<T>::install(self, std::move(value));
}

// A new instance holding `value`, of the vector class of `like` (a vector it
// came from, of the running interpreter).
template <typename T>
PyObject* new_instance(ItemArray<T>&& value, PyObject* like) {
    Ref self(Gate<T>::make(vector_class_of<T>(Py_TYPE(like))));
    check(static_cast<bool>(self));
    install(self.get(), std::move(value));
    return self.release();
}

// --- What a change does to the vector (inside `f`) ---------------------------------

// Room for `needed` items: at least twice the capacity, so that repeated growth
// copies each item a bounded number of times. One realloc, as array.array grows:
// the block is extended where it lies when the allocator can, and a large one's
// pages are moved, not copied. (No huge-page advice here: advising a block that
// realloc moves makes growth slower, not faster.)
template <typename T>
void grow(ItemArray<T>& v, std::size_t needed) {
    if (needed <= v.capacity()) return;
    if (needed > v.max_size()) throw std::bad_alloc();
    v.reserve(std::max(needed, std::min(2 * v.capacity(), v.max_size())));
}

// Whether the `count` items at `source` lie among those from `begin` to `end`.
template <typename T>
bool overlapping(const T* source, std::size_t count, const T* begin, const T* end) {
    return count != 0 && source < end && begin < source + count;
}

// Replaces the items from `first` up to `last` by the `count` items at `source`
// (which may be items of `v` itself: then they are copied first): one move of
// the items behind them.
template <typename T>
void splice(ItemArray<T>& v, std::size_t first, std::size_t last, const T* source, std::size_t count) {
    if (overlapping(source, count, v.data(), v.data() + v.size())) {
        const ItemArray<T> own(source, source + count);
        splice(v, first, last, own.data(), count);
        return;
    }
    const std::size_t size = v.size();
    const std::size_t new_size = size - (last - first) + count;
    grow(v, new_size);
    if (first == size) {  // extend: the items go straight behind the others
        v.append(source, count);
        return;
    }
    if (new_size > size) v.append_uninitialised(new_size - size);  // (written below)
    T* data = v.data();
    std::memmove(data + first + count, data + last, (size - last) * sizeof(T));
    if (count != 0) std::memcpy(data + first, source, count * sizeof(T));  // (an empty source may be null)
    if (new_size < size) v.truncate(new_size);
}

template <typename T>
void erase_range(ItemArray<T>& v, std::size_t first, std::size_t last) {
    v.erase(first, last);
}

}  // namespace tamrix::binding
