"""Times element access on the vector classes against array.array and numpy in one
process: sum, list, a for loop, indexing, item assignment, len and append, each on
10^5 elements, in nanoseconds per element. The sides alternate pass by pass.

Usage: python benchmarks/bench_access.py [--passes N] [--markdown]
"""

import array
import statistics
import time

import numpy as np

from report import alternating, report, KINDS, ratio_cell, render

N = 100_000


def loop_for(x):
    for _ in x:
        pass


def loop_index(x):
    for i in range(N):
        x[i]


def loop_store(x):
    one = 1
    for i in range(N):
        x[i] = one


def loop_len(x):
    for _ in range(N):
        len(x)


OPERATIONS = [
    ("sum(x)", sum),
    ("list(x)", list),
    ("for _ in x", loop_for),
    ("x[i]", loop_index),
    ("x[i] = 1", loop_store),
    ("len(x)", loop_len),
]


def append_loop(make):
    def run():
        x = make()
        append = x.append
        for _ in range(N):
            append(1)
    return run


def seconds(function):
    start = time.perf_counter()
    function()
    return time.perf_counter() - start


def measure(passes):
    """{(label, operation): {side: [ns per element, ...]}}"""
    results = {}
    for label, cls, _, code, dtype, _ in KINDS[:2]:  # double and int
        values = list(range(N))
        sides = {
            "array.array": array.array(code, values),
            "vector": cls(values),
            "numpy": np.array(values, dtype=dtype),
        }
        for name, operation in OPERATIONS:
            with np.errstate(over="ignore"):  # numpy int32 sums wrap
                results[(label, name)] = alternating(
                    passes, sides, lambda side: seconds(lambda: operation(sides[side])) * 1e9 / N)
        appenders = {"array.array": append_loop(lambda: array.array(code)),
                     "vector": append_loop(cls)}
        results[(label, "append")] = alternating(passes, appenders, lambda side: seconds(appenders[side]) * 1e9 / N)
    return results


def table(results, markdown):
    header = ["type", "operation", "array.array ns/elem", "vector ns/elem", "numpy ns/elem",
              "vector / array.array, median (min–max)"]
    rows = []
    for (label, name), cell in results.items():
        ratios = [v / a for v, a in zip(cell["vector"], cell["array.array"])]
        rows.append([
            label, name if not markdown else f"`{name}`",
            f"{statistics.median(cell['array.array']):.1f}",
            f"{statistics.median(cell['vector']):.1f}",
            f"{statistics.median(cell['numpy']):.1f}" if "numpy" in cell else "–",
            ratio_cell(ratios, markdown),
        ])
    return render(header, rows, markdown)


def main():
    report(__doc__, 7, lambda passes: f"Element access on {N:,} elements, median of {passes} passes; "
           "ratio below 1: faster than array.array.", measure, table)


if __name__ == "__main__":
    main()
