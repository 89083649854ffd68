"""The members of the vector classes, one declaration each.

A new member is two things:

1. Its implementation, `PyObject* f(PyObject* self, const Arguments& args)`, a
   template over the item type T, in the file of its protocol (vector_list.h,
   vector_items.h, vector_pickle.h, vector_buffer.h, vector_construction.h,
   vector_sort.h). `args[i]` is the value of the signature's i-th parameter after
   self, or null where the call left out one that has a default; a value of a
   type that no form takes is answered with `throw NoMatchingOverload()`. It
   reaches the items only through the gate (vector_gate.h), in one step:
     - convert its arguments first (their __index__, an iterable's items);
     - then open one `Locked<T> items(self)` (`Locked<T> items(self, other)`
       when it reads a second vector) for everything it reads and writes;
       Python code it runs inside (a key, an __eq__) sees the items pinned: a
       change of size meanwhile is a BufferError;
     - make a change of size or place inside that scope with
       `change(items, [&](ItemArray<T>& v) { ... })` (vector_change.h), whose
       function runs no Python code.
2. Its declaration below: the Python name, the C++ function, what it does to
   the storage (member_declaration.STORAGE_KINDS), an example call on a vector v
   of [1, 2, 3] that a list answers the same way where it has the member, and its
   signature as Python writes it, with the types the docstring shows ({self}:
   the class, {item}: an item's Python type), parameter names as a list's
   members name them (never one letter). Then either its description (`doc`), or,
   when its parameters' types decide what it does, its `forms`, one per
   overload (the signature then gives only the names, kinds and defaults).
   `older` keeps a keyword name that earlier releases took; `typed` gives the
   stub a type more exact than the docstring's (the parameter's name, or
   "return"); a form that the stub's others cover says `in_stub=False`.

Everything else is made from these: the docstrings, the text signatures that
inspect reads, the argument matching and its messages, the stub, and the tests'
table of members. Two files record what users read, and the tests compare them
with the built module: rewrite them with `python module/make_stub.py` (the stub)
and `python tests/dump_face.py > tests/face.json`, and read the difference. The
tests of the member's own behaviour go with it. (A member that CPython also
reaches through a slot, an operator, shares its code with that slot in
vector_slots() of vector_members.h.)
"""

from member_declaration import Form, Member

