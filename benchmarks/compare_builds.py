"""Times the multiply functions of two builds of tamrix_pybind side by side: each
round runs one process per build, in turns that swap order from round to round,
and each process times every element type and size. A cell is the median over the
rounds of the second build's time over the first's (its range in brackets), so
that a change's cost is read against the machine's drift, not a number from
another day.

Usage: python benchmarks/compare_builds.py BEFORE_DIR AFTER_DIR [--rounds N] [--markdown]

where each DIR holds a built tamrix_pybind (pip install --target DIR .).
"""

import argparse
import json
import os
import statistics
import subprocess
import sys

SIZES = [10, 1_000, 100_000, 1_000_000, 10_000_000]
SAMPLES = 5  # per cell and process: the fastest counts


def measure():
    """{kind: {n: ns per element}} of the tamrix_pybind on sys.path."""
    import time

    import tamrix_pybind as t

    kinds = {"double": (t.VectorDouble, t.multiply_by_scalar_double, 1.0001),
             "int": (t.VectorInt, t.multiply_by_scalar_int, 3),
             "size_t": (t.VectorULongInt, t.multiply_by_scalar_size_t, 3)}
    times = {}
    for label, (cls, multiply, scalar) in kinds.items():
        times[label] = {}
        for n in SIZES:
            vector = cls([i % 1000 for i in range(n)])
            start = time.perf_counter()
            multiply(vector, scalar)
            calls = max(3, min(200_000, int(0.02 / max(time.perf_counter() - start, 1e-9))))
            best = float("inf")
            for _ in range(SAMPLES):
                start = time.perf_counter()
                for _ in range(calls):
                    multiply(vector, scalar)
                best = min(best, (time.perf_counter() - start) / calls)
            times[label][str(n)] = best * 1e9 / n
            del vector
    return times


def run(directory):
    env = dict(os.environ, PYTHONPATH=directory)
    out = subprocess.run([sys.executable, __file__, "--measure"], env=env, check=True,
                         capture_output=True, text=True).stdout
    return json.loads(out)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("before", nargs="?")
    parser.add_argument("after", nargs="?")
    parser.add_argument("--rounds", type=int, default=6)
    parser.add_argument("--markdown", action="store_true")
    parser.add_argument("--measure", action="store_true", help=argparse.SUPPRESS)
    args = parser.parse_args()
    if args.measure:
        print(json.dumps(measure()))
        return
    if not (args.before and args.after):
        parser.error("give the two builds' folders")
    ratios = {}
    for r in range(args.rounds):
        order = [args.before, args.after] if r % 2 == 0 else [args.after, args.before]
        times = {directory: run(directory) for directory in order}
        for label, cells in times[args.before].items():
            for n, before in cells.items():
                ratios.setdefault((label, int(n)), []).append(times[args.after][label][n] / before)
    bar = "|" if args.markdown else " "
    print(f"{bar} after / before, {args.rounds} rounds {bar} " + f" {bar} ".join(f"{n:,}" for n in SIZES) + f" {bar}")
    if args.markdown:
        print("|---|" + "---|" * len(SIZES))
    for label in ("double", "int", "size_t"):
        cells = []
        for n in SIZES:
            values = ratios[(label, n)]
            cells.append(f"{statistics.median(values):.2f} ({min(values):.2f}–{max(values):.2f})")
        print(f"{bar} {label} {bar} " + f" {bar} ".join(cells) + f" {bar}")


if __name__ == "__main__":
    main()
