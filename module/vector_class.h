// The Python face of the three vector types: list-style members, the buffer
// protocol, pickling. One template serves VectorDouble, VectorInt and
// VectorULongInt.
//
// No sequence of Python calls may make an instance read or write memory it does
// not own. The rules that keep it so:
//   - Buffer exports are counted; while one is alive, members that could resize
//     or move the storage raise BufferError (as bytearray and array.array do).
//   - Iterators hold the instance and an index and re-check the length each step.
//   - Slice bounds are read after the slice's __index__ calls, against the length
//     at that moment; a vector assigned or extended from itself reads a copy.
//   - An instance made by __new__ without __init__ is refused with TypeError by
//     every member and every function (see checked_instance_caster below).
//   - __class__ cannot be reassigned, so an instance always holds its own type.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <sstream>
#include <string>
#include <vector>

#include <pybind11/operators.h>
#include <pybind11/pybind11.h>

#include "buffer_format.h"
#include "python_names.h"

namespace tamrix::binding {

namespace py = pybind11;

// Each element type's buffer format letter, kind, and name in error messages.
template <typename T>
struct ElementTraits;
template <>
struct ElementTraits<double> {
    static constexpr char code = 'd';
    static constexpr Kind kind = Kind::Float;
    static constexpr const char* description = "native double";
};
template <>
struct ElementTraits<int> {
    static constexpr char code = 'i';
    static constexpr Kind kind = Kind::Signed;
    static constexpr const char* description = "native 32-bit signed int";
};
template <>
struct ElementTraits<std::size_t> {
    static constexpr char code = 'Q';
    static constexpr Kind kind = Kind::Unsigned;
    static constexpr const char* description = "native 64-bit unsigned int";
};

// The registration of the class bound to `Value`, looked up once the class
// exists (a registration lives as long as the process).
template <typename Value>
const py::detail::type_info* registered_type() {
    static const py::detail::type_info* info = nullptr;
    if (info == nullptr) info = py::detail::get_type_info(typeid(Value));
    return info;
}

// The value-and-holder slot for `Value` of `object`, or an empty one (null
// `inst`) if `object` is not an instance of the class bound to `Value`. (Its
// operator bool tests the value pointer, which is also null before __init__.)
template <typename Value>
py::detail::value_and_holder holder_of(PyObject* object) {
    const auto* info = registered_type<Value>();
    if (info == nullptr || !PyObject_TypeCheck(object, info->type)) return {};
    return reinterpret_cast<py::detail::instance*>(object)->get_value_and_holder(info, false);
}

// The C++ value behind a Python object, or null if the object is not an
// instance of the class bound to `Value`, or is one whose __init__ never ran.
template <typename Value>
Value* constructed(PyObject* object) {
    auto holder = holder_of<Value>(object);
    if (holder.inst == nullptr || !holder.holder_constructed()) return nullptr;
    return holder.template value_ptr<Value>();
}

// "<type> object is not initialised: its __init__ was not called"
std::string not_initialised_message(PyObject* object);

// Live buffer exports per vector (by address). The interpreter lock serialises
// every access.
void add_export(const void* vector);
void remove_export(const void* vector);
bool has_exports(const void* vector);
[[noreturn]] void throw_exported(const char* class_name);

// Raises BufferError when `v` has a live buffer export: resizing would move
// the storage that the export points to.
template <typename Vector>
void require_resizable(const Vector& v, const char* class_name) {
    if (has_exports(&v)) throw_exported(class_name);
}

// A slice resolved against the current length: `length` items, the first at
// `start`, then every `step`.
struct SliceRange {
    Py_ssize_t start;
    Py_ssize_t step;
    Py_ssize_t length;
};

// Runs the slice's __index__ calls (Python code that may resize the vector).
void unpack(const py::slice& slice, Py_ssize_t* start, Py_ssize_t* stop, Py_ssize_t* step);

// The slice against the vector's length as it is after the __index__ calls.
template <typename Vector>
SliceRange resolve(const py::slice& slice, const Vector& v) {
    Py_ssize_t start = 0;
    Py_ssize_t stop = 0;
    Py_ssize_t step = 0;
    unpack(slice, &start, &stop, &step);
    const Py_ssize_t length =
        PySlice_AdjustIndices(static_cast<Py_ssize_t>(v.size()), &start, &stop, step);
    return {start, step, length};
}

// Normalises `index` (negative counts from the end) or raises IndexError.
std::size_t checked_index(std::ptrdiff_t index, std::size_t size);

// The buffer slots. The shape and stride a view points to live with the view.
struct ExportRecord {
    const void* vector;
    Py_ssize_t shape;
    Py_ssize_t stride;
};

template <typename Vector>
int get_buffer(PyObject* self, Py_buffer* view, int flags) {
    using T = typename Vector::value_type;
    static char format[] = {ElementTraits<T>::code, '\0'};
    static T empty_storage{};
    view->obj = nullptr;
    Vector* v = constructed<Vector>(self);
    if (v == nullptr) {
        PyErr_SetString(PyExc_TypeError, not_initialised_message(self).c_str());
        return -1;
    }
    auto* record = new (std::nothrow)
        ExportRecord{v, static_cast<Py_ssize_t>(v->size()), static_cast<Py_ssize_t>(sizeof(T))};
    if (record == nullptr) {
        PyErr_NoMemory();
        return -1;
    }
    try {
        add_export(v);
    } catch (const std::bad_alloc&) {
        delete record;
        PyErr_NoMemory();
        return -1;
    }
    Py_INCREF(self);
    view->obj = self;
    view->buf = v->empty() ? &empty_storage : v->data();
    view->len = record->shape * record->stride;
    view->itemsize = record->stride;
    view->readonly = 0;
    view->ndim = 1;
    view->format = (flags & PyBUF_FORMAT) ? format : nullptr;
    view->shape = (flags & PyBUF_ND) ? &record->shape : nullptr;
    view->strides = ((flags & PyBUF_STRIDES) == PyBUF_STRIDES) ? &record->stride : nullptr;
    view->suboffsets = nullptr;
    view->internal = record;
    return 0;
}

inline void release_buffer(PyObject*, Py_buffer* view) {
    auto* record = static_cast<ExportRecord*>(view->internal);
    if (record == nullptr) return;
    remove_export(record->vector);
    delete record;
    view->internal = nullptr;
}

int refuse_class_assignment(PyObject* self, PyObject* name, PyObject* value);

// Installs the counted buffer slots and the __class__ guards before the type is
// readied, so that every way in (memoryview, numpy, __buffer__ on Python 3.12+)
// goes through them.
//
// __class__ is guarded twice. The setattr slot refuses `v.__class__ = ...`. And
// each class's instances are made a little larger than any other pybind11
// instance, by a different amount per element type, so that CPython itself finds
// the layouts incompatible and refuses the assignments that bypass the slot
// (object.__setattr__ on Python 3.13+, between __slots__ subclasses).
template <typename Vector>
void setup_vector_type(PyHeapTypeObject* heap_type) {
    using T = typename Vector::value_type;
    constexpr Py_ssize_t layout_tag = ElementTraits<T>::kind == Kind::Float    ? 1
                                      : ElementTraits<T>::kind == Kind::Signed ? 2
                                                                               : 3;
    heap_type->as_buffer.bf_getbuffer = &get_buffer<Vector>;
    heap_type->as_buffer.bf_releasebuffer = &release_buffer;
    heap_type->ht_type.tp_as_buffer = &heap_type->as_buffer;
    heap_type->ht_type.tp_setattro = &refuse_class_assignment;
    heap_type->ht_type.tp_basicsize += layout_tag * static_cast<Py_ssize_t>(sizeof(void*));
}

// A copy of a one-dimensional buffer of T items, whatever its strides and
// alignment.
template <typename Vector>
Vector copy_buffer(const AnyBuffer& source, const char* class_name) {
    using T = typename Vector::value_type;
    Py_buffer view;
    if (PyObject_GetBuffer(source.object.ptr(), &view, PyBUF_FULL_RO) != 0) {
        throw py::error_already_set();
    }
    struct Release {
        Py_buffer* view;
        ~Release() { PyBuffer_Release(view); }
    } release{&view};

    if (view.ndim != 1) throw py::type_error("Only valid 1D buffers can be copied to a vector");
    if (!format_matches(view.format, ElementTraits<T>::kind, sizeof(T)) ||
        view.itemsize != static_cast<Py_ssize_t>(sizeof(T))) {
        throw py::type_error(std::string(class_name) + " needs a buffer of " +
                             ElementTraits<T>::description + " items (format \"" +
                             ElementTraits<T>::code + "\", item size " + std::to_string(sizeof(T)) +
                             "), got format \"" + (view.format ? view.format : "B") +
                             "\" with item size " + std::to_string(view.itemsize));
    }
    if (view.suboffsets != nullptr && view.suboffsets[0] >= 0) {
        throw py::type_error("indirect (suboffset) buffers cannot be copied to a vector");
    }
    // Exporters may leave out the shape or the strides (ctypes does): then the
    // buffer is contiguous.
    const auto count = static_cast<std::size_t>(view.shape ? view.shape[0] : view.len / view.itemsize);
    const Py_ssize_t stride = view.strides ? view.strides[0] : view.itemsize;
    const char* first = static_cast<const char*>(view.buf);
    Vector result;
    if (count == 0) return result;
    if (stride == static_cast<Py_ssize_t>(sizeof(T)) &&
        reinterpret_cast<std::uintptr_t>(first) % alignof(T) == 0) {
        const T* items = reinterpret_cast<const T*>(first);
        result.assign(items, items + count);
        return result;
    }
    result.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        T item;
        std::memcpy(&item, first + static_cast<Py_ssize_t>(i) * stride, sizeof(T));
        result.push_back(item);
    }
    return result;
}

