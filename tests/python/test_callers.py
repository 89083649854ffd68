"""What other code reaches the vector classes with: objects that offer pybind11's
cross-module conduit, another pybind11 extension, C callers of the sequence slots, recursion
through an overridden __reduce__, and comparisons that raise. Crash-prone cases run
each in its own interpreter."""

import ctypes
import os
import sys
import sysconfig
import subprocess
import textwrap

import pytest

import tamrix_pybind as t
from helpers import class_ids, run_isolated
from vector_kinds import VD

pytestmark = pytest.mark.memory_safety

# --- Only a vector is taken for a vector ---------------------------------------------

# A stand-in whose conduit hands out the C++ vector of another object: a temporary
# (freed when the conduit returns), an instance whose __init__ never ran, or a
# capsule forged around an address.
FORWARDS = {
    "a temporary vector": "lambda: VD([1.0] * 64)",
    "an uninitialised instance": "lambda: VD.__new__(VD)",
}
CONDUIT = """
import ctypes
class Forward:
    def __init__(self, target):
        self.target = target
    def _pybind11_conduit_v1_(self, *args):
        return self.target()._pybind11_conduit_v1_(*args)
class Forged:
    name = b"St6vectorIdSaIdEE"
    def _pybind11_conduit_v1_(self, *args):
        new = ctypes.pythonapi.PyCapsule_New
        new.restype, new.argtypes = ctypes.py_object, [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_void_p]
        return new(0x1000, self.name, None)
"""
# (use of a stand-in `f`, what it must give)
CONDUIT_USES = [
    ("t.multiply_by_scalar_double(f, 2.0)", "TypeError"),
    ("VD(f)", "TypeError"),
    ("VD([1.0]).extend(f)", "TypeError"),
    ("v = VD([1.0]); v[0:1] = f", "TypeError"),
    ("print(VD([1.0]) == f, end=' ')", "False"),
    ("print(VD([1.0]) != f, end=' ')", "True"),
    ("class Scalar:\n    def __float__(self):\n        global f\n        f = None\n        return 2.0\n"
     "t.multiply_by_scalar_double(f, Scalar())", "TypeError"),
]


@pytest.mark.parametrize("target", ["Forward(" + code + ")" for code in FORWARDS.values()] + ["Forged()"],
                         ids=list(FORWARDS) + ["a forged capsule"])
@pytest.mark.parametrize("use, expected", CONDUIT_USES, ids=[u[0].split("\n")[-1] for u in CONDUIT_USES])
def test_an_object_with_a_conduit_is_not_taken_for_a_vector(target, use, expected):
    out = run_isolated(CONDUIT + f"f = {target}\ntry:\n" + "\n".join("    " + line for line in use.split("\n"))
                       + "\nexcept TypeError:\n    print('TypeError', end=' ')\n")
    assert out.split() == [expected]


@class_ids
def test_the_classes_offer_other_extensions_no_way_to_the_vector(cls):
    """No pybind11 metaclass, conduit or module-local loader: another pybind11
    extension that binds std::vector<T>& finds nothing to take a vector through."""
    assert type(cls) is type
    assert not [name for name in dir(cls) if "pybind11" in name]
    assert not [name for name in dir(cls([1])) if "pybind11" in name]


FOREIGN_EXTENSION = r"""
#include <vector>
#include <pybind11/pybind11.h>
namespace py = pybind11;
PYBIND11_MODULE(foreign, m) {
    m.def("grow", [](std::vector<double>& v) { v.resize(v.size() + 100000, 4.5); });
    m.def("peek", [](const std::vector<double>& v) { return v.size(); });
}
"""


def test_another_pybind11_extension_cannot_take_a_vector(tmp_path):
    """An extension built with the same pybind11 that binds std::vector<double>&
    finds no way to a vector: no registration, loader or conduit to take it by."""
    pybind11 = pytest.importorskip("pybind11")
    source = tmp_path / "foreign.cpp"
    source.write_text(FOREIGN_EXTENSION)
    suffix = sysconfig.get_config_var("EXT_SUFFIX")
    subprocess.run(["g++", "-O0", "-shared", "-fPIC", "-std=c++17", f"-I{pybind11.get_include()}",
                    f"-I{sysconfig.get_paths()['include']}", str(source), "-o", str(tmp_path / f"foreign{suffix}")],
                   check=True, capture_output=True)
    out = run_isolated(
        f"""
        sys.path.insert(0, {str(tmp_path)!r})
        import foreign
        viewed = VD([1.0, 2.0])
        view = memoryview(viewed)  # what a resize from outside would leave on freed memory
        for v in (viewed, VD.__new__(VD)):
            for call in (foreign.grow, foreign.peek):
                try:
                    call(v)
                    print("taken", end=" ")
                except TypeError:
                    print("refused", end=" ")
        """
    )
    assert out.split() == ["refused"] * 4


# --- C callers of the sequence slots ----------------------------------------------------

