"""Work that an interpreter pool's workers import by name (test_interpreters.py)."""


def multiplied(k):
    """[k, 2k, 3k] as a VectorDouble multiplied by 1 in the worker's interpreter,
    as a list; or the ImportError's text where the module cannot be imported."""
    try:
        import tamrix_pybind as t
    except ImportError as error:
        return f"ImportError: {error}"
    return list(t.multiply_by_scalar_double(t.VectorDouble([k, 2 * k, 3 * k]), 1.0))
