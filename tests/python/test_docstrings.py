"""The sectioned docstrings installed at import."""

import subprocess
import sys

import pytest

import tamrix_pybind as t

SCALAR = "    scalar ({type}): A scalar number to multiply the list by.\n"


def multiply_doc(name, description, cls, vec_text, scalar_type):
    return (
        f"{name}(vec, scalar)\n\n{description}\n\nArgs:\n"
        f"    vec (tamrix_pybind.{cls}): {vec_text}\n"
        + SCALAR.format(type=scalar_type)
        + f"\nReturns:\n    tamrix_pybind.{cls}\n"
    )


@pytest.mark.parametrize(
    "function, expected",
    [
        (
            t.hello,
            "hello(name)\n\nSays hello to name\n\nArgs:\n"
            "    name (str): The name to say hello with\n\nReturns:\n    str\n",
        ),
        (
            t.multiply_by_scalar_double,
            "multiply_by_scalar_double(vec, scalar)\n\nMultiplies a double vector\n\nArgs:\n"
            "    vec (tamrix_pybind.VectorDouble): A list of double numbers \n"
            "    scalar (float): A scalar number to multiply the list by.\n\n"
            "Returns:\n    tamrix_pybind.VectorDouble\n",
        ),
        (
            t.multiply_by_scalar_int,
            multiply_doc("multiply_by_scalar_int", "Multiplies an int vector", "VectorInt",
                         "A list of int numbers ", "int"),
        ),
        (
            t.multiply_by_scalar_size_t,
            multiply_doc("multiply_by_scalar_size_t", "Multiplies a size_t vector",
                         "VectorULongInt", "A list of size_t numbers ", "int"),
        ),
        (t.get_tamrix_version, "get_tamrix_version() -> str\n\nGet Tamrix Version\n"),
    ],
    ids=lambda value: getattr(value, "__name__", ""),
)
def test_docstring_after_import(function, expected):
    assert function.__doc__ == expected


def test_import_writes_nothing_to_standard_error():
    result = subprocess.run(
        [sys.executable, "-c", "import tamrix_pybind"], capture_output=True, check=True
    )
    assert result.stderr == b""
    assert result.stdout == b""
