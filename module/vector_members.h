// The table of a vector class: its members and its slots.
//
// A new member is one entry in vector_members() below: its Python name,
// keeps_size or changes_size, its implementation (in the file of its feature)
// and its overloads as users read them. An operator is one line in
// for_each_slot(). Nothing else is needed: the class is assembled from these two
// lists (vector_class.h), and the Python tests' table of members must gain a row
// for it.
#pragma once

#include <string>
#include <vector>

#include "member_table.h"
#include "vector_buffer.h"
#include "vector_construction.h"
#include "vector_items.h"
#include "vector_list.h"
#include "vector_pickle.h"

namespace tamrix::binding {

int refuse_class_assignment(PyObject* self, PyObject* name, PyObject* value);

template <typename Vector>
std::vector<Member> vector_members() {
    return {
        // Construction fills an instance that is still empty (install()); it
        // never resizes a live vector.
        keeps_size<&init<Vector>>("__init__", {{"(self: {self}, arg0: Buffer) -> None", nullptr},
                                               {"(self: {self}) -> None", nullptr},
                                               {"(self: {self}, arg0: {self}) -> None", "Copy constructor"},
                                               {"(self: {self}, arg0: Iterable) -> None", nullptr}}),
        keeps_size<&setstate<Vector>>("__setstate__", {{"(self: {self}, arg0: object) -> None", nullptr}}),
        keeps_size<&getstate<Vector>>("__getstate__", {{"(self: {self}) -> object", nullptr}}),
        keeps_size<&reduce<Vector>>("__reduce__", {{"(self: {self}) -> object", nullptr}}),
        keeps_size<&reduce_ex<Vector>>("__reduce_ex__", {{"(self: {self}, protocol: int) -> object", nullptr}}),

        keeps_size<&equality<Vector, Py_EQ>>("__eq__", {{"(self: {self}, arg0: {self}) -> bool", nullptr}}),
        keeps_size<&equality<Vector, Py_NE>>("__ne__", {{"(self: {self}, arg0: {self}) -> bool", nullptr}}),
        keeps_size<&count<Vector>>(
            "count", {{"(self: {self}, x: {item}) -> int", "Return the number of times ``x`` appears in the list"}}),
        keeps_size<&index<Vector>>(
            "index", {{"(self: {self}, x: {item}, start: int = 0, stop: int = 9223372036854775807) -> int",
                       "Return the first index of ``x`` from ``start`` up to ``stop``; ValueError if there is none"}}),
        changes_size<&remove<Vector>>(
            "remove", {{"(self: {self}, x: {item}) -> None",
                        "Remove the first item from the list whose value is x. It is an error if there is no "
                        "such item."}}),
        keeps_size<&contains<Vector>>(
            "__contains__", {{"(self: {self}, x: {item}) -> bool", "Return true the container contains ``x``"}}),
        keeps_size<&repr<Vector>>(
            "__repr__", {{"(self: {self}) -> str", "Return the canonical string representation of this list."}}),

        changes_size<&append<Vector>>("append",
                                      {{"(self: {self}, x: {item}) -> None", "Add an item to the end of the list"}}),
        changes_size<&clear<Vector>>("clear", {{"(self: {self}) -> None", "Clear the contents"}}),
        changes_size<&insert<Vector>>(
            "insert", {{"(self: {self}, i: int, x: {item}) -> None", "Insert an item at a given position."}}),
        changes_size<&pop<Vector>>("pop", {{"(self: {self}) -> {item}", "Remove and return the last item"},
                                           {"(self: {self}, i: int) -> {item}",
                                            "Remove and return the item at index ``i``"}}),
        changes_size<&extend<Vector>>(
            "extend", {{"(self: {self}, L: {self}) -> None", "Extend the list by appending all the items in the given list"},
                       {"(self: {self}, L: Iterable) -> None",
                        "Extend the list by appending all the items in the given list"}}),

        changes_size<&inplace_extend<Vector>>(
            "__iadd__", {{"(self: {self}, arg0: Iterable) -> {self}",
                          "Extend the list by appending all the items in the given list, and return it"}}),
        keeps_size<&reverse<Vector>>("reverse", {{"(self: {self}) -> None", "Reverse the items in place"}}),
        keeps_size<&reversed<Vector>>("__reversed__", {{"(self: {self}) -> Iterator[{item}]",
                                                        "Return a reverse iterator over the list"}}),
        keeps_size<&size_of<Vector>>("__sizeof__", {{"(self: {self}) -> int",
                                                     "Size in memory in bytes: the object and its items' storage"}}),
        keeps_size<&iter<Vector>>("__iter__", {{"(self: {self}) -> Iterator[{item}]", nullptr}}),
        keeps_size<&truth<Vector>>("__bool__", {{"(self: {self}) -> bool", "Check whether the list is nonempty"}}),
        keeps_size<&len<Vector>>("__len__", {{"(self: {self}) -> int", nullptr}}),

        keeps_size<&getitem<Vector>>("__getitem__", {{"(self: {self}, s: slice) -> {self}",
                                                      "Retrieve list elements using a slice object"},
                                                     {"(self: {self}, arg0: int) -> {item}", nullptr}}),
        changes_size<&setitem<Vector>>("__setitem__", {{"(self: {self}, arg0: int, arg1: {item}) -> None", nullptr},
                                                       {"(self: {self}, arg0: slice, arg1: Iterable) -> None",
                                                        "Assign list elements using a slice object"}}),
        changes_size<&delitem<Vector>>("__delitem__", {{"(self: {self}, arg0: int) -> None",
                                                        "Delete the list elements at index ``i``"},
                                                       {"(self: {self}, arg0: slice) -> None",
                                                        "Delete list elements using a slice object"}}),

        keeps_size<&no_conduit<Vector>>("_pybind11_conduit_v1_", {}),
    };
}

// Every slot of the class with the operation it answers: `visit(operation,
// slot, function)` for each. The members of the same names share their code.
template <typename Vector, typename Visit>
void for_each_slot(PyTypeObject* type, Visit&& visit) {
    visit("the class call", type->tp_init, &slot_init<Vector>);
    visit("freeing an instance", type->tp_dealloc, &slot_dealloc<Vector>);
    visit("len()", type->tp_as_sequence->sq_length, &slot_length<Vector>);
    visit("len()", type->tp_as_mapping->mp_length, &slot_length<Vector>);
    visit("bool()", type->tp_as_number->nb_bool, &slot_bool<Vector>);
    visit("v[key]", type->tp_as_mapping->mp_subscript, &slot_subscript<Vector>);
    visit("v[key] = x and del v[key]", type->tp_as_mapping->mp_ass_subscript, &slot_assign_subscript<Vector>);
    visit("PySequence_GetItem", type->tp_as_sequence->sq_item, &slot_item<Vector>);
    visit("PySequence_SetItem", type->tp_as_sequence->sq_ass_item, &slot_assign_item<Vector>);
    visit("x in v", type->tp_as_sequence->sq_contains, &slot_contains<Vector>);
    visit("v += L", type->tp_as_sequence->sq_inplace_concat, &slot_inplace_concat<Vector>);
    visit("iter()", type->tp_iter, &new_iterator<Vector>);
    visit("repr()", type->tp_repr, &slot_repr<Vector>);
    visit("== and !=", type->tp_richcompare, &compare<Vector>);
    visit("hash()", type->tp_hash, &PyObject_HashNotImplemented);
    visit("the buffer protocol", type->tp_as_buffer->bf_getbuffer, &get_buffer<Vector>);
    visit("the buffer protocol", type->tp_as_buffer->bf_releasebuffer, &release_buffer);
    visit("__class__ assignment", type->tp_setattro, &refuse_class_assignment);
}

}  // namespace tamrix::binding
