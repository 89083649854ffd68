// The instance of a vector class, and the gate: the one way to its items.
//
// The items live in the instance: a std::vector<T> inside the Python object (one
// allocation for the object and the vector's header; the items in a block of
// their own). Only Gate<T> touches it. What the rest of the module gets:
//   - Items<T> (Gate::open): the items in place, to read and write, never to
//     resize. Holding them pins the storage: a change of size meanwhile (from
//     Python code that the holder runs: a key, an __eq__, a conversion) is a
//     BufferError, as under a view, so the items held never move.
//   - const std::vector<T>& (Gate::read_only): for copies. Reading through it
//     reads the storage as it is at that moment.
//   - Reading<T>: the vector, read-only and pinned while it lives, for the Core
//     functions, which read it with the interpreter's lock released: another
//     thread may write items meanwhile (the function reads the old or the new
//     value), but a change of size is a BufferError.
//   - the changes themselves (append, insert, pop, erase, replace, resize,
//     reserve, clear): each checks at the moment the storage would move that the
//     instance is initialised (TypeError) and that no view or pin holds the
//     storage (BufferError), and that its positions are within the vector.
//   - install: the value of an instance whose __init__ never ran.
// Nothing hands out a std::vector<T>& or a pointer that outlives a pin.
#pragma once

#include <cstddef>
#include <cstring>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "allocation_advice.h"
#include "convert.h"
#include "element_types.h"

namespace tamrix::binding {

template <typename T>
class Gate;

// The layout of an instance (a subclass adds its __dict__ and __weakref__ after
// it). `padding` makes each class's instances a size of their own, so that
// CPython refuses to swap the __class__ of instances of two of the classes.
template <typename T>
class VectorObject {
    PyObject_HEAD
    std::vector<T> vector_;    // constructed when the object is made
    Py_ssize_t exports_;       // live buffer exports
    Py_ssize_t shape_;         // the length that every live export reports
    Py_ssize_t pins_;          // Items<T> alive
    bool initialised_;         // __init__ or __setstate__ has filled it
    void* padding_[ElementTraits<T>::layout_tag];

    friend class Gate<T>;
};

// What the module knows of the class of T, filled in when the class is made; it
// lives as long as the process.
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

// The items of an instance, pinned while this lives (see above).
template <typename T>
class Items {
public:
    Items(const Items&) = delete;
    Items& operator=(const Items&) = delete;
    ~Items() { --*pins_; }
    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    T* data() const { return data_; }
    T* begin() const { return data_; }
    T* end() const { return data_ + size_; }
    T& operator[](std::size_t i) const { return data_[i]; }

private:
    Items(T* data, std::size_t size, Py_ssize_t* pins) : data_(data), size_(size), pins_(pins) { ++*pins_; }
    T* data_;
    std::size_t size_;
    Py_ssize_t* pins_;
    friend class Gate<T>;
};

// The vector of an initialised instance, read-only and pinned (see above).
template <typename T>
class Reading {
public:
    explicit Reading(PyObject* self);  // TypeError if the instance is not initialised
    Reading(const Reading&) = delete;
    Reading& operator=(const Reading&) = delete;
    ~Reading() { --*pins_; }
    const std::vector<T>& get() const { return vector_; }

private:
    const std::vector<T>& vector_;
    Py_ssize_t* pins_;
};

template <typename T>
class Gate {
    static_assert(std::is_trivially_copyable_v<T>, "the gate moves items as bytes");
    using Vector = std::vector<T>;
    using Object = VectorObject<T>;

    static Object* object(PyObject* self) { return reinterpret_cast<Object*>(self); }
    static Py_ssize_t* pins(PyObject* self) { return &object(self)->pins_; }

    // The vector of an initialised instance; TypeError otherwise.
    static Vector& vector(PyObject* self) {
        Object* o = object(self);
        if (!o->initialised_) raise_not_initialised(Class<T>::name);
        return o->vector_;
    }

    // The vector, about to change size or move: checked now.
    static Vector& changing(PyObject* self) {
        Vector& v = vector(self);
        if (object(self)->exports_ != 0) raise_exported(Class<T>::name);
        if (object(self)->pins_ != 0) raise_pinned(Class<T>::name);
        return v;
    }

