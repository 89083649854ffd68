"""tamrix_pybind under a type checker: this file passes `mypy --strict`."""

from typing import List

import tamrix_pybind as t


def scaled(values: List[float], factor: float) -> List[float]:
    result: t.VectorDouble = t.multiply_by_scalar_double(t.VectorDouble(values), factor)
    return list(result)


def wrapped_ints() -> t.VectorInt:
    vec = t.VectorInt([2**31 - 1])
    vec.extend(t.VectorInt([1, 2]))
    vec.append(3)
    first: int = vec[0]
    tail: t.VectorInt = vec[1:]
    return t.multiply_by_scalar_int(tail, first)


def sizes() -> t.VectorULongInt:
    return t.multiply_by_scalar_size_t(t.VectorULongInt(range(4)), 2**63)


def from_buffer(data: bytes) -> t.VectorDouble:
    return t.VectorDouble(memoryview(data).cast("d"))


if __name__ == "__main__":
    print(t.hello("typed world"), t.get_tamrix_version())
    print(scaled([1.0, 2.0], 1.5), wrapped_ints(), sizes(), from_buffer(bytes(16)))
