// The instance of a vector class, and the gate: the one way to its items.
//
// The items live in the instance: a std::vector<T> inside the Python object (one
// allocation for the object and the vector's header; the items in a block of
// their own), wrapped in Storage<T>, which hands out the vector read-only, and
// mutable only for a ChangePermit: a permit is made by one function,
// permit_change, after it has checked that the instance is initialised and that
// no buffer export or pin holds the storage. So a change that skips the check
// does not compile, inside the gate as outside it.
//
// Every access runs inside the object's critical section (Section: a lock of
// its own on a free-threaded build, nothing beside the GIL otherwise), or under
// a pin taken inside it. What the rest of the module gets:
//   - Locked<T>: the items in place, read and written inside the section (and
//     pinned, so that a collection or finalizer that runs meanwhile cannot move
//     them). No Python code runs while it lives.
//   - Items<T> (Gate::open): the items in place, pinned: while it lives a change
//     of size (from Python code that the holder runs: a key, an __eq__, a
//     conversion) is a BufferError, as under a view, so the items never move.
//     Without the section: another thread may write items meanwhile.
//   - Reading<T>: the vector, read-only and pinned while it lives, for the Core
//     functions and large copies, which read it with the thread detached:
//     another thread may write items meanwhile (the reader sees the old or the
//     new value), but a change of size is a BufferError.
//   - the size, one item, the footprint: each read inside the section.
//   - the changes themselves (append, insert, pop, the erasures, slice
//     assignment, extend, resize, reserve, shrink, clear): each resolves its
//     positions against the vector as it is inside the section, and takes its
//     permit at the moment the storage would move.
//   - install: the value of an instance whose __init__ never ran.
// A new change goes into Gate<T> beside these: it takes `const Section
// section(self)` (Section2 with a second vector it reads), resolves its positions
// against `readable(self)` inside it, and reaches the mutable vector only
// through `changing(self)`, whose permit checks initialisation, views and pins.
// The export and pin counts are raised inside the section and lowered
// atomically anywhere. Nothing hands out a std::vector<T>& at all, nor a pointer
// that outlives a pin or the section.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "allocation_advice.h"
#include "convert.h"
#include "element_types.h"

namespace tamrix::binding {

template <typename T>
class Gate;
template <typename T>
class PinnedItems;
template <typename T>
class Reading;

// A count of the changes to a vector's items and storage, on a free-threaded
// build: an iterator that keeps a copy of a few items uses them while the count
// has not moved (and nothing that writes without counting, a view or a pin, is
// alive), so that threads iterating one vector read its lock only to refill.
// With the GIL there are no such copies and nothing is counted.
class Version {
public:
#ifdef Py_GIL_DISABLED
    void bump() { value_.fetch_add(1); }
    std::uint64_t load() const { return value_.load(); }

private:
    std::atomic<std::uint64_t> value_{1};  // 0 means "no copy" to an iterator
#else
    void bump() {}
#endif
};

// What guards a vector's storage: its initialisation, its live buffer exports
// and its pins.
struct Guard {
    Counter exports;     // live buffer exports
    Counter pins;        // Items<T>, Locked<T> and Reading<T> alive
    Version version;     // changes and item writes, counted on a free-threaded build
    Py_ssize_t shape;    // the length that every live export reports
    bool initialised;    // __init__ or __setstate__ has filled it
};

// Permission to change a vector's storage (its size, or where its items live).
class ChangePermit {
    ChangePermit() = default;
    friend ChangePermit permit_change(const Guard& guard, const char* class_name);
    friend ChangePermit permit_install(const Guard& guard, const char* class_name);
};

// A permit for an initialised storage that no export or pin holds; TypeError or
// BufferError otherwise. Called inside the object's critical section.
ChangePermit permit_change(const Guard& guard, const char* class_name);

// A permit to fill an instance whose __init__ never ran; TypeError if it was
// initialised meanwhile (by Python code that the constructor ran).
ChangePermit permit_install(const Guard& guard, const char* class_name);

// The vector inside an instance: read-only, or mutable for a permit; its items
// writable in place (writing an item moves nothing).
template <typename T>
class Storage {
public:
    const std::vector<T>& read() const { return vector_; }
    T* items() { return vector_.data(); }
    std::vector<T>& change(const ChangePermit&) { return vector_; }

private:
    std::vector<T> vector_;
};

// The layout of an instance (a subclass adds its __dict__ after it). `padding`
// makes each class's instances a size of their own, so that CPython refuses to
// swap the __class__ of instances of two of the classes.
template <typename T>
class VectorObject {
    PyObject_HEAD
    PyObject* weak_references_;  // the list of weak references (tp_weaklistoffset)
    Storage<T> storage_;         // constructed when the object is made
    Guard guard_;
    void* padding_[ElementTraits<T>::layout_tag];