    static void check_range(std::size_t first, std::size_t last, std::size_t size) {
        if (first > last || last > size) raise_index_error(Class<T>::name, "index out of range");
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

public:
    // --- Life -----------------------------------------------------------------

    // tp_new: an instance whose __init__ has not run (its vector empty).
    static PyObject* make(PyTypeObject* type) {
        PyObject* self = type->tp_alloc(type, 0);
        if (self == nullptr) return nullptr;
        Object* o = object(self);
        new (&o->vector_) Vector();
        o->exports_ = o->shape_ = o->pins_ = 0;
        o->initialised_ = false;
        return self;
    }

    // tp_dealloc, for the classes and their subclasses (whose own dealloc has
    // cleared what they added before it calls this).
    static void dealloc(PyObject* self) {
        PyTypeObject* type = Py_TYPE(self);
        object(self)->vector_.~Vector();
        type->tp_free(self);
        Py_DECREF(type);
    }

    // A new instance of the class holding `value`.
    static PyObject* new_instance(Vector&& value) {
        Ref self(make(Class<T>::type));
        check(static_cast<bool>(self));
        install(self.get(), std::move(value));
        return self.release();
    }

    static bool initialised(PyObject* self) { return object(self)->initialised_; }

    // Makes `value` the vector of an instance whose __init__ never ran; TypeError
    // if it was initialised meanwhile (by Python code that the constructor ran).
    static void install(PyObject* self, Vector&& value) {
        Object* o = object(self);
        if (o->initialised_) raise_already_initialised(Class<T>::name);
        o->vector_ = std::move(value);
        o->initialised_ = true;
    }

    // --- Reading --------------------------------------------------------------

    static Items<T> open(PyObject* self) {
        Vector& v = vector(self);
        return Items<T>(v.data(), v.size(), &object(self)->pins_);
    }

    static const Vector& read_only(PyObject* self) { return vector(self); }

    static std::size_t size(PyObject* self) { return vector(self).size(); }

    // The size of the object and its items' storage, initialised or not.
    static std::size_t footprint(PyObject* self) {
        return static_cast<std::size_t>(Py_TYPE(self)->tp_basicsize) +
               object(self)->vector_.capacity() * sizeof(T);
    }

    // --- Changes --------------------------------------------------------------

    static void append(PyObject* self, T value) {
        Vector& v = changing(self);
        if (v.size() == v.capacity()) grow(v, v.size() + 1);
        v.push_back(value);
    }

    static void insert(PyObject* self, std::size_t at, T value) {
        Vector& v = changing(self);
        check_range(at, at, v.size());
        grow(v, v.size() + 1);
        v.insert(v.begin() + static_cast<std::ptrdiff_t>(at), value);
    }

    static T pop(PyObject* self, std::size_t at) {
        Vector& v = changing(self);
        check_range(at, at + 1, v.size());
        const T item = v[at];
        v.erase(v.begin() + static_cast<std::ptrdiff_t>(at));
        return item;
    }

    // Removes the items from `first` up to `last`: one move of the rest.
    static void erase(PyObject* self, std::size_t first, std::size_t last) {
        Vector& v = changing(self);
        check_range(first, last, v.size());
        v.erase(v.begin() + static_cast<std::ptrdiff_t>(first), v.begin() + static_cast<std::ptrdiff_t>(last));
    }

    // Removes `count` items, the first at `start`, then every `step` (> 0).
    static void erase_every(PyObject* self, std::size_t start, std::size_t step, std::size_t count) {
        Vector& v = changing(self);
        if (count == 0) return;
        check_range(start, start + step * (count - 1) + 1, v.size());
        std::size_t write = start;
        for (std::size_t k = 0; k < count; ++k) {
            const std::size_t from = start + k * step + 1;
            const std::size_t to = k + 1 < count ? from + step - 1 : v.size();
            for (std::size_t read = from; read < to; ++read) v[write++] = v[read];
        }
        v.resize(write);
    }

    // Replaces the items from `first` up to `last` by the `count` items at
    // `source` (which must not point into this vector): slice assignment, and
    // extend (first == last == size).
    static void replace(PyObject* self, std::size_t first, std::size_t last, const T* source, std::size_t count) {
        Vector& v = changing(self);
        const std::size_t size = v.size();
        check_range(first, last, size);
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

    // Appends `items`, converted for this call: an empty vector takes their
    // storage instead of a copy.
    static void extend(PyObject* self, Vector&& items) {
        Vector& v = changing(self);
        if (v.empty() && items.size() >= v.capacity()) {
            v.swap(items);
            return;
        }
        grow(v, v.size() + items.size());
        v.insert(v.end(), items.begin(), items.end());
    }

    static void resize(PyObject* self, std::size_t size, T fill) {
        Vector& v = changing(self);
        grow(v, size);
        v.resize(size, fill);
    }

    static void reserve(PyObject* self, std::size_t capacity) { grow(changing(self), capacity); }

    static void clear(PyObject* self) {
        Vector& v = changing(self);
        v.clear();
    }

    friend class Reading<T>;

    // --- Buffer exports -------------------------------------------------------

    // Counts a new export of the storage: its first item (null if there is none)
    // and the length that every live export reports.
    static std::pair<T*, Py_ssize_t*> begin_export(PyObject* self) {
        Vector& v = vector(self);
        Object* o = object(self);
        if (o->exports_++ == 0) o->shape_ = static_cast<Py_ssize_t>(v.size());
        return {v.data(), &o->shape_};
    }

    static void end_export(PyObject* self) { --object(self)->exports_; }
};

template <typename T>
Reading<T>::Reading(PyObject* self) : vector_(Gate<T>::vector(self)), pins_(Gate<T>::pins(self)) {
    ++*pins_;
}

}  // namespace tamrix::binding