MEMBERS = [
    Member("__init__", "init", "fills", "v.__init__([1])", "(self, iterable=(), /)", forms=[
        Form("(iterable: Buffer) -> None", "Copy or convert a one-dimensional buffer of numbers"),
        Form("() -> None", "Make an empty vector"),
        Form("(iterable: {self}) -> None", "Copy constructor", in_stub=False),
        Form("(iterable: Iterable) -> None", "Convert the items of an iterable"),
    ]),
    Member("__setstate__", "setstate", "fills", "v.__setstate__(C([1]).__getstate__())",
           "(self, state: object, /) -> None",
           "Fill a new vector from a pickled state, or set a subclass's attributes",
           typed={"state": "tuple[str, bytes]"}),
    Member("__getstate__", "getstate", "keeps", "v.__getstate__()", "(self, /) -> object",
           "Return the pickled state: the format and the items' bytes (and attributes)",
           typed={"return": "tuple[str, bytes]"}),
    Member("__reduce__", "reduce", "keeps", "v.__reduce__()", "(self, /) -> object",
           "Return the state for pickling", typed={"return": "str | tuple[Any, ...]"}),
    Member("__reduce_ex__", "reduce_ex", "keeps", "v.__reduce_ex__(2)", "(self, protocol: int) -> object",
           "Return the state for pickling with ``protocol`` (from 5 on, the items as a pickle.PickleBuffer)",
           typed={"return": "str | tuple[Any, ...]"}),
    Member("__copy__", "shallow_copy", "keeps", "v.__copy__() == v", "(self, /) -> {self}",
           "Return a copy of the same class, with the same attributes", typed={"return": "Self"}),
    Member("__deepcopy__", "deep_copy", "keeps", "v.__deepcopy__({}) == v", "(self, memo: dict) -> {self}",
           "Return a copy of the same class, with copies of the attributes",
           typed={"memo": "dict[int, object]", "return": "Self"}),
    Member("copy", "copy", "keeps", "v.copy() == v", "(self, /) -> {self}", "Return a shallow copy of the list"),
    Member("__array__", "array", "keeps", "v.__array__().tolist() == [1, 2, 3]",
           "(self, dtype: object = None, copy: bool | None = None) -> object",
           "Return a numpy array that views the items (a copy if copy is true or dtype differs)",
           typed={"dtype": "Any", "return": "Any"}),
    Member("__arrow_c_schema__", "arrow_c_schema", "keeps", "v.__arrow_c_schema__() is not None",
           "(self, /) -> object", "Return the Arrow schema of the items: a PyCapsule \"arrow_schema\""),
    Member("__arrow_c_array__", "arrow_c_array", "keeps", "len(v.__arrow_c_array__()) == 2",
           "(self, requested_schema: object = None) -> tuple",
           "Return the items as an Arrow array without a copy: PyCapsules \"arrow_schema\" and \"arrow_array\" "
           "(the vector keeps its size until the consumer releases the array)",
           typed={"return": "tuple[object, object]"}),
    Member("__arrow_c_stream__", "arrow_c_stream", "keeps", "v.__arrow_c_stream__() is not None",
           "(self, requested_schema: object = None) -> object",
           "Return the items as an Arrow stream of one array without a copy: a PyCapsule \"arrow_array_stream\""),
    Member("tolist", "tolist", "keeps", "v.tolist() == [1, 2, 3]", "(self, /) -> list[{item}]",
           "Return the items as a list of Python numbers"),

    Member("__eq__", "equality<T, Py_EQ>", "keeps", "v == C([1, 2, 3])", "(self, value: {self}, /) -> bool",
           "Return self == value: the same items in the same order", typed={"value": "object"}),
    Member("__ne__", "equality<T, Py_NE>", "keeps", "v != C([1])", "(self, value: {self}, /) -> bool",
           "Return self != value: other items, or another order", typed={"value": "object"}),
    Member("count", "count", "keeps", "v.count(2)", "(self, value: object, /) -> int",
           "Return the number of times ``value`` appears in the list", older={"value": "x"}),
    Member("index", "index", "keeps", "v.index(2)",
           "(self, value: object, /, start: int = 0, stop: int = 9223372036854775807) -> int",
           "Return the first index of ``value`` from ``start`` up to ``stop``; ValueError if there is none",
           older={"value": "x"}),
    Member("remove", "remove", "changes", "v.remove(2)", "(self, value: object, /) -> None",
           "Remove the first item from the list whose value is ``value``. It is an error if there is no such item.",
           older={"value": "x"}),
    Member("__contains__", "contains", "keeps", "2 in v", "(self, key: object, /) -> bool",
           "Return true if the container contains ``key``", older={"key": "x"}),
    Member("__repr__", "repr", "keeps", "repr(v)", "(self, /) -> str",
           "Return the canonical string representation of this list."),

    Member("append", "append", "changes", "v.append(4)", "(self, object: {item}, /) -> None",
           "Add an item to the end of the list", older={"object": "x"}),
    Member("clear", "clear", "changes", "v.clear()", "(self, /) -> None", "Clear the contents"),
    Member("insert", "insert", "changes", "v.insert(0, 9)", "(self, index: int, object: {item}, /) -> None",
           "Insert an item at a given position.", older={"index": "i", "object": "x"}),
    Member("pop", "pop", "changes", "v.pop()", "(self, index=-1, /)", older={"index": "i"}, forms=[
        Form("() -> {item}", "Remove and return the last item"),
        Form("(index: int) -> {item}", "Remove and return the item at ``index``"),
    ]),
    Member("extend", "extend", "changes", "v.extend([7, 8])", "(self, iterable, /)", older={"iterable": "L"}, forms=[
        Form("(iterable: {self}) -> None", "Extend the list by appending all the items in the given list"),
        Form("(iterable: Iterable) -> None", "Extend the list by appending all the items in the given list"),
    ]),
    Member("__iadd__", "inplace_extend", "changes", "v.__iadd__([7, 8])", "(self, value: Iterable, /) -> {self}",
           "Extend the list by appending all the items in the given list, and return it", typed={"return": "Self"}),
    Member("reverse", "reverse", "keeps", "v.reverse()", "(self, /) -> None", "Reverse the items in place"),
    Member("sort", "sort", "keeps", "v.sort(reverse=True)",
           "(self, *, key: object = None, reverse: bool = False) -> None",
           "Sort the items in place, in ascending order (descending if ``reverse`` is true), as list.sort does: "
           "stably, and with ``key`` called once per item. A NaN sorts after every number (before them if "
           "``reverse`` is true); -0.0 and 0.0 are equal and keep their order.",
           typed={"key": "Callable[[{item}], Any] | None"}),
    Member("__reversed__", "reversed", "keeps", "list(reversed(v))", "(self, /) -> Iterator[{item}]",
           "Return a reverse iterator over the list"),
    Member("__sizeof__", "size_of", "keeps", "v.__sizeof__() > 0", "(self, /) -> int",
           "Size in memory in bytes: the object and its items' storage"),
    Member("__iter__", "iter", "keeps", "list(iter(v))", "(self, /) -> Iterator[{item}]",
           "Return an iterator over the items"),
    Member("__bool__", "truth", "keeps", "bool(v)", "(self, /) -> bool", "Check whether the list is nonempty"),
    Member("__len__", "len", "keeps", "len(v)", "(self, /) -> int", "Return the number of items"),

    Member("__getitem__", "getitem", "keeps", "v[1]", "(self, index, /)", older={"index": "s"}, forms=[
        Form("(index: slice) -> {self}", "Retrieve list elements using a slice object"),
        Form("(index: int) -> {item}", "Return the item at ``index``"),
    ]),
    Member("__setitem__", "setitem", "keeps", "v.__setitem__(-1, 5)", "(self, key, value, /)", forms=[
        Form("(key: int, value: {item}) -> None", "Set the item at index ``key``"),
        Form("(key: slice, value: Iterable) -> None", "Assign list elements using a slice object"),
    ]),
    Member("__delitem__", "delitem", "changes", "v.__delitem__(0)", "(self, key, /)", forms=[
        Form("(key: int) -> None", "Delete the list elements at index ``key``"),
        Form("(key: slice) -> None", "Delete list elements using a slice object"),
    ]),
]
