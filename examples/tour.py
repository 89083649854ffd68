"""A first tour of tamrix_pybind: greet, scale one vector of each kind, read the docs."""

import tamrix_pybind as t

print(t.hello("World"))
print(t.get_tamrix_version())

for cls, multiply, scalar in [
    (t.VectorDouble, t.multiply_by_scalar_double, 2.5),
    (t.VectorInt, t.multiply_by_scalar_int, -3),
    (t.VectorULongInt, t.multiply_by_scalar_size_t, 2**63),
]:
    vec = cls([1, 2, 3])
    print(f"{multiply.__name__}({vec!r}, {scalar}) = {multiply(vec, scalar)!r}")

try:
    import numpy as np
except ImportError:
    print("numpy is not installed, so the zero-copy view is left out: pip install numpy, then run the tour again")
else:
    result = t.multiply_by_scalar_double(t.VectorDouble(np.linspace(0.0, 1.0, 5)), 10.0)
    view = np.asarray(result)  # shares the vector's memory, no copy
    view[0] = -1.0
    print("numpy view:", view, "-> the vector now reads", repr(result))

print("help(t.multiply_by_scalar_double) reads:\n")
print(t.multiply_by_scalar_double.__doc__)