    friend class Gate<T>;
    friend class PinnedItems<T>;
    friend class Reading<T>;
};

// What the module knows of the class of T, filled in when the class is made;
// `type` holds a reference for the life of the process, so that the class
// outlives its module's attribute and every instance.
template <typename T>
struct Class {
    static inline PyTypeObject* type = nullptr;
    static constexpr const char* name = ElementTraits<T>::name;
    static constexpr const char* qualified = ElementTraits<T>::qualified;
};

template <typename T>
bool is_instance(PyObject* object) {
    return Class<T>::type != nullptr && PyObject_TypeCheck(object, Class<T>::type);
}

// The gate's messages, the same for every class.
[[noreturn]] void raise_not_initialised(const char* class_name);
[[noreturn]] void raise_already_initialised(const char* class_name);
[[noreturn]] void raise_exported(const char* class_name);
[[noreturn]] void raise_pinned(const char* class_name);
[[noreturn]] void raise_index_error(const char* class_name, const char* what);
[[noreturn]] void raise_extended_slice_size(std::size_t given, Py_ssize_t selected);

// An instance's items in place and pinned while this lives: what Locked<T> and
// Items<T> (below) share.
template <typename T>
class PinnedItems {
public:
    PinnedItems(const PinnedItems&) = delete;
    PinnedItems& operator=(const PinnedItems&) = delete;
    ~PinnedItems() {
        guard_->version.bump();  // (the holder may have written items)
        guard_->pins.lower();
    }
    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    T* data() const { return data_; }
    T* begin() const { return data_; }
    T* end() const { return data_ + size_; }
    T& operator[](std::size_t i) const { return data_[i]; }

protected:
    // Pins the items of `self`, an initialised instance; inside its section.
    explicit PinnedItems(PyObject* self);

private:
    T* data_;
    std::size_t size_;
    Guard* guard_;
};

// The items of an instance inside its critical section (see above): the
// section is taken before the items are pinned and ended after.
template <typename T>
class Locked : private Section, public PinnedItems<T> {
public:
    explicit Locked(PyObject* self) : Section(self), PinnedItems<T>(self) {}  // TypeError if not initialised
};

// The items of an instance, pinned while this lives (see above).
template <typename T>
class Items : public PinnedItems<T> {
    explicit Items(PyObject* self) : PinnedItems<T>(self) {}
    friend class Gate<T>;
};

// The vector of an initialised instance, read-only and pinned (see above).
template <typename T>
class Reading {
public:
    explicit Reading(PyObject* self);  // TypeError if the instance is not initialised
    Reading(const Reading&) = delete;
    Reading& operator=(const Reading&) = delete;
    ~Reading() { guard_->pins.lower(); }
    const std::vector<T>& get() const { return *vector_; }

private:
    const std::vector<T>* vector_;
    Guard* guard_;
};

// The items that a change brings (extend, +=, slice assignment): items converted
// for the call and owned here, or another initialised vector of the class,
// read at the change inside both objects' critical sections.
template <typename T>
struct Incoming {
    std::vector<T> owned;
    PyObject* vector = nullptr;  // borrowed: the caller holds it for the call
};

template <typename T>
class Gate {
    static_assert(std::is_trivially_copyable_v<T>, "the gate moves items as bytes");
    using Vector = std::vector<T>;
    using Object = VectorObject<T>;

    static Object* object(PyObject* self) { return reinterpret_cast<Object*>(self); }

    // The vector of an initialised instance, read-only; TypeError otherwise.
    // Inside the section.
    static const Vector& readable(PyObject* self) {
        Object* o = object(self);
        if (!o->guard_.initialised) raise_not_initialised(Class<T>::name);
        return o->storage_.read();
    }

    // The vector, about to change size or move: checked now. Inside the section.
    static Vector& changing(PyObject* self) {
        Object* o = object(self);
        Vector& v = o->storage_.change(permit_change(o->guard_, Class<T>::name));
        o->guard_.version.bump();
        return v;
    }

    // Room for `needed` items: at least twice the capacity, so that repeated
    // growth copies each item a bounded number of times; a large block is
    // advised onto huge pages.
    static void grow(Vector& v, std::size_t needed) {
        if (needed <= v.capacity()) return;
        if (needed > v.max_size()) throw std::bad_alloc();
        Vector grown;
        grown.reserve(std::max(needed, std::min(2 * v.capacity(), v.max_size())));
        tamrix::detail::advise_huge_pages(grown.data(), grown.capacity() * sizeof(T));
        grown.assign(v.begin(), v.end());
        v.swap(grown);
    }

