"""Times the multiply functions on a thread pool against numpy's `a * s` in the same
process: 16 vectors of 10^6 items multiplied by a ThreadPoolExecutor of 1 and of
2 threads, numpy and the module alternating within each pass. Reports the median
milliseconds of the passes, the speedup from 1 to 2 threads, and the 2-thread time
against numpy's (below 1: faster). Both release the interpreter's lock around the
products, so both use every core.

Usage: python benchmarks/bench_threads.py [--passes N] [--markdown]
"""

import concurrent.futures
import statistics
import time

import numpy as np

from report import report, KINDS, ratio_cell, render

VECTORS = 16
LENGTH = 1_000_000
ROUNDS = 4  # maps over the 16 vectors per timing, which then covers 50-100 ms


def pool_seconds(pool, multiply, items, scalar):
    """Seconds for one map over the vectors (the mean of ROUNDS)."""
    start = time.perf_counter()
    for _ in range(ROUNDS):
        for _ in pool.map(lambda item: multiply(item, scalar), items):
            pass
    return (time.perf_counter() - start) / ROUNDS


def measure(passes):
    rows = []
    for kind in KINDS[:2]:  # double and int, numpy's float64 and int32
        arrays = [(np.arange(LENGTH) % 1000).astype(kind.dtype) for _ in range(VECTORS)]
        vectors = [kind.cls(a) for a in arrays]
        sides = {
            "numpy": (lambda a, s: a * s, arrays),
            "tamrix_pybind": (kind.multiply, vectors),
        }
        times = {(side, threads): [] for side in sides for threads in (1, 2)}
        for threads in (1, 2):
            with concurrent.futures.ThreadPoolExecutor(threads) as pool:
                for side, (multiply, items) in sides.items():
                    pool_seconds(pool, multiply, items, kind.scalar)  # warm the pool and the pages
                for p in range(passes):
                    for side in (list(sides) if p % 2 == 0 else list(sides)[::-1]):
                        multiply, items = sides[side]
                        times[side, threads].append(pool_seconds(pool, multiply, items, kind.scalar) * 1e3)
        rows.append((kind.label, times))
    return rows


def table(rows, markdown):
    header = ["type", "side", "1 thread ms", "2 threads ms", "1 → 2 threads speedup",
              "2 threads against numpy's"]
    lines = []
    for label, times in rows:
        for side in ("numpy", "tamrix_pybind"):
            one, two = times[side, 1], times[side, 2]
            speedups = [a / b for a, b in zip(one, two)]
            against = [a / b for a, b in zip(two, times["numpy", 2])]
            lines.append([label, side, f"{statistics.median(one):.1f}", f"{statistics.median(two):.1f}",
                          ratio_cell(speedups, markdown), ratio_cell(against, markdown)])
    return render(header, lines, markdown)


def main():
    report(__doc__, 7,
           lambda passes: f"{VECTORS} vectors of {LENGTH:,} items on a thread pool, median of {passes} passes.",
           measure, table)


if __name__ == "__main__":
    main()
