"""The work that bench_interpreters.py hands to its pools, in a module of its own:
an interpreter pool's workers import a task by its module's name."""

import tamrix_pybind as t


def multiplies(length, calls):
    """Multiplies a VectorDouble of `length` items `calls` times."""
    vector = t.VectorDouble([1.0] * length)
    for _ in range(calls):
        t.multiply_by_scalar_double(vector, 1.5)
