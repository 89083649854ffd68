"""The module in several interpreters of one process. From Python 3.12 on (built
with pybind11 3) a sub-interpreter imports it, whether it shares the GIL or has
its own, before or after the main interpreter did, and makes classes of its own:
every member, pickling, sorting, iteration and the docstrings work there as in
the main interpreter. Where the module cannot live in a sub-interpreter (built
with pybind11 2, or an older Python) the import there is refused with one
ImportError that says why. The main interpreter keeps working in every case.
Each case runs in a process of its own."""

import os
import pathlib
import subprocess
import sys
import textwrap

import pytest

HERE = pathlib.Path(__file__).resolve().parent

# What a sub-interpreter gets where the module cannot live there.
REFUSALS = (
    "ImportError: tamrix_pybind cannot be imported in a sub-interpreter: it was built with pybind11 2, which "
    "makes a module once per process; build it with pybind11 3 (and run Python 3.12 or later)",
    "ImportError: tamrix_pybind cannot be imported in a sub-interpreter before Python 3.12, where pybind11 "
    "keeps its state per interpreter",
)

# Makes, runs code in and ends sub-interpreters, on every Python that has them.
INTERPRETERS = """
import sys
if sys.version_info >= (3, 13):
    import _interpreters
    def create(isolated):
        return _interpreters.create("isolated" if isolated else "legacy")
else:
    import _xxsubinterpreters as _interpreters
    def create(isolated):  # (before 3.12 every sub-interpreter shares the GIL)
        return _interpreters.create(isolated=isolated) if sys.version_info >= (3, 12) else _interpreters.create()
def run_in(interpreter, code):
    _interpreters.run_string(interpreter, code)
    sys.stdout.flush()
destroy = _interpreters.destroy
"""

# Uses the module as a user would; prints one line: what it saw, or the
# ImportError. (Not __array__, which imports numpy: numpy lives in one
# interpreter of a process only.)
USE = """
try:
    import tamrix_pybind as t
except ImportError as error:
    print("ImportError:", error, flush=True)
else:
    import collections.abc, copy, pickle, re, sys
    from members import MEMBERS, run
    seen = []
    for cls in (t.VectorDouble, t.VectorInt, t.VectorULongInt):
        for member in MEMBERS:
            if member.name == "__array__":
                continue
            v = cls([1, 2, 3])
            try:
                answer = re.sub(" at 0x[0-9a-f]+", "", repr(run(member, v)))
            except Exception as error:
                answer = type(error).__name__
            seen.append((cls.__name__, member.name, answer, v.tolist()))
        v = cls([3, 1, 2])
        v.sort()
        seen.append((list(v), list(reversed(v)), list(iter(v))))
        for protocol in range(2, pickle.HIGHEST_PROTOCOL + 1):
            seen.append(pickle.loads(pickle.dumps(v, protocol)) == v)
        # (Before Python 3.12 a sub-interpreter has the module only as CPython
        # hands over one that pybind11 2 initialised once: the main
        # interpreter's, whose classes that interpreter's collections.abc does
        # not know.)
        abc = isinstance(v, collections.abc.MutableSequence) or sys.version_info < (3, 12)
        seen.append((copy.deepcopy(v) == v, abc, cls.__module__))
    seen.append(list(t.multiply_by_scalar_double(t.VectorDouble([1.5, 2]), 2)))
    seen.append([t.hello.__doc__, t.multiply_by_scalar_int.__doc__, t.VectorInt.__doc__])
    print("works", seen, flush=True)
"""


def run_process(code):
    """Runs `code` in a fresh process, whose interpreters all find the tests'
    modules; returns the lines it printed."""
    path = os.pathsep.join(filter(None, [str(HERE), os.environ.get("PYTHONPATH")]))
    result = subprocess.run([sys.executable, "-c", textwrap.dedent(code)], capture_output=True, text=True,
                            timeout=120, env={**os.environ, "PYTHONPATH": path})
    assert result.returncode == 0, f"exit {result.returncode}\n{result.stderr[-2000:]}"
    return result.stdout.splitlines()


def check_sub_interpreter(line, main_line):
    """The sub-interpreter saw what the main interpreter saw, or was refused
    with a clear message where the module cannot live there."""
    if line.startswith("ImportError"):
        assert line in REFUSALS
        assert sys.version_info < (3, 12) or "pybind11 2" in line
    else:
        line, main_line = line.split("), ("), main_line.split("), (")
        differing = [(sub, main) for sub, main in zip(line, main_line) if sub != main]
        assert len(line) == len(main_line) and not differing, f"first difference (sub, main): {differing[:1]}"