// The pickled state: (format, bytes) with the format in explicit byte order,
// "<d" or ">d", so that a machine of the other byte order reads it back.
template <typename Vector>
py::tuple pickle_state(const Vector& v) {
    using T = typename Vector::value_type;
    const char format[] = {kLittleEndian ? '<' : '>', ElementTraits<T>::code, '\0'};
    return py::make_tuple(
        py::str(format),
        py::bytes(reinterpret_cast<const char*>(v.data()), v.size() * sizeof(T)));
}

template <typename T>
T byte_swapped(T item) {
    unsigned char bytes[sizeof(T)];
    std::memcpy(bytes, &item, sizeof(T));
    std::reverse(bytes, bytes + sizeof(T));
    std::memcpy(&item, bytes, sizeof(T));
    return item;
}

template <typename Vector>
Vector unpickle_state(const py::object& state, const char* class_name) {
    using T = typename Vector::value_type;
    const std::string what = std::string("invalid pickled ") + class_name + " state: ";
    if (!py::isinstance<py::tuple>(state) || py::len(state) != 2) {
        throw py::type_error(what + "expected a (format, bytes) tuple");
    }
    const py::tuple parts = py::reinterpret_borrow<py::tuple>(state);
    if (!PyUnicode_CheckExact(parts[0].ptr()) || !PyBytes_CheckExact(parts[1].ptr())) {
        throw py::type_error(what + "expected a (format, bytes) tuple");
    }
    const std::string format = parts[0].cast<std::string>();
    if (format.size() != 2 || (format[0] != '<' && format[0] != '>') ||
        format[1] != ElementTraits<T>::code) {
        throw py::value_error(what + "format \"" + format + "\" is not \"<" +
                              ElementTraits<T>::code + "\" or \">" + ElementTraits<T>::code + "\"");
    }
    char* data = nullptr;
    Py_ssize_t size = 0;
    if (PyBytes_AsStringAndSize(parts[1].ptr(), &data, &size) != 0) throw py::error_already_set();
    if (size % static_cast<Py_ssize_t>(sizeof(T)) != 0) {
        throw py::value_error(what + std::to_string(size) + " bytes is not a whole number of " +
                              std::to_string(sizeof(T)) + "-byte items");
    }
    const bool swap = (format[0] == '<') != kLittleEndian;
    Vector result(static_cast<std::size_t>(size) / sizeof(T));
    if (!result.empty()) std::memcpy(result.data(), data, static_cast<std::size_t>(size));
    if (swap) {
        for (T& item : result) item = byte_swapped(item);
    }
    return result;
}

