// The table of a vector class: every member (the methods table) and every slot.
//
// A new member touches these places:
//   1. its implementation, `PyObject* f(PyObject* self, const Call&)`, in the
//      file of its protocol (vector_list.h, vector_items.h, vector_pickle.h,
//      vector_construction.h), reaching the items only through Gate<T>
//      (vector_gate.h):
//        - to read or write items, a `const Locked<T> items(self)` in a scope
//          that runs no Python code (no conversion, comparison, callback or
//          repr: convert arguments before it, build Python results after it or
//          from C numbers only);
//        - to run Python code while holding the items (a key, an __eq__),
//          `Gate<T>::open(self)`: pinned Items<T>; a change of size meanwhile is
//          a BufferError;
//        - to change the size or move the items, one of the gate's changes.
//      A change the gate does not have yet goes into Gate<T> beside the others:
//      it takes `const Section section(self)` (Section2 with a second vector it
//      reads), resolves its positions against `readable(self)` inside it, and
//      reaches the mutable vector only through `changing(self)`, whose permit
//      checks initialisation, views and pins; the Storage holds it const
//      otherwise, so a change without the check does not compile;
//   2. one entry in vector_members() below: its Python name and its overloads
//      as users read them (the docstring and the messages come from them);
//   3. if CPython also reaches it through a slot (an operator), one line in
//      vector_slots() below, sharing its code;
//   4. one row in the Python tests' table of members (tests/python/members.py)
//      with what it does to the storage (keeps it, moves it, changes the size),
//      which the tests of views, uninitialised instances and iteration run;
//   5. the stub's class template in module/make_stub.py, which writes
//      module/tamrix_pybind.pyi (the tests compare the two, and stubtest the stub
//      with the module), and tests/face.json (python tests/dump_face.py).
#pragma once

#include <vector>

#include "member_table.h"
#include "vector_buffer.h"
#include "vector_construction.h"
#include "vector_items.h"
#include "vector_list.h"
#include "vector_pickle.h"