    // Replaces the items from `first` up to `last` by the `count` items at
    // `source` (not inside `v`): one move of the items behind them.
    static void splice(Vector& v, std::size_t first, std::size_t last, const T* source, std::size_t count) {
        const std::size_t size = v.size();
        const std::size_t new_size = size - (last - first) + count;
        grow(v, new_size);
        if (first == size) {  // extend: the items go straight behind the others
            v.insert(v.end(), source, source + count);
            return;
        }
        if (new_size > size) v.resize(new_size);
        T* data = v.data();
        std::memmove(data + first + count, data + last, (size - last) * sizeof(T));
        if (count != 0) std::memcpy(data + first, source, count * sizeof(T));  // (an empty source may be null)
        if (new_size < size) v.resize(new_size);
    }

    // Appends the `count` items at `source`, those of `incoming`: an empty vector
    // takes the storage of items converted for the call instead of a copy
    // (unless its own room is larger).
    static void append_incoming(Vector& v, Incoming<T>& incoming, const T* source, std::size_t count) {
        if (incoming.vector == nullptr && v.empty() && count >= v.capacity()) {
            v.swap(incoming.owned);
            return;
        }
        splice(v, v.size(), v.size(), source, count);
    }

    // The items of `incoming`, inside the section of its vector if it has one.
    static std::pair<const T*, std::size_t> span(const Incoming<T>& incoming) {
        if (incoming.vector == nullptr) return {incoming.owned.data(), incoming.owned.size()};
        const Vector& items = readable(incoming.vector);
        return {items.data(), items.size()};
    }

    static void erase_range(PyObject* self, std::size_t first, std::size_t last) {
        Vector& v = changing(self);
        v.erase(v.begin() + static_cast<std::ptrdiff_t>(first), v.begin() + static_cast<std::ptrdiff_t>(last));
    }

public:
    // --- Life -----------------------------------------------------------------

    // tp_new: an instance whose __init__ has not run (its vector empty).
    static PyObject* make(PyTypeObject* type) {
        PyObject* self = type->tp_alloc(type, 0);
        if (self == nullptr) return nullptr;
        Object* o = object(self);
        o->weak_references_ = nullptr;
        new (&o->storage_) Storage<T>();
        new (&o->guard_) Guard();
        o->guard_.shape = 0;
        o->guard_.initialised = false;
        return self;
    }

    // tp_dealloc, for the classes and their subclasses (whose own dealloc has
    // cleared what they added before it calls this).
    static void dealloc(PyObject* self) {
        PyTypeObject* type = Py_TYPE(self);
        Object* o = object(self);
        if (o->weak_references_ != nullptr) PyObject_ClearWeakRefs(self);
        o->guard_.~Guard();
        o->storage_.~Storage();
        type->tp_free(self);
        Py_DECREF(type);
    }

    // Where an instance keeps its weak references.
    static Py_ssize_t weak_list_offset() {
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
        return static_cast<Py_ssize_t>(offsetof(Object, weak_references_));
#pragma GCC diagnostic pop
    }

    // A new instance of the class holding `value`.
    static PyObject* new_instance(Vector&& value) {
        Ref self(make(Class<T>::type));
        check(static_cast<bool>(self));
        install(self.get(), std::move(value));
        return self.release();
    }

    static bool initialised(PyObject* self) {
        const Section section(self);
        return object(self)->guard_.initialised;
    }

    // Makes `value` the vector of an instance whose __init__ never ran; TypeError
    // if it was initialised meanwhile (by Python code that the constructor ran).
    static void install(PyObject* self, Vector&& value) {
        const Section section(self);
        Object* o = object(self);
        o->storage_.change(permit_install(o->guard_, Class<T>::name)) = std::move(value);
        o->guard_.version.bump();
        o->guard_.initialised = true;
    }

    // --- Reading --------------------------------------------------------------

    static Items<T> open(PyObject* self) {
        const Section section(self);
        return Items<T>(self);
    }

    static std::size_t size(PyObject* self) {
        const Section section(self);
        return readable(self).size();
    }

