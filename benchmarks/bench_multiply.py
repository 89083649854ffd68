"""Times tamrix_pybind's multiply functions against numpy's `array * scalar`, both in
the same run, and the import of the module against a bare interpreter.

Usage: python benchmarks/bench_multiply.py [--quick]
"""

import argparse
import statistics
import subprocess
import sys
import time

import numpy as np

import tamrix_pybind as t

SIZES = [10, 1_000, 100_000, 1_000_000, 10_000_000]
KINDS = [
    # (label, vector class, multiply, numpy dtype, scalar)
    ("double", t.VectorDouble, t.multiply_by_scalar_double, np.float64, 1.0001),
    ("int", t.VectorInt, t.multiply_by_scalar_int, np.int32, 3),
    ("size_t", t.VectorULongInt, t.multiply_by_scalar_size_t, np.uint64, 3),
]


def per_call(function, number):
    start = time.perf_counter()
    for _ in range(number):
        function()
    return (time.perf_counter() - start) / number


def compare(ours, theirs, n, repeats):
    """Median seconds per call of each, measured alternately."""
    number = max(1, 200_000 // (n + 100))
    ours_times, theirs_times = [], []
    ours(), theirs()  # warm up
    for _ in range(repeats):
        ours_times.append(per_call(ours, number))
        theirs_times.append(per_call(theirs, number))
    return statistics.median(ours_times), statistics.median(theirs_times)


def import_times(runs):
    """Median wall time of `python -c "import tamrix_pybind"` and of `python -c pass`."""
    commands = {
        "import": [sys.executable, "-c", "import tamrix_pybind"],
        "bare": [sys.executable, "-c", "pass"],
    }
    times = {name: [] for name in commands}
    for _ in range(runs):
        for name, command in commands.items():
            start = time.perf_counter()
            subprocess.run(command, check=True)
            times[name].append(time.perf_counter() - start)
    return {name: statistics.median(values) for name, values in times.items()}


def fmt(seconds):
    for unit, scale in (("s", 1), ("ms", 1e-3), ("µs", 1e-6)):
        if seconds >= scale:
            return f"{seconds / scale:.3g} {unit}"
    return f"{seconds / 1e-9:.3g} ns"


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--quick", action="store_true", help="fewer repeats, smaller sizes")
    args = parser.parse_args()
    sizes = SIZES[:3] if args.quick else SIZES
    repeats = 5 if args.quick else 31

    print("| function | n | tamrix_pybind | numpy | ratio |")
    print("|---|---|---|---|---|")
    for label, cls, multiply, dtype, scalar in KINDS:
        for n in sizes:
            array = (np.arange(n) % 1000).astype(dtype)
            vector = cls(array)
            numpy_scalar = dtype(scalar)
            ours, theirs = compare(
                lambda: multiply(vector, scalar), lambda: array * numpy_scalar, n, repeats
            )
            print(f"| multiply_by_scalar_{label} | {n:,} | {fmt(ours)} | {fmt(theirs)} "
                  f"| {ours / theirs:.2f} |")

    runs = 10 if args.quick else 40
    times = import_times(runs)
    print()
    print(f"import tamrix_pybind: {fmt(times['import'])}, python -c pass: {fmt(times['bare'])}, "
          f"ratio {times['import'] / times['bare']:.3f} (median of {runs} interleaved runs)")


if __name__ == "__main__":
    main()