namespace tamrix::binding {

int refuse_class_assignment(PyObject* self, PyObject* name, PyObject* value);

template <typename T>
std::vector<Member> vector_members() {
    return {
        member<T, &init<T>>("__init__",
                            {{"(self: {self}, iterable: Buffer) -> None",
                              "Copy or convert a one-dimensional buffer of numbers"},
                             {"(self: {self}) -> None", "Make an empty vector"},
                             {"(self: {self}, iterable: {self}) -> None", "Copy constructor"},
                             {"(self: {self}, iterable: Iterable) -> None", "Convert the items of an iterable"}},
                            "($self, iterable=(), /)"),
        member<T, &setstate<T>>("__setstate__",
                                {{"(self: {self}, state: object) -> None",
                                  "Fill a new vector from a pickled state, or set a subclass's attributes"}},
                                "($self, state, /)"),
        member<T, &getstate<T>>("__getstate__",
                                {{"(self: {self}) -> object",
                                  "Return the pickled state: the format and the items' bytes (and attributes)"}},
                                "($self, /)"),
        member<T, &reduce<T>>("__reduce__", {{"(self: {self}) -> object", "Return the state for pickling"}},
                              "($self, /)"),
        member<T, &reduce_ex<T>>("__reduce_ex__",
                                 {{"(self: {self}, protocol: int) -> object",
                                   "Return the state for pickling with ``protocol`` (from 5 on, the items as a "
                                   "pickle.PickleBuffer)"}},
                                 "($self, protocol)"),
        member<T, &shallow_copy<T>>("__copy__", {{"(self: {self}) -> {self}",
                                                  "Return a copy of the same class, with the same attributes"}},
                                    "($self, /)"),
        member<T, &deep_copy<T>>("__deepcopy__", {{"(self: {self}, memo: dict) -> {self}",
                                                   "Return a copy of the same class, with copies of the attributes"}},
                                 "($self, memo)"),
        member<T, &copy<T>>("copy", {{"(self: {self}) -> {self}", "Return a shallow copy of the list"}}, "($self, /)"),
        member<T, &array<T>>("__array__", {{"(self: {self}, dtype: object = None, copy: bool | None = None) -> object",
                                             "Return a numpy array that views the items (a copy if copy is true or "
                                             "dtype differs)"}},
                             "($self, dtype=None, copy=None)"),
        member<T, &tolist<T>>("tolist", {{"(self: {self}) -> list[{item}]",
                                          "Return the items as a list of Python numbers"}},
                              "($self, /)"),

        member<T, &equality<T, Py_EQ>>("__eq__", {{"(self: {self}, value: {self}) -> bool",
                                                   "Return self == value: the same items in the same order"}},
                                       "($self, value, /)"),
        member<T, &equality<T, Py_NE>>("__ne__", {{"(self: {self}, value: {self}) -> bool",
                                                   "Return self != value: other items, or another order"}},
                                       "($self, value, /)"),
        member<T, &count<T>>(
            "count", {{"(self: {self}, value: object) -> int", "Return the number of times ``value`` appears in the list"}},
            "($self, value, /)"),
        member<T, &index<T>>(
            "index", {{"(self: {self}, value: object, start: int = 0, stop: int = 9223372036854775807) -> int",
                       "Return the first index of ``value`` from ``start`` up to ``stop``; ValueError if there is none"}},
            "($self, value, /, start=0, stop=9223372036854775807)"),
        member<T, &remove<T>>(
            "remove", {{"(self: {self}, value: object) -> None",
                        "Remove the first item from the list whose value is ``value``. It is an error if there is no "
                        "such item."}},
            "($self, value, /)"),
        member<T, &contains<T>>(
            "__contains__", {{"(self: {self}, key: object) -> bool", "Return true if the container contains ``key``"}},
            "($self, key, /)"),
        member<T, &repr<T>>(
            "__repr__", {{"(self: {self}) -> str", "Return the canonical string representation of this list."}},
            "($self, /)"),

        member<T, &append<T>>("append", {{"(self: {self}, object: {item}) -> None", "Add an item to the end of the list"}},
                              "($self, object, /)"),
        member<T, &clear<T>>("clear", {{"(self: {self}) -> None", "Clear the contents"}}, "($self, /)"),
        member<T, &insert<T>>(
            "insert", {{"(self: {self}, index: int, object: {item}) -> None", "Insert an item at a given position."}},
            "($self, index, object, /)"),
        member<T, &pop<T>>("pop", {{"(self: {self}) -> {item}", "Remove and return the last item"},
                                   {"(self: {self}, index: int) -> {item}",
                                    "Remove and return the item at ``index``"}},
                           "($self, index=-1, /)"),
        member<T, &extend<T>>(
            "extend", {{"(self: {self}, iterable: {self}) -> None",
                        "Extend the list by appending all the items in the given list"},
                       {"(self: {self}, iterable: Iterable) -> None",
                        "Extend the list by appending all the items in the given list"}},
            "($self, iterable, /)"),

        member<T, &inplace_extend<T>>(
            "__iadd__", {{"(self: {self}, value: Iterable) -> {self}",
                          "Extend the list by appending all the items in the given list, and return it"}},
            "($self, value, /)"),
        member<T, &reverse<T>>("reverse", {{"(self: {self}) -> None", "Reverse the items in place"}}, "($self, /)"),
        member<T, &reversed<T>>("__reversed__", {{"(self: {self}) -> Iterator[{item}]",
                                                  "Return a reverse iterator over the list"}},
                                "($self, /)"),
        member<T, &size_of<T>>("__sizeof__", {{"(self: {self}) -> int",
                                               "Size in memory in bytes: the object and its items' storage"}},
                               "($self, /)"),
        member<T, &iter<T>>("__iter__", {{"(self: {self}) -> Iterator[{item}]", "Return an iterator over the items"}},
                            "($self, /)"),
        member<T, &truth<T>>("__bool__", {{"(self: {self}) -> bool", "Check whether the list is nonempty"}},
                             "($self, /)"),
        member<T, &len<T>>("__len__", {{"(self: {self}) -> int", "Return the number of items"}}, "($self, /)"),

        member<T, &getitem<T>>("__getitem__", {{"(self: {self}, index: slice) -> {self}",
                                                "Retrieve list elements using a slice object"},
                                               {"(self: {self}, index: int) -> {item}", "Return the item at ``index``"}},
                               "($self, index, /)"),
        member<T, &setitem<T>>("__setitem__", {{"(self: {self}, key: int, value: {item}) -> None",
                                                "Set the item at index ``key``"},
                                               {"(self: {self}, key: slice, value: Iterable) -> None",
                                                "Assign list elements using a slice object"}},
                               "($self, key, value, /)"),
        member<T, &delitem<T>>("__delitem__", {{"(self: {self}, key: int) -> None",
                                                "Delete the list elements at index ``key``"},
                                               {"(self: {self}, key: slice) -> None",
                                                "Delete list elements using a slice object"}},
                               "($self, key, /)"),
    };
}

// Every slot of the class: the operators, which share their code with the
// members of the same names, and the type's life.
template <typename T>
std::vector<PyType_Slot> vector_slots() {
    return {
        {Py_tp_new, reinterpret_cast<void*>(&slot_new<T>)},
        {Py_tp_init, reinterpret_cast<void*>(&slot_init<T>)},
        {Py_tp_dealloc, reinterpret_cast<void*>(&Gate<T>::dealloc)},
        {Py_sq_length, reinterpret_cast<void*>(&slot_length<T>)},
        {Py_mp_length, reinterpret_cast<void*>(&slot_length<T>)},
        {Py_nb_bool, reinterpret_cast<void*>(&slot_bool<T>)},
        {Py_mp_subscript, reinterpret_cast<void*>(&slot_subscript<T>)},
        {Py_mp_ass_subscript, reinterpret_cast<void*>(&slot_assign_subscript<T>)},
        {Py_sq_item, reinterpret_cast<void*>(&slot_item<T>)},
        {Py_sq_ass_item, reinterpret_cast<void*>(&slot_assign_item<T>)},
        {Py_sq_contains, reinterpret_cast<void*>(&slot_contains<T>)},
        // v += x extends whatever x is (an ndarray, a Series, any iterable or
        // buffer): as a number slot it runs before x's own __radd__ is tried,
        // which would make v an array of sums.
        {Py_nb_inplace_add, reinterpret_cast<void*>(&slot_inplace_concat<T>)},
        {Py_sq_inplace_concat, reinterpret_cast<void*>(&slot_inplace_concat<T>)},
        {Py_tp_iter, reinterpret_cast<void*>(&new_iterator<T>)},
        {Py_tp_repr, reinterpret_cast<void*>(&slot_repr<T>)},
        {Py_tp_richcompare, reinterpret_cast<void*>(&compare<T>)},
        {Py_tp_hash, reinterpret_cast<void*>(&PyObject_HashNotImplemented)},
        {Py_tp_setattro, reinterpret_cast<void*>(&refuse_class_assignment)},
#if PY_VERSION_HEX >= 0x03090000
        {Py_bf_getbuffer, reinterpret_cast<void*>(&get_buffer<T>)},
        {Py_bf_releasebuffer, reinterpret_cast<void*>(&release_buffer<T>)},
#endif
    };
}

}  // namespace tamrix::binding