// The items of `items` converted to the element type, all of them before any is
// used, so that a failing item or iterator leaves the caller's vector as it was.
template <typename Vector>
Vector converted_items(const AnyIterable& items) {
    Vector converted;
    for (py::handle item : items.object) converted.push_back(item.cast<typename Vector::value_type>());
    return converted;
}

// A list-style iterator: it holds the vector and an index, reads the current
// contents on each step and ends when the index reaches the current length. Once
// ended it stays ended, as a list iterator does.
template <typename Vector>
struct VectorIterator {
    py::object owner;  // keeps the vector alive; None once exhausted
    const Vector* vector;
    std::size_t index;
};

// The vector and the Python object it lives in, for members that must hold on to
// the object (iterators). Reads as the vector's class in signatures.
template <typename Vector>
struct SelfRef {
    py::handle object;
    Vector* vector;
};

}  // namespace tamrix::binding

namespace pybind11::detail {

// The vector types are opaque: they are bound as classes, never converted from
// lists. Their caster (and the iterators') also refuses instances whose __init__
// never ran (made by __new__ alone): pybind11 would otherwise hand out a value
// made of uninitialised memory.
template <typename Value>
struct checked_instance_caster : type_caster_base<Value> {
    bool load(handle src, bool convert) {
        if (src) {
            auto holder = tamrix::binding::holder_of<Value>(src.ptr());
            if (holder.inst != nullptr && !holder.holder_constructed()) {
                throw type_error(tamrix::binding::not_initialised_message(src.ptr()));
            }
        }
        return type_caster_base<Value>::load(src, convert);
    }
};

template <>
class type_caster<std::vector<double>> : public checked_instance_caster<std::vector<double>> {};
template <>
class type_caster<std::vector<int>> : public checked_instance_caster<std::vector<int>> {};
template <>
class type_caster<std::vector<std::size_t>>
    : public checked_instance_caster<std::vector<std::size_t>> {};
template <typename Vector>
class type_caster<tamrix::binding::VectorIterator<Vector>>
    : public checked_instance_caster<tamrix::binding::VectorIterator<Vector>> {};

template <typename Vector>
struct type_caster<tamrix::binding::SelfRef<Vector>> {
    static constexpr auto name = make_caster<Vector>::name;
    bool load(handle src, bool convert) {
        make_caster<Vector> inner;
        if (!inner.load(src, convert)) return false;
        value = {src, &cast_op<Vector&>(inner)};
        return true;
    }
    operator tamrix::binding::SelfRef<Vector>&() { return value; }
    template <typename T>
    using cast_op_type = tamrix::binding::SelfRef<Vector>&;

private:
    tamrix::binding::SelfRef<Vector> value;
};

}  // namespace pybind11::detail

