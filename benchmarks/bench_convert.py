"""Times the buffer constructor converting numpy arrays of another dtype (10^7 int64
into VectorInt, float32 and int64 into VectorDouble, every value checked) against
numpy's own astype to the class's dtype, and extend, += and slice assignment from
a float64 array (they take the buffer as the constructor does) against the
constructor from the same array, in one process; the sides alternate.

Usage: python benchmarks/bench_convert.py [--passes N] [--markdown]
"""

import statistics
import time

import numpy as np

import tamrix_pybind as t
from report import report, ratio_cell, render

N = 10_000_000
CASES = [
    # (source dtype, class, the class's dtype)
    ("int64", t.VectorInt, np.int32),
    ("float32", t.VectorDouble, np.float64),
    ("int64", t.VectorDouble, np.float64),
]


def seconds(function):
    start = time.perf_counter()
    result = function()
    elapsed = time.perf_counter() - start
    del result
    return elapsed


def measure(passes):
    results = {}
    for dtype, cls, target in CASES:
        source = np.arange(N).astype(dtype)
        sides = {"vector": lambda: cls(source), "numpy astype": lambda: source.astype(target)}
        cell = {side: [] for side in sides}
        for p in range(passes):
            for side, run in (list(sides.items()) if p % 2 == 0 else list(sides.items())[::-1]):
                cell[side].append(seconds(run) * 1e3)
        results[(dtype, cls.__name__)] = cell
    return results


# Extend-like calls from a float64 array of 10^6 items, each into an empty
# VectorDouble, against VectorDouble(array).
INTO = {
    "v.extend(a)": lambda a: t.VectorDouble().extend(a),
    "v += a": lambda a: t.VectorDouble().__iadd__(a),
    "v[0:0] = a": lambda a: t.VectorDouble().__setitem__(slice(0, 0), a),
}


def measure_into(passes):
    source = np.arange(1_000_000, dtype=np.float64)
    results = {}
    for name, call in INTO.items():
        sides = {"vector": lambda: call(source), "numpy astype": lambda: t.VectorDouble(source)}
        cell = {side: [] for side in sides}
        for p in range(passes):
            for side, run in (list(sides.items()) if p % 2 == 0 else list(sides.items())[::-1]):
                cell[side].append(seconds(run) * 1e3)
        results[(name, "from 10^6 float64")] = cell
    return results


def table(results, markdown):
    rows = []
    for (dtype, name), cell in results.items():
        ratios = [v / a for v, a in zip(cell["vector"], cell["numpy astype"])]
        rows.append([dtype, name, f"{statistics.median(cell['vector']):.1f}",
                     f"{statistics.median(cell['numpy astype']):.1f}", ratio_cell(ratios, markdown)])
    return render(["source", "class", "vector ms", "numpy astype ms (or VectorDouble(a))", "ratio, median (min–max)"],
                  rows, markdown)


def main():
    report(__doc__, 7, lambda passes: f"Converting {N:,} items, median of {passes} passes; ratio below 1: faster "
           "than numpy's astype (the extend rows: than VectorDouble(a)).",
           lambda passes: {**measure(passes), **measure_into(passes)}, table)


if __name__ == "__main__":
    main()
