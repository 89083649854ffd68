// The table of a vector class: every member (the methods table, made from the
// declarations of module/vector_members.py, whose guide says how a member is
// added) and every slot.
#pragma once

#include <vector>

#include "member_table.h"
#include "vector_arrow.h"
#include "vector_buffer.h"
#include "vector_construction.h"
#include "vector_items.h"
#include "vector_list.h"
#include "vector_pickle.h"
#include "vector_sort.h"

namespace tamrix::binding {

template <typename T>
std::vector<Member> vector_members() {
    return {
#include "vector_members.inc"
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
        {Py_nb_add, reinterpret_cast<void*>(&slot_add<T>)},
        {Py_nb_multiply, reinterpret_cast<void*>(&slot_multiply<T>)},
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