    // The item at `index`, if the vector has one there now.
    static std::optional<T> item(PyObject* self, std::size_t index) {
        const Section section(self);
        const Vector& v = readable(self);
        if (index >= v.size()) return std::nullopt;
        return v[index];
    }

#ifdef Py_GIL_DISABLED
    // Copies up to `count` items into `out`: those from `first` on, or, for a
    // reverse iterator, those before `first` (the last of them at out[n - 1]);
    // returns how many, in `begin` the position of out[0], and in `version` the
    // count of changes they were read at (0 if a view or a pin could write them
    // without counting).
    static std::size_t copy_items(PyObject* self, std::size_t first, bool before, T* out, std::size_t count,
                                  std::size_t* begin_at, std::uint64_t* version) {
        const Section section(self);
        const Vector& v = readable(self);
        const Guard& guard = object(self)->guard_;
        *version = guard.exports.zero() && guard.pins.zero() ? guard.version.load() : 0;
        std::size_t begin = first, end = first;
        if (before) {
            end = std::min(first, v.size());
            begin = end - std::min(end, count);
        } else if (first < v.size()) {
            end = first + std::min(count, v.size() - first);
        }
        std::copy(v.begin() + static_cast<std::ptrdiff_t>(begin), v.begin() + static_cast<std::ptrdiff_t>(end), out);
        *begin_at = begin;
        return end - begin;
    }

    // Whether items copied at `version` are still the vector's; read without the
    // section (the pins first: a writer counts its change before it unpins).
    static bool unchanged_since(PyObject* self, std::uint64_t version) {
        const Guard& guard = object(self)->guard_;
        return guard.pins.zero() && guard.exports.zero() && guard.version.load() == version;
    }
#endif

    // The size of the object and its items' storage, initialised or not.
    static std::size_t footprint(PyObject* self) {
        const Section section(self);
        return static_cast<std::size_t>(Py_TYPE(self)->tp_basicsize) +
               object(self)->storage_.read().capacity() * sizeof(T);
    }

    // The storage's address and capacity (for tests of where the items live).
    static std::pair<const T*, std::size_t> block(PyObject* self) {
        const Section section(self);
        const Vector& v = readable(self);
        return {v.data(), v.capacity()};
    }

    // Whether the items of `self` and `other` are equal, read inside both
    // objects' sections.
    static bool equal(PyObject* self, PyObject* other) {
        const Section2 section(self, other);
        return readable(self) == readable(other);
    }

    // --- Changes --------------------------------------------------------------

    static void append(PyObject* self, T value) {
        const Section section(self);
        Vector& v = changing(self);
        if (v.size() == v.capacity()) grow(v, v.size() + 1);
        v.push_back(value);
    }

    // Inserts before `at` (negative counts from the end); unlike list.insert, a
    // position past either end is an IndexError.
    static void insert(PyObject* self, Py_ssize_t at, T value) {
        const Section section(self);
        const auto size = static_cast<Py_ssize_t>(readable(self).size());
        if (at < 0) at += size;
        if (at < 0 || at > size) raise_index_error(Class<T>::name, "insert index out of range");
        Vector& v = changing(self);
        grow(v, v.size() + 1);
        v.insert(v.begin() + at, value);
    }

    // Removes and returns the item at `at` (negative counts from the end).
    static T pop(PyObject* self, Py_ssize_t at) {
        const Section section(self);
        const std::size_t size = readable(self).size();
        if (size == 0) raise(PyExc_IndexError, std::string("pop from empty ") + Class<T>::name);
        if (!normalize_index(&at, size)) raise_index_error(Class<T>::name, "pop index out of range");
        Vector& v = changing(self);
        const T item = v[static_cast<std::size_t>(at)];
        v.erase(v.begin() + at);
        return item;
    }

    // del v[at] (negative counts from the end).
    static void erase_at(PyObject* self, Py_ssize_t at) {
        const Section section(self);
        if (!normalize_index(&at, readable(self).size())) {
            raise_index_error(Class<T>::name, "assignment index out of range");
        }
        erase_range(self, static_cast<std::size_t>(at), static_cast<std::size_t>(at) + 1);
    }

    // Removes the item at `at` if the vector still has one there (remove: the
    // comparison that found it may have shortened the vector meanwhile).
    static void erase_if_present(PyObject* self, std::size_t at) {
        const Section section(self);
        if (at < readable(self).size()) erase_range(self, at, at + 1);
    }