@pytest.mark.parametrize("isolated", [False, True], ids=["shared GIL", "own GIL"])
@pytest.mark.parametrize("main_first", [False, True], ids=["sub first", "main first"])
def test_a_sub_interpreter_uses_the_module_as_the_main_one_does(isolated, main_first):
    if isolated and sys.version_info < (3, 12):
        pytest.skip("an interpreter with its own GIL needs Python 3.12")
    main_use = f"exec({USE!r})\n"
    lines = run_process(
        INTERPRETERS
        + (main_use if main_first else "")
        + f"interpreter = create({isolated})\nrun_in(interpreter, {USE!r})\ndestroy(interpreter)\n"
        + main_use
    )
    *firsts, sub, main = lines
    assert main.startswith("works") and all(first == main for first in firsts)
    check_sub_interpreter(sub, main)


@pytest.mark.skipif(sys.version_info < (3, 12), reason="sub-interpreters import the module from Python 3.12 on")
def test_each_interpreter_has_classes_of_its_own():
    lines = run_process(INTERPRETERS + """
import tamrix_pybind as t
interpreters = [create(True), create(False)]
print(id(t.VectorDouble), id(t.VectorDouble.__iter__(t.VectorDouble()).__class__))
for interpreter in interpreters:
    run_in(interpreter, '''
try:
    import tamrix_pybind as t
    print(id(t.VectorDouble), id(type(iter(t.VectorDouble()))))
except ImportError as error:
    print("ImportError:", error)
''')
for interpreter in interpreters:
    destroy(interpreter)
""")
    if lines[1].startswith("ImportError"):
        assert lines[1] in REFUSALS
        pytest.skip("built with pybind11 2")
    classes = [line.split() for line in lines]
    assert len({cls for pair in classes for cls in pair}) == 6


@pytest.mark.skipif(sys.version_info < (3, 12), reason="sub-interpreters import the module from Python 3.12 on")
def test_a_sub_interpreters_thread_ends_the_views_and_exports_of_its_vectors():
    # Views and Arrow exports of a sub-interpreter's vector, released by a thread
    # of that interpreter: afterwards the vector resizes again.
    lines = run_process(INTERPRETERS + """
interpreter = create(True)
run_in(interpreter, '''
import threading
try:
    import tamrix_pybind as t
except ImportError as error:
    print("ImportError:", error)
else:
    v = t.VectorULongInt([1, 2, 3])
    held = [memoryview(v), *v.__arrow_c_array__(), v.__arrow_c_stream__()]
    try:
        v.append(4)
    except BufferError:
        pass
    thread = threading.Thread(target=held.clear)
    thread.start()
    thread.join()
    v.append(4)
    print(v.tolist())
''')
destroy(interpreter)
""")
    if lines[0].startswith("ImportError"):
        assert lines[0] in REFUSALS
    else:
        assert lines == ["[1, 2, 3, 4]"]


# (Each interpreter with its own GIL that imports a pybind11 3 module keeps about
# 1.7 MB of pybind11's own state when it ends: that is measured by interpreters
# that only import the module, and compared with ones that do nothing only where
# the interpreters share the GIL.)
SIZES = {
    "nothing": "pass",
    "import": """
try:
    import tamrix_pybind
except ImportError:
    pass
""",
    "use": """
try:
    import tamrix_pybind as t
except ImportError:
    pass
else:
    v = t.VectorDouble(range(1000)); v.sort(reverse=True)
    t.multiply_by_scalar_double(v, 2.0); list(iter(v)); list(reversed(v)); v.__reduce_ex__(5); v[::2]; v.copy()
""",
}


@pytest.mark.skipif(sys.version_info < (3, 12), reason="sub-interpreters import the module from Python 3.12 on")
@pytest.mark.parametrize("isolated, baseline, measured", [
    (False, "nothing", "import"), (False, "import", "use"), (True, "import", "use")],
    ids=["shared GIL, import", "shared GIL, use", "own GIL, use"])
def test_interpreters_made_and_ended_leave_the_process_its_size(isolated, baseline, measured):
    # 50 interpreters that do `measured` and end grow the process by less than
    # 30 MB more than 50 that do `baseline`: what an interpreter keeps of the
    # module goes with it. (CPython itself keeps some memory of every
    # interpreter it ends, more on a free-threaded build: the baseline measures
    # that.)
    lines = run_process(INTERPRETERS + f"""
def resident():
    with open("/proc/self/statm") as statm:
        return int(statm.read().split()[1]) * 4096
def cycles(code, count):
    before = resident()
    for _ in range(count):
        interpreter = create({isolated})
        run_in(interpreter, code)
        destroy(interpreter)
    return resident() - before
try:
    import tamrix_pybind
except ImportError:
    pass
cycles({SIZES["use"]!r}, 10)
print(cycles({SIZES[measured]!r}, 50) - cycles({SIZES[baseline]!r}, 50))
""")
    assert int(lines[-1]) < 30 * 2**20


