"""What type checkers and documentation tools read: the stub and the docstrings."""

import ast
import inspect
import pathlib
import subprocess
import sys
import textwrap

import pytest

import tamrix_pybind as t
from documented import SECTIONED, arguments, return_type

ROOT = pathlib.Path(__file__).resolve().parents[2]
STUB = ROOT / "module" / "tamrix_pybind.pyi"
DOCUMENTED = [getattr(t, name) for name in SECTIONED]

pytest.importorskip("mypy")


def run(*args, cwd):
    return subprocess.run([sys.executable, *args], cwd=cwd, capture_output=True, text=True)


def test_installed_stubs_match_the_runtime_module(tmp_path):
    result = run("-m", "mypy.stubtest", "tamrix_pybind", cwd=tmp_path)
    assert result.returncode == 0, result.stdout + result.stderr


def test_mypy_rejects_a_class_on_two_vector_bases_as_python_does(tmp_path):
    pytest.importorskip("mypy.version", minversion="1.18")  # the first to know disjoint bases
    classes = ["class Both(t.VectorDouble, t.VectorInt): pass", "class WithInt(t.VectorULongInt, int): pass"]
    for source in classes:
        with pytest.raises(TypeError, match="lay-out conflict"):
            exec(source, {"t": t})
    bad = tmp_path / "bases.py"
    bad.write_text("\n".join(["import tamrix_pybind as t", *classes]) + "\n")
    result = run("-m", "mypy", str(bad), cwd=tmp_path)
    assert result.stdout.count("has incompatible disjoint bases") == 2, result.stdout


def test_typed_example_passes_mypy_strict(tmp_path):
    result = run("-m", "mypy", "--strict", str(ROOT / "examples" / "typed_usage.py"), cwd=tmp_path)
    assert result.returncode == 0, result.stdout


def test_mypy_rejects_what_the_module_rejects(tmp_path):
    bad = tmp_path / "bad.py"
    bad.write_text(
        textwrap.dedent(
            """
            import tamrix_pybind as t
            t.multiply_by_scalar_double([1.0], 2.0)
            t.multiply_by_scalar_int(t.VectorDouble(), 2)
            t.hello(None)
            t.VectorDouble() + t.VectorDouble()
            t.VectorInt() * 2
            2 * t.VectorInt()
            """
        )
    )
    result = run("-m", "mypy", "--strict", str(bad), cwd=tmp_path)
    assert result.returncode == 1
    assert "Found 6 errors" in result.stdout, result.stdout


def test_mypy_accepts_the_scalars_the_module_accepts(tmp_path):
    np = pytest.importorskip("numpy")
    good = tmp_path / "good.py"
    good.write_text(
        textwrap.dedent(
            """
            import numpy as np
            import tamrix_pybind as t
            t.multiply_by_scalar_double(t.VectorDouble([1.0]), np.float32(2.5))
            t.multiply_by_scalar_double(t.VectorDouble([1.0]), np.int64(2))
            t.multiply_by_scalar_double(t.VectorDouble([1.0]), 2)
            t.multiply_by_scalar_int(t.VectorInt([1]), np.int64(2))
            t.multiply_by_scalar_size_t(t.VectorULongInt([1]), np.uint64(2))
            sums = np.array([1.0]) + t.VectorDouble([1.0])
            """
        )
    )
    result = run("-m", "mypy", "--strict", str(good), cwd=tmp_path)
    assert result.returncode == 0, result.stdout
    # ... and the module accepts them at run time.
    assert t.multiply_by_scalar_double(t.VectorDouble([1.0]), np.float32(2.5))[0] == 2.5
    assert t.multiply_by_scalar_int(t.VectorInt([1]), np.int64(2))[0] == 2


def test_mypy_takes_a_vector_for_a_sequence_of_its_items(tmp_path):
    good = tmp_path / "sequences.py"
    good.write_text(
        textwrap.dedent(
            """
            from typing import List, MutableSequence, Sequence
            import tamrix_pybind as t

            def total(values: Sequence[float]) -> float:
                return sum(values)

            def double_all(values: MutableSequence[int]) -> None:
                for i in range(len(values)):
                    values[i] *= 2

            total(t.VectorDouble([1.0])) + total(t.VectorInt([1])) + total(t.VectorULongInt([1]))
            double_all(t.VectorInt([1, 2]))
            w = t.VectorInt([1, 2])
            w += [3]
            w[0:1] = [7, 8]
            first: int = w.index(8) + w.count(2) + w.pop() + w.pop(0)
            backwards: List[int] = list(reversed(w))
            """
        )
    )
    result = run("-m", "mypy", "--strict", str(good), cwd=tmp_path)
    assert result.returncode == 0, result.stdout


def stub_class_docstrings():
    tree = ast.parse(STUB.read_text())
    return {node.name: ast.get_docstring(node) for node in tree.body if isinstance(node, ast.ClassDef)}


def test_stub_classes_are_the_runtime_classes_with_their_docstrings():
    runtime = {name: inspect.cleandoc(value.__doc__) for name, value in vars(t).items() if isinstance(value, type)}
    assert stub_class_docstrings() == runtime


def stub_docstrings():
    tree = ast.parse(STUB.read_text())
    return {
        node.name: ast.get_docstring(node)
        for node in tree.body
        if isinstance(node, ast.FunctionDef)
    }


@pytest.mark.parametrize("function", DOCUMENTED + [t.get_tamrix_version], ids=lambda f: f.__name__)
def test_stub_docstrings_follow_the_runtime(function):
    runtime = inspect.cleandoc(function.__doc__)
    if function is t.get_tamrix_version:  # the generated signature line lives in the stub's types
        runtime = runtime.split("\n\n", 1)[1]
    # Stub lines cannot keep the trailing blank that the "vec" descriptions carry.
    runtime = "\n".join(line.rstrip() for line in runtime.splitlines())
    assert stub_docstrings()[function.__name__] == runtime


def test_the_committed_stub_is_what_the_module_gives():
    result = run(str(ROOT / "module" / "make_stub.py"), "--check", cwd=ROOT)
    assert result.returncode == 0, result.stdout + result.stderr


@pytest.mark.parametrize("name", SECTIONED)
def test_napoleon_reads_the_sectioned_docstrings(name):
    napoleon = pytest.importorskip("sphinx.ext.napoleon")
    from sphinx.ext.napoleon.docstring import GoogleDocstring

    rest = str(GoogleDocstring(getattr(t, name).__doc__, napoleon.Config(napoleon_use_param=True)))
    params = arguments(name)
    for argument, type_text, description in params:
        assert f":param {argument}: {description}\n:type {argument}: {type_text}\n" in rest
    assert rest.count(":param ") == len(params)
    # "Returns:" holds the bare type, which napoleon shows as the return text.
    assert rest.rstrip().endswith(f":returns: {return_type(name)}")