    // del v[a:b:c], the bounds applied to the vector as it is now: a slice of
    // step 1 is one move of the items behind it; an empty one changes nothing.
    static void erase_slice(PyObject* self, const UnpackedSlice& slice) {
        const Section section(self);
        SliceRange range = resolve(slice, readable(self).size());
        if (range.length == 0) return;
        if (range.step < 0) {  // the same items, walked upwards
            range.start += range.step * (range.length - 1);
            range.step = -range.step;
        }
        const auto start = static_cast<std::size_t>(range.start);
        const auto count = static_cast<std::size_t>(range.length);
        if (range.step == 1) {
            erase_range(self, start, start + count);
            return;
        }
        // Every `step`-th item from `start`: the items between them move down.
        Vector& v = changing(self);
        const auto step = static_cast<std::size_t>(range.step);
        std::size_t write = start;
        for (std::size_t k = 0; k < count; ++k) {
            const std::size_t from = start + k * step + 1;
            const std::size_t to = k + 1 < count ? from + step - 1 : v.size();
            for (std::size_t read = from; read < to; ++read) v[write++] = v[read];
        }
        v.resize(write);
    }

    // v[a:b:c] = items, the bounds applied to the vector as it is now: a slice of
    // step 1 is replaced by the items, whatever their number (a change of size
    // takes a permit); an extended slice takes exactly as many items as it
    // selects (ValueError otherwise), written in place.
    static void assign_slice(PyObject* self, const UnpackedSlice& slice, Incoming<T>& incoming) {
        const Section2 section(self, incoming.vector != nullptr ? incoming.vector : self);
        const std::size_t size = readable(self).size();
        const SliceRange range = resolve(slice, size);
        const auto [source, count] = span(incoming);
        if (range.step == 1 && count != static_cast<std::size_t>(range.length)) {
            const auto first = static_cast<std::size_t>(range.start);
            Vector& v = changing(self);
            if (range.length == 0 && first == size) {
                append_incoming(v, incoming, source, count);  // v[len(v):] = items
                return;
            }
            splice(v, first, first + static_cast<std::size_t>(range.length), source, count);
            return;
        }
        if (count != static_cast<std::size_t>(range.length)) raise_extended_slice_size(count, range.length);
        T* items = object(self)->storage_.items();
        object(self)->guard_.version.bump();
        for (Py_ssize_t k = 0; k < range.length; ++k) {
            items[static_cast<std::size_t>(range.start + k * range.step)] = source[k];
        }
    }

    // Appends the items of `incoming` (no change, only the check that the vector
    // is initialised, if there are none).
    static void extend(PyObject* self, Incoming<T>& incoming) {
        const Section2 section(self, incoming.vector != nullptr ? incoming.vector : self);
        readable(self);
        const auto [source, count] = span(incoming);
        if (count == 0) return;
        append_incoming(changing(self), incoming, source, count);
    }

    static void resize(PyObject* self, std::size_t size, T fill) {
        const Section section(self);
        Vector& v = changing(self);
        grow(v, size);
        v.resize(size, fill);
    }

    static void reserve(PyObject* self, std::size_t capacity) {
        const Section section(self);
        grow(changing(self), capacity);
    }

    // Gives back the room beyond the items: the items move to a block of their
    // own size, so it takes a permit although the size stays.
    static void shrink(PyObject* self) {
        const Section section(self);
        changing(self).shrink_to_fit();
    }

    static void clear(PyObject* self) {
        const Section section(self);
        if (readable(self).empty()) return;  // (allowed under a view, as on a list)
        changing(self).clear();
    }

    // --- Buffer exports -------------------------------------------------------

    // Counts a new export of the storage: its first item (null if there is none)
    // and the length that every live export reports.
    static std::pair<T*, Py_ssize_t*> begin_export(PyObject* self) {
        const Section section(self);
        const Vector& v = readable(self);
        Guard& guard = object(self)->guard_;
        if (guard.exports.raise_from_zero()) guard.shape = static_cast<Py_ssize_t>(v.size());
        guard.version.bump();  // (the view may write items)
        return {object(self)->storage_.items(), &guard.shape};
    }

    // Ends an export; any thread, inside the section or not.
    static void end_export(PyObject* self) { object(self)->guard_.exports.lower(); }

    friend class PinnedItems<T>;
    friend class Reading<T>;
};

template <typename T>
PinnedItems<T>::PinnedItems(PyObject* self) {
    auto* o = reinterpret_cast<VectorObject<T>*>(self);
    size_ = Gate<T>::readable(self).size();
    data_ = o->storage_.items();
    guard_ = &o->guard_;
    guard_->pins.raise();
}

template <typename T>
Reading<T>::Reading(PyObject* self) {
    const Section section(self);
    auto* o = reinterpret_cast<VectorObject<T>*>(self);
    vector_ = &Gate<T>::readable(self);
    guard_ = &o->guard_;
    guard_->pins.raise();
}

}  // namespace tamrix::binding