namespace tamrix::binding {

// Registers the iterator class of `Vector`, named after its vector class, the
// first time a vector of that class is iterated (as pybind11 registers its own
// iterators), which keeps it out of the import time.
template <typename Vector>
void bind_iterator_class(const std::string& class_name) {
    using T = typename Vector::value_type;
    using Iterator = VectorIterator<Vector>;
    const std::string name = class_name + "Iterator";
    py::class_<Iterator> cls(py::handle(), name.c_str(), py::module_local());
    cls.def("__iter__", [](py::object self) { return self; });
    cls.def("__next__", [](Iterator& it) -> T {
        if (!it.owner.is_none() && it.index < it.vector->size()) return (*it.vector)[it.index++];
        it.owner = py::none();
        throw py::stop_iteration();
    });
    cls.def("__length_hint__", [](const Iterator& it) -> std::size_t {
        if (it.owner.is_none() || it.index >= it.vector->size()) return 0;
        return it.vector->size() - it.index;
    });
    const py::handle vector_class(reinterpret_cast<PyObject*>(registered_type<Vector>()->type));
    cls.attr("__module__") = vector_class.attr("__module__");
    // pybind11 forgets a class whose type object dies; this one lives as long as
    // the process.
    cls.inc_ref();
}

// Binds `Vector` as the class `name` of `m`.
template <typename Vector>
void bind_vector_class(py::module_& m, const char* name) {
    using T = typename Vector::value_type;
    using Iterator = VectorIterator<Vector>;
    using Index = Plain<std::ptrdiff_t>;
    using Item = Plain<T>;
    // Class names live as long as the module: the lambdas keep a copy.
    const std::string class_name = name;

    py::class_<Vector> cls(m, name, py::module_local(),
                           py::custom_type_setup(&setup_vector_type<Vector>));

    cls.def(py::init([class_name](const AnyBuffer& source) {
        return copy_buffer<Vector>(source, class_name.c_str());
    }));
    cls.def(py::init<>());
    cls.def(py::init<const Vector&>(), "Copy constructor");
    cls.def(py::init(&converted_items<Vector>));

    cls.def(py::self == py::self);
    cls.def(py::self != py::self);

    cls.def(
        "count", [](const Vector& v, Item x) { return std::count(v.begin(), v.end(), x.value); },
        py::arg("x"), "Return the number of times ``x`` appears in the list");
    cls.def(
        "remove",
        [class_name](Vector& v, Item x) {
            require_resizable(v, class_name.c_str());
            auto found = std::find(v.begin(), v.end(), x.value);
            if (found == v.end()) throw py::value_error();
            v.erase(found);
        },
        py::arg("x"),
        "Remove the first item from the list whose value is x. "
        "It is an error if there is no such item.");
    cls.def(
        "__contains__",
        [](const Vector& v, Item x) { return std::find(v.begin(), v.end(), x.value) != v.end(); },
        py::arg("x"), "Return true the container contains ``x``");
    cls.def(
        "__repr__",
        [class_name](const Vector& v) {
            std::ostringstream s;
            s << class_name << '[';
            for (std::size_t i = 0; i < v.size(); ++i) {
                if (i != 0) s << ", ";
                s << v[i];
            }
            s << ']';
            return s.str();
        },
        "Return the canonical string representation of this list.");

    cls.def(
        "append",
        [class_name](Vector& v, Item x) {
            require_resizable(v, class_name.c_str());
            v.push_back(x.value);
        },
        py::arg("x"), "Add an item to the end of the list");
    cls.def(
        "clear",
        [class_name](Vector& v) {
            require_resizable(v, class_name.c_str());
            v.clear();
        },
        "Clear the contents");
    cls.def(
        "insert",
        [class_name](Vector& v, Index i, Item x) {
            std::ptrdiff_t at = i.value;
            const auto size = static_cast<std::ptrdiff_t>(v.size());
            if (at < 0) at += size;
            if (at < 0 || at > size) throw py::index_error();
            require_resizable(v, class_name.c_str());
            v.insert(v.begin() + at, x.value);
        },
        py::arg("i"), py::arg("x"), "Insert an item at a given position.");
    cls.def(
        "pop",
        [class_name](Vector& v) -> T {
            if (v.empty()) throw py::index_error();
            require_resizable(v, class_name.c_str());
            T last = v.back();
            v.pop_back();
            return last;
        },
        "Remove and return the last item");
    cls.def(
        "pop",
        [class_name](Vector& v, Index i) -> T {
            const std::size_t at = checked_index(i.value, v.size());
            require_resizable(v, class_name.c_str());
            T item = v[at];
            v.erase(v.begin() + static_cast<std::ptrdiff_t>(at));
            return item;
        },
        py::arg("i"), "Remove and return the item at index ``i``");

    cls.def("__setitem__", [](Vector& v, Index i, Item x) {
        v[checked_index(i.value, v.size())] = x.value;
    });
    cls.def(
        "__getitem__",
        [](const Vector& v, const py::slice& slice) {
            const SliceRange range = resolve(slice, v);
            Vector result;
            result.reserve(static_cast<std::size_t>(range.length));
            for (Py_ssize_t k = 0; k < range.length; ++k) {
                result.push_back(v[static_cast<std::size_t>(range.start + k * range.step)]);
            }
            return result;
        },
        py::arg("s"), "Retrieve list elements using a slice object");
    cls.def(
        "__setitem__",
        [class_name](Vector& v, const py::slice& slice, const Vector& source) {
            const SliceRange range = resolve(slice, v);
            if (source.size() != static_cast<std::size_t>(range.length)) {
                require_resizable(v, class_name.c_str());
                throw std::runtime_error(
                    "Left and right hand size of slice assignment have different sizes!");
            }
            // v[::-1] = v must read the old contents, not the half-written ones.
            const Vector copy = &source == &v ? source : Vector();
            const Vector& from = &source == &v ? copy : source;
            for (Py_ssize_t k = 0; k < range.length; ++k) {
                v[static_cast<std::size_t>(range.start + k * range.step)] =
                    from[static_cast<std::size_t>(k)];
            }
        },
        "Assign list elements using a slice object");
    cls.def("__getitem__",
            [](const Vector& v, Index i) -> T { return v[checked_index(i.value, v.size())]; });
    cls.def(
        "__delitem__",
        [class_name](Vector& v, Index i) {
            const std::size_t at = checked_index(i.value, v.size());
            require_resizable(v, class_name.c_str());
            v.erase(v.begin() + static_cast<std::ptrdiff_t>(at));
        },
        "Delete the list elements at index ``i``");
    cls.def(
        "__delitem__",
        [class_name](Vector& v, const py::slice& slice) {
            SliceRange range = resolve(slice, v);
            require_resizable(v, class_name.c_str());
            if (range.length == 0) return;
            if (range.step < 0) {  // the same items, walked upwards
                range.start += range.step * (range.length - 1);
                range.step = -range.step;
            }
            // Compact in place: keep every item that is not one of the `length`
            // positions start, start + step, ...
            auto next_deleted = static_cast<std::size_t>(range.start);
            auto write = next_deleted;
            Py_ssize_t deleted = 0;
            for (std::size_t read = write; read < v.size(); ++read) {
                if (deleted < range.length && read == next_deleted) {
                    ++deleted;
                    next_deleted += static_cast<std::size_t>(range.step);
                    continue;
                }
                v[write++] = v[read];
            }
            v.resize(write);
        },
        "Delete list elements using a slice object");

    cls.def("__iter__", [class_name](SelfRef<Vector> self) {
        if (registered_type<Iterator>() == nullptr) bind_iterator_class<Vector>(class_name);
        return IteratorOf<T>{py::cast(Iterator{py::reinterpret_borrow<py::object>(self.object),
                                               self.vector, 0})};
    });
    cls.def("__bool__", [](const Vector& v) { return !v.empty(); },
            "Check whether the list is nonempty");
    cls.def("__len__", [](const Vector& v) { return v.size(); });

    constexpr const char* extend_doc = "Extend the list by appending all the items in the given list";
    cls.def(
        "extend",
        [class_name](Vector& v, const Vector& source) {
            require_resizable(v, class_name.c_str());
            if (&source == &v) {
                const Vector copy = source;
                v.insert(v.end(), copy.begin(), copy.end());
            } else {
                v.insert(v.end(), source.begin(), source.end());
            }
        },
        py::arg("L"), extend_doc);
    cls.def(
        "extend",
        [class_name](Vector& v, const AnyIterable& items) {
            const Vector converted = converted_items<Vector>(items);
            require_resizable(v, class_name.c_str());
            v.insert(v.end(), converted.begin(), converted.end());
        },
        py::arg("L"), extend_doc);

    cls.def(py::pickle([](const Vector& v) -> py::object { return pickle_state(v); },
                       [class_name](const py::object& state) {
                           return unpickle_state<Vector>(state, class_name.c_str());
                       }));
    // pybind11 3 marks the pickle getter's self as positional-only ("self, /");
    // a plain method reads the same under every version.
    py::delattr(cls, "__getstate__");
    cls.def("__getstate__", [](const Vector& v) -> py::object { return pickle_state(v); });
}

}  // namespace tamrix::binding
