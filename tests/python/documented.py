"""The docstrings of the module's functions as users read them after import: the one
table that every test of the docstrings, the stub and the API page reads."""

import re

# Byte for byte. The "vec" descriptions end in a blank, as the module writes them.
DOCSTRINGS = {
    "hello": (
        "hello(name)\n\nSays hello to name\n\nArgs:\n"
        "    name (str): The name to say hello with\n\n"
        "Returns:\n    str\n"
    ),
    "multiply_by_scalar_double": (
        "multiply_by_scalar_double(vec, scalar)\n\nMultiplies a double vector\n\nArgs:\n"
        "    vec (tamrix_pybind.VectorDouble): A list of double numbers \n"
        "    scalar (float): A scalar number to multiply the list by.\n\n"
        "Returns:\n    tamrix_pybind.VectorDouble\n"
    ),
    "multiply_by_scalar_int": (
        "multiply_by_scalar_int(vec, scalar)\n\nMultiplies an int vector\n\nArgs:\n"
        "    vec (tamrix_pybind.VectorInt): A list of int numbers \n"
        "    scalar (int): A scalar number to multiply the list by.\n\n"
        "Returns:\n    tamrix_pybind.VectorInt\n"
    ),
    "multiply_by_scalar_size_t": (
        "multiply_by_scalar_size_t(vec, scalar)\n\nMultiplies a size_t vector\n\nArgs:\n"
        "    vec (tamrix_pybind.VectorULongInt): A list of size_t numbers \n"
        "    scalar (int): A scalar number to multiply the list by.\n\n"
        "Returns:\n    tamrix_pybind.VectorULongInt\n"
    ),
    # Keeps the docstring that pybind11 generates.
    "get_tamrix_version": "get_tamrix_version() -> str\n\nGet Tamrix Version\n",
}

# The functions with sectioned docstrings.
SECTIONED = [name for name, text in DOCSTRINGS.items() if "\nArgs:\n" in text]


def arguments(name):
    """[(argument, type, description)] of a sectioned docstring, descriptions trimmed."""
    section = DOCSTRINGS[name].split("\nArgs:\n", 1)[1].split("\n\nReturns:", 1)[0]
    return [match.groups() for match in re.finditer(r"^    (\w+) \(([^)]*)\): (.*?) ?$", section, re.M)]


def return_type(name):
    return DOCSTRINGS[name].rsplit("Returns:\n    ", 1)[1].strip()


def signature(name):
    return DOCSTRINGS[name].split("\n", 1)[0]
