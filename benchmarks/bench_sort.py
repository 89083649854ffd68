"""Times sort() of 10^6 random items without a key against sorted() of an
array.array of them and numpy's np.sort(a, kind="stable"), in milliseconds, and
sort(key=...) of 10^5 items against list.sort(key=...). Each pass sorts a fresh
copy of the same items (the copy is not timed); the sides alternate pass by pass
and the ratio is taken per pass.

Usage: python benchmarks/bench_sort.py [--passes N] [--markdown]
"""

import array
import statistics
import time

import numpy as np

from report import KINDS, alternating, ratio_cell, render, report

N = 1_000_000
N_KEY = 100_000


def items(kind, n):
    rng = np.random.default_rng(7)
    if kind.dtype == np.float64:
        return rng.standard_normal(n)
    return rng.integers(0, 2**31 - 1, n).astype(kind.dtype)


def timed(prepare, run):
    subject = prepare()
    start = time.perf_counter()
    run(subject)
    return (time.perf_counter() - start) * 1e3


def sides(kind):
    """{row: {side: (prepare, run)}}, the vector's side first."""
    data = items(kind, N)
    keyed = items(kind, N_KEY)
    rows = {
        f"{kind.label}: sort(), 10^6 items": {
            "vector": (lambda: kind.cls(data), lambda v: v.sort()),
            "sorted(array.array)": (lambda: array.array(kind.typecode, data), sorted),
            'np.sort(kind="stable")': (lambda: data.copy(), lambda a: np.sort(a, kind="stable")),
        },
        f"{kind.label}: sort(key=abs), 10^5 items": {
            "vector": (lambda: kind.cls(keyed), lambda v: v.sort(key=abs)),
            "list.sort(key=abs)": (lambda: keyed.tolist(), lambda items: items.sort(key=abs)),
        },
    }
    return rows


def measure(passes):
    """{row: {side: [ms, ...]}}"""
    results = {}
    for kind in KINDS:
        for row, cells in sides(kind).items():
            results[row] = alternating(passes, cells, lambda side, cells=cells: timed(*cells[side]))
    return results


def table(results, markdown):
    header = ["sort", "vector ms", "baseline", "baseline ms", "vector / baseline, median (min–max)"]
    rows = []
    for row, times in results.items():
        vector = times["vector"]
        for side, baseline in times.items():
            if side == "vector":
                continue
            ratios = [v / b for v, b in zip(vector, baseline)]
            rows.append([row, f"{statistics.median(vector):.1f}", f"`{side}`" if markdown else side,
                         f"{statistics.median(baseline):.1f}", ratio_cell(ratios, markdown)])
    return render(header, rows, markdown)


def main():
    report(__doc__, 7, lambda passes: f"Sorting, median of {passes} passes; ratio below 1: faster than the baseline.",
           measure, table)


if __name__ == "__main__":
    main()
