// The instance of a vector class, and the gate: the one way to its items.
//
// The items live in the instance: an ItemArray<T> (item_array.h) inside the
// Python object (one allocation for the object and the array's header; the
// items in a block of their own), wrapped in Storage<T>, which hands out the
// array read-only and its items writable in place. The mutable array is handed
// out by one function only, `change` (vector_change.h).
//
// The rule: every operation is one step. It opens one Locked<T> (the object's
// critical section, with a second vector's when it reads one, and a pin) before
// its first read of the vector and closes it after its last write, and it makes
// its change of size or place with `change(items, f)` inside that scope. Python
// code that the operation runs (an __eq__, a key) may run inside the scope: the
// pin refuses every change of size meanwhile (a BufferError, as under a view),
// so the items never move under the operation; another thread may still write
// items while such code runs. Arguments are converted (their __index__, the items
// of an iterable) before the scope opens.
//
// Reading<T> pins the vector without the section, for work done with the thread
// detached (a multiply, a large copy out): another thread may write items
// meanwhile (the reader sees the old or the new value), but not resize.
//
// The export and pin counts are raised inside the section and lowered
// atomically anywhere. Nothing hands out a pointer that outlives a pin.
//
// On a free-threaded build an iterator reads its item without the section, as
// a sequence lock's reader: it reads the count of changes, the item, and the
// count again, and reads inside the section instead if a change ran meanwhile.
// While iterators of a vector are alive, its changes keep the blocks they would
// free (item_array.h), so such a read never touches freed memory; the blocks
// go at the first change after the last iterator.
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

#include "allocation_advice.h"
#include "convert.h"
#include "element_types.h"
#include "interpreter_state.h"
#include "item_array.h"

namespace tamrix::binding {

template <typename T>
class Gate;
template <typename T>
class Locked;
template <typename T, bool Reverse>
PyObject* iterator_next(PyObject* self);
template <typename T, bool Reverse>
PyObject* new_iterator(PyObject* owner);
template <typename T>
int iterator_clear(PyObject* self);
template <typename T>
class Reading;

// What guards a vector's storage: its initialisation, its live buffer exports
// and its pins.
struct Guard {
    Counter exports;     // live buffer exports
    Counter pins;        // Locked<T> and Reading<T> alive
    Py_ssize_t shape;    // the length that every live export reports
    bool initialised;    // __init__ or __setstate__ has filled it
#ifdef Py_GIL_DISABLED
    std::atomic<std::uint64_t> changes{0};  // changes begun and ended: odd while one runs
    std::atomic<Py_ssize_t> iterators{0};   // iterators alive, which read without the section
#endif
};

template <typename T>
class Change;

// The vector inside an instance: read-only, its items writable in place
// (writing an item moves nothing); mutable for Change<T> only.
template <typename T>
class Storage {
public:
    const ItemArray<T>& read() const { return vector_; }
    T* items() { return vector_.data(); }

private:
    ItemArray<T> vector_;
    friend class Change<T>;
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
    friend class Locked<T>;
    friend class Reading<T>;
    friend class Change<T>;
};

// The names of the class of T, and where an interpreter's state keeps it
// (interpreter_state.h).
template <typename T>
struct Class {
    static constexpr const char* name = ElementTraits<T>::name;
    static constexpr const char* qualified = ElementTraits<T>::qualified;
    static constexpr int index = ElementTraits<T>::layout_tag - 1;
    static_assert(index >= 0 && index < kVectorClasses, "a class with no place in the interpreter's state");
};

// Whether `type` is the class of T (of any interpreter: each makes its own, and
// they share their functions, so their instances are laid out alike). A
// subclass has a dealloc of its own.
template <typename T>
bool is_class(PyTypeObject* type) {
    return type->tp_dealloc == &Gate<T>::dealloc;
}

// The class of T that `type` is or derives from; null if none.
template <typename T>
PyTypeObject* vector_class_of(PyTypeObject* type) {
    for (; type != nullptr; type = type->tp_base) {
        if (is_class<T>(type)) return type;
    }
    return nullptr;
}

template <typename T>
bool is_instance(PyObject* object) {
    return vector_class_of<T>(Py_TYPE(object)) != nullptr;
}

// tp_setattro of the classes and their iterators: TypeError for __class__, the
// generic attribute setter for anything else.
int refuse_class_assignment(PyObject* self, PyObject* name, PyObject* value);

// The gate's messages, the same for every class.
[[noreturn]] void raise_not_initialised(const char* class_name);
[[noreturn]] void raise_already_initialised(const char* class_name);
[[noreturn]] void raise_exported(const char* class_name);
[[noreturn]] void raise_pinned(const char* class_name);
[[noreturn]] void raise_index_error(const char* class_name, const char* what);
[[noreturn]] void raise_extended_slice_size(std::size_t given, Py_ssize_t selected);

// The items of an initialised instance inside its critical section (and a
// second vector's, read-only, when the operation reads one), pinned while this
// lives; TypeError if either is not initialised. One operation, one Locked.
template <typename T>
class Locked {
public:
    explicit Locked(PyObject* self) : Locked(self, self) {}
    Locked(PyObject* self, PyObject* other) : section_(self, other), self_(object(self)), other_(object(other)) {
        check_initialised(self_);
        check_initialised(other_);
        pin();
    }
    Locked(const Locked&) = delete;
    Locked& operator=(const Locked&) = delete;
    ~Locked() { unpin(); }
    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    T* data() const { return data_; }
    T* begin() const { return data_; }
    T* end() const { return data_ + size_; }
    T& operator[](std::size_t i) const { return data_[i]; }
    // The other vector's items (the same as these for one vector).
    std::pair<const T*, std::size_t> other() const {
        const ItemArray<T>& items = other_->storage_.read();
        return {items.data(), items.size()};
    }

private:
    using Object = VectorObject<T>;
    static Object* object(PyObject* self) { return reinterpret_cast<Object*>(self); }
    static void check_initialised(const Object* o) {
        if (!o->guard_.initialised) raise_not_initialised(Class<T>::name);
    }
    void pin() {
        self_->guard_.pins.raise();
        if (other_ != self_) other_->guard_.pins.raise();
        refresh();
    }
    void unpin() {
        self_->guard_.pins.lower();
        if (other_ != self_) other_->guard_.pins.lower();
    }
    void refresh() {
        size_ = self_->storage_.read().size();
        data_ = self_->storage_.items();
    }