@pytest.mark.skipif(sys.version_info < (3, 14), reason="InterpreterPoolExecutor is new in Python 3.14")
def test_an_interpreter_pool_multiplies_in_each_worker():
    lines = run_process("""
from concurrent.futures import InterpreterPoolExecutor
from interpreter_work import multiplied
with InterpreterPoolExecutor(2) as pool:
    for result in pool.map(multiplied, range(8)):
        print(result)
""")
    if lines[0].startswith("ImportError"):
        assert set(lines) <= set(REFUSALS)
    else:
        assert lines == [str([k * 1.0, k * 2.0, k * 3.0]) for k in range(8)]


@pytest.mark.skipif(sys.version_info < (3, 14), reason="concurrent.interpreters is new in Python 3.14")
def test_a_vectors_items_reach_another_interpreter_as_a_view_or_a_copy():
    # A memoryview through a queue shares the items (the vector's size is fixed
    # while the other interpreter holds it); a vector itself is not shareable,
    # and a call's argument arrives pickled, a vector of the other's class.
    lines = run_process("""
from concurrent import interpreters
import tamrix_pybind as t
v = t.VectorDouble([1.0, 2.0, 3.0])
queue = interpreters.create_queue()
interpreter = interpreters.create()
try:
    interpreter.exec("import tamrix_pybind")
except interpreters.ExecutionFailed as failed:
    print("ImportError:", str(failed.excinfo.msg))
    raise SystemExit
queue.put(memoryview(v))
interpreter.prepare_main(queue=queue)
interpreter.exec("view = queue.get(); view[0] = 10.0")
try:
    v.append(4.0)
except BufferError:
    print("held")
interpreter.exec("view.release()")
v.append(4.0)
print(v.tolist())
try:
    interpreter.prepare_main(v=v)
except interpreters.NotShareableError:
    print("not shareable")
print(interpreter.call(repr, v), interpreter.call(len, v))
interpreter.close()
""")
    if lines[0].startswith("ImportError"):
        assert lines[0].split(": ", 1)[1] in [refusal.split(": ", 1)[1] for refusal in REFUSALS]
    else:
        assert lines == ["held", "[10.0, 2.0, 3.0, 4.0]", "not shareable", "VectorDouble[10, 2, 3, 4] 4"]


# An Arrow array struct of the main interpreter's vector, moved out of its
# capsule as a consumer in C moves it: `moved` owns the export from then on.
MOVE_ARROW_ARRAY = """
import ctypes
class ArrowArray(ctypes.Structure):
    _fields_ = [(name, ctypes.c_int64) for name in ("length", "null_count", "offset", "n_buffers", "n_children")] + [
        (name, ctypes.c_void_p) for name in ("buffers", "children", "dictionary", "release", "private_data")]
get_pointer = ctypes.pythonapi.PyCapsule_GetPointer
get_pointer.restype, get_pointer.argtypes = ctypes.c_void_p, [ctypes.py_object, ctypes.c_char_p]
import tamrix_pybind as t
v = t.VectorDouble([1.0, 2.0])
schema, array = v.__arrow_c_array__()
inside = ArrowArray.from_address(get_pointer(array, b"arrow_array"))
moved = ArrowArray.from_buffer_copy(inside)
inside.release = None
del schema, array, inside
"""


@pytest.mark.skipif(sys.version_info < (3, 12), reason="sub-interpreters import the module from Python 3.12 on")
@pytest.mark.parametrize("isolated", [False, True], ids=["shared GIL", "own GIL"])
def test_a_sub_interpreters_thread_ends_an_arrow_export_of_the_main_interpreter(isolated):
    # The release runs on a thread of another interpreter, with no lock held
    # (ctypes lets it go): it attaches to the main interpreter, whose export it
    # ends, and the vector resizes again. Of a vector that only the export
    # held, the last reference goes in the main interpreter too (its weak
    # reference's callback runs there).
    if isolated and sys.version_info < (3, 13):
        pytest.skip("ctypes loads in an interpreter with its own GIL from Python 3.13 on")
    lines = run_process(INTERPRETERS + MOVE_ARROW_ARRAY + f"""
try:
    v.append(3.0)
except BufferError:
    print("held")
import weakref
w = t.VectorInt([1])
arrays = w.__arrow_c_array__()
inside = ArrowArray.from_address(get_pointer(arrays[1], b"arrow_array"))
last = ArrowArray.from_buffer_copy(inside)
inside.release = None
where = []
reference = weakref.ref(w, lambda _: where.append(_interpreters.get_current() == _interpreters.get_main()))
del arrays, inside, w
interpreter = create({isolated})
run_in(interpreter, '''
import ctypes, threading
for address in ({{moved}}, {{last}}):
    release = ctypes.CFUNCTYPE(None, ctypes.c_void_p)(ctypes.c_void_p.from_address(address + 64).value)
    thread = threading.Thread(target=release, args=(address,))
    thread.start()
    thread.join()
'''.format(moved=ctypes.addressof(moved), last=ctypes.addressof(last)))
destroy(interpreter)
v.append(3.0)
print(v.tolist(), moved.release, where)
""")
    assert lines == ["held", "[1.0, 2.0, 3.0] None [True]"]
