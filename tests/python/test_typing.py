"""What type checkers and documentation tools read: the stub and the docstrings."""

import ast
import inspect
import pathlib
import subprocess
import sys
import textwrap

import pytest

import tamrix_pybind as t

ROOT = pathlib.Path(__file__).resolve().parents[2]
STUB = ROOT / "module" / "tamrix_pybind.pyi"
DOCUMENTED = [
    t.hello,
    t.multiply_by_scalar_double,
    t.multiply_by_scalar_int,
    t.multiply_by_scalar_size_t,
]

pytest.importorskip("mypy")


def run(*args, cwd):
    return subprocess.run([sys.executable, *args], cwd=cwd, capture_output=True, text=True)


def test_installed_stubs_match_the_runtime_module(tmp_path):
    allowlist = ROOT / "tests" / "typing" / "stubtest_allowlist.txt"
    result = run("-m", "mypy.stubtest", "tamrix_pybind", "--allowlist", str(allowlist), cwd=tmp_path)
    assert result.returncode == 0, result.stdout + result.stderr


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
            """
        )
    )
    result = run("-m", "mypy", "--strict", str(bad), cwd=tmp_path)
    assert result.returncode == 1
    assert "Found 3 errors" in result.stdout, result.stdout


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


@pytest.mark.parametrize(
    "function, params, return_type",
    [
        (t.hello, [("name", "str", "The name to say hello with")], "str"),
        (
            t.multiply_by_scalar_double,
            [("vec", "tamrix_pybind.VectorDouble", "A list of double numbers"),
             ("scalar", "float", "A scalar number to multiply the list by.")],
            "tamrix_pybind.VectorDouble",
        ),
        (
            t.multiply_by_scalar_int,
            [("vec", "tamrix_pybind.VectorInt", "A list of int numbers"),
             ("scalar", "int", "A scalar number to multiply the list by.")],
            "tamrix_pybind.VectorInt",
        ),
        (
            t.multiply_by_scalar_size_t,
            [("vec", "tamrix_pybind.VectorULongInt", "A list of size_t numbers"),
             ("scalar", "int", "A scalar number to multiply the list by.")],
            "tamrix_pybind.VectorULongInt",
        ),
    ],
    ids=lambda value: getattr(value, "__name__", ""),
)
def test_napoleon_reads_the_sectioned_docstrings(function, params, return_type):
    napoleon = pytest.importorskip("sphinx.ext.napoleon")
    from sphinx.ext.napoleon.docstring import GoogleDocstring

    rest = str(GoogleDocstring(function.__doc__, napoleon.Config(napoleon_use_param=True)))
    for name, type_text, description in params:
        assert f":param {name}: {description}\n:type {name}: {type_text}\n" in rest
    assert rest.count(":param ") == len(params)
    # "Returns:" holds the bare type, which napoleon shows as the return text.
    assert rest.rstrip().endswith(f":returns: {return_type}")