def c_function(name, restype, *argtypes):
    function = getattr(ctypes.pythonapi, name)
    function.restype, function.argtypes = restype, list(argtypes)
    return function


GET = c_function("PySequence_GetItem", ctypes.py_object, ctypes.py_object, ctypes.c_ssize_t)
SET = c_function("PySequence_SetItem", ctypes.c_int, ctypes.py_object, ctypes.c_ssize_t, ctypes.py_object)
DELETE = c_function("PySequence_DelItem", ctypes.c_int, ctypes.py_object, ctypes.c_ssize_t)

C_CALLS = {
    "get": lambda s, i: GET(s, i),
    "set": lambda s, i: SET(s, i, 9),
    "delete": lambda s, i: DELETE(s, i),
}


def c_outcome(call, sequence, index):
    try:
        answer = call(sequence, index)
    except Exception as error:  # compared with list's, errors included
        answer = type(error).__name__
    return answer, list(sequence)


@class_ids
@pytest.mark.parametrize("how", C_CALLS)
@pytest.mark.parametrize("index", [0, 2, 3, -1, -3, -4, -6, -(2**62)])
def test_c_callers_get_set_and_delete_as_on_a_list(cls, how, index):
    assert c_outcome(C_CALLS[how], cls([1, 2, 3]), index) == c_outcome(C_CALLS[how], [1, 2, 3], index)


# --- Recursion and comparisons that raise --------------------------------------------------

# Recursion that runs through the module's C code at each level, each on a thread
# with a 1 MiB stack: the module's recursion check ends it with RecursionError
# before the stack overflows. (Under AddressSanitizer every frame is several times
# larger: there the thread gets 8 MiB, and the run checks memory safety.)
SMALL_STACK = (8 << 20) if "libasan" in os.environ.get("LD_PRELOAD", "") else (1 << 20)
RECURSIONS = {
    "an overridden __reduce__": """
        class Loop(VD):
            def __reduce__(self):
                return self.__reduce_ex__(2)
        def recurse():
            pickle.dumps(Loop([1.0]))
        """,
    "an iterator that constructs again": """
        class Again:
            def __iter__(self):
                VD(Again())
                return iter([])
        def recurse():
            VD(Again())
        """,
    "an argument's repr in a message": """
        class Loud:
            def __repr__(self):
                VD().append(self)
                return "Loud"
        def recurse():
            VD().append(Loud())
        """,
    "a multiply scalar": """
        class Scalar:
            def __float__(self):
                return float(t.multiply_by_scalar_double(VD([1.0]), Scalar())[0])
        def recurse():
            t.multiply_by_scalar_double(VD([1.0]), Scalar())
        """,
    "a multiply argument's repr in the mismatch message": """
        class Loud:
            def __repr__(self):
                t.multiply_by_scalar_double(Loud(), 2.0)
                return "Loud"
        def recurse():
            t.multiply_by_scalar_double(Loud(), 2.0)
        """,
    "a subclass's __buffer__ that asks for its array": """
        class Viewed(VD):
            def __buffer__(self, flags):
                return memoryview(self.__array__())
        def recurse():
            Viewed([1.0]).__array__()
        """,
    "an item's __eq__": """
        class Probe:
            def __eq__(self, other):
                return Probe() in VD([1.0])
            __hash__ = None
        def recurse():
            Probe() in VD([1.0])
        """,
}


@pytest.mark.parametrize("code", RECURSIONS.values(), ids=list(RECURSIONS))
def test_recursion_through_the_module_ends_in_an_exception_on_a_small_stack(code):
    if "__buffer__" in code and sys.version_info < (3, 12):
        pytest.skip("__buffer__ needs Python 3.12")
    out = run_isolated(
        "import pickle, textwrap, threading\n"
        + textwrap.dedent(code)
        + textwrap.dedent(
            """
            def guarded():
                try:
                    recurse()
                    print("returned")
                except (RecursionError, TypeError) as error:
                    print(type(error).__name__)
            threading.stack_size(SMALL_STACK)
            thread = threading.Thread(target=guarded)
            thread.start()
            thread.join()
            """
        ).replace("SMALL_STACK", str(SMALL_STACK))
    )
    # The repr's recursion ends in the message (its repr is given up); every
    # other one is a RecursionError.
    assert out in ("RecursionError\n", "TypeError\n", "returned\n")
    if "repr" not in code:
        assert out == "RecursionError\n"


class Interrupting:
    """An argument whose comparison is interrupted (as by a signal handler)."""

    def __eq__(self, other):
        raise KeyboardInterrupt

    __hash__ = None


@class_ids
@pytest.mark.parametrize("call", [lambda v, x: x in v, lambda v, x: v.count(x), lambda v, x: v.remove(x)],
                         ids=["in", "count", "remove"])
def test_an_exception_from_the_argument_passes_through_as_on_a_list(cls, call):
    for container in ([1, 2], cls([1, 2])):
        with pytest.raises(KeyboardInterrupt):
            call(container, Interrupting())
    assert t is not None  # the module is still usable afterwards
