"""Vectors cross process boundaries: they pickle as their raw bytes, so a process pool
can scale many vectors at once."""

from concurrent.futures import ProcessPoolExecutor

import tamrix_pybind as t


def scale(vec: t.VectorDouble) -> t.VectorDouble:
    return t.multiply_by_scalar_double(vec, 0.5)


if __name__ == "__main__":
    vectors = [t.VectorDouble(range(n)) for n in (3, 5, 100_000)]
    with ProcessPoolExecutor(max_workers=2) as pool:
        for vec, half in zip(vectors, pool.map(scale, vectors)):
            print(f"{len(vec)} elements, last {vec[-1]} -> {half[-1]}")