    Section2 section_;
    Object* self_;
    Object* other_;
    T* data_ = nullptr;
    std::size_t size_ = 0;
    friend class Change<T>;
};

// The vector of an initialised instance, read-only and pinned (see above).
template <typename T>
class Reading {
public:
    explicit Reading(PyObject* self);  // TypeError if the instance is not initialised
    Reading(const Reading&) = delete;
    Reading& operator=(const Reading&) = delete;
    ~Reading() { guard_->pins.lower(); }
    const ItemArray<T>& get() const { return *vector_; }

private:
    const ItemArray<T>* vector_;
    Guard* guard_;
};

// What the rest of the module asks of an instance in one read, each inside its
// section: its life, its size, one item, its footprint, equality; and the buffer
// exports.
template <typename T>
class Gate {
    static_assert(std::is_trivially_copyable_v<T>, "the gate moves items as bytes");
    using Vector = ItemArray<T>;
    using Object = VectorObject<T>;

    static Object* object(PyObject* self) { return reinterpret_cast<Object*>(self); }

    // The vector of an initialised instance, read-only; TypeError otherwise.
    // Inside the section.
    static const Vector& readable(PyObject* self) {
        Object* o = object(self);
        if (!o->guard_.initialised) raise_not_initialised(Class<T>::name);
        return o->storage_.read();
    }

    // --- Iterators (vector_iterator.h): their count, and their reads ----------

#ifdef Py_GIL_DISABLED
    // The item at `index` (nullopt if there is none), read without the section:
    // false if a change ran meanwhile, or runs now (the caller then reads inside
    // the section). For the vector of a live iterator only: its blocks are kept.
    static bool read_unlocked(PyObject* self, std::size_t index, std::optional<T>& item) {
        Object* o = object(self);
        const std::uint64_t before = o->guard_.changes.load(std::memory_order_acquire);
        if ((before & 1) != 0) return false;
        const Vector& v = o->storage_.read();
        const std::size_t size = v.shared_size();
        const T* data = v.shared_data();
        T value{};
        if (index < size) __atomic_load(data + index, &value, __ATOMIC_RELAXED);
        std::atomic_thread_fence(std::memory_order_acquire);
        if (o->guard_.changes.load(std::memory_order_relaxed) != before) return false;
        if (index < size) {
            item = value;
        } else {
            item.reset();
        }
        return true;
    }
#endif

    // The size of an initialised instance, counting a new iterator of it.
    static std::size_t begin_iterator(PyObject* self) {
        const Section section(self);
        const std::size_t size = readable(self).size();
#ifdef Py_GIL_DISABLED
        object(self)->guard_.iterators.fetch_add(1, std::memory_order_relaxed);
#endif
        return size;
    }

    // Ends an iterator of the instance (any thread, inside the section or not).
    static void end_iterator([[maybe_unused]] PyObject* self) {
#ifdef Py_GIL_DISABLED
        object(self)->guard_.iterators.fetch_sub(1, std::memory_order_release);
#endif
    }

    template <typename U, bool Reverse>
    friend PyObject* iterator_next(PyObject* self);
    template <typename U, bool Reverse>
    friend PyObject* new_iterator(PyObject* owner);
    template <typename U>
    friend int iterator_clear(PyObject* self);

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

    static bool initialised(PyObject* self) {
        const Section section(self);
        return object(self)->guard_.initialised;
    }

    // --- Reading --------------------------------------------------------------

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

    // Whether `bytes` at `first` overlap the items of `self`, initialised or not
    // (a buffer that views them: it holds an export, so they cannot move).
    static bool overlaps(PyObject* self, const void* first, std::size_t bytes) {
        const Section section(self);
        const Vector& v = object(self)->storage_.read();
        const auto begin = reinterpret_cast<std::uintptr_t>(v.data());
        const auto end = begin + v.capacity() * sizeof(T);
        const auto at = reinterpret_cast<std::uintptr_t>(first);
        return bytes != 0 && begin != end && at < end && begin < at + bytes;
    }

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

    // --- Buffer exports -------------------------------------------------------

    // Counts a new export of the storage: its first item (null if there is none)
    // and the length that every live export reports.
    static std::pair<T*, Py_ssize_t*> begin_export(PyObject* self) {
        const Section section(self);
        const Vector& v = readable(self);
        Guard& guard = object(self)->guard_;
        if (guard.exports.raise_from_zero()) guard.shape = static_cast<Py_ssize_t>(v.size());
        return {object(self)->storage_.items(), &guard.shape};
    }

    // Ends an export; any thread, inside the section or not.
    static void end_export(PyObject* self) { object(self)->guard_.exports.lower(); }

    friend class Reading<T>;
};

template <typename T>
Reading<T>::Reading(PyObject* self) {
    const Section section(self);
    auto* o = reinterpret_cast<VectorObject<T>*>(self);
    vector_ = &Gate<T>::readable(self);
    guard_ = &o->guard_;
    guard_->pins.raise();
}

}  // namespace tamrix::binding
