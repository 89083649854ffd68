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

SAMPLES = 5  # per cell and process: the fastest counts


def measure():
    """{kind: {n: ns per element}} of the tamrix_pybind on sys.path, timed as
    bench_multiply.py times it."""
    from bench_multiply import SIZES, calls_for, seconds_per_call
    from report import KINDS

    times = {}
    for kind in KINDS:
        times[kind.label] = {}
        for n in SIZES:
            vector = kind.cls([i % 1000 for i in range(n)])

            def call():
                return kind.multiply(vector, kind.scalar)

            calls = calls_for(call)
            best = min(seconds_per_call(call, calls) for _ in range(SAMPLES))
            times[kind.label][str(n)] = best * 1e9 / n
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
    sizes = sorted({n for _, n in ratios})
    labels = list(dict.fromkeys(label for label, _ in ratios))
    bar = "|" if args.markdown else " "
    print(f"{bar} after / before, {args.rounds} rounds {bar} " + f" {bar} ".join(f"{n:,}" for n in sizes) + f" {bar}")
    if args.markdown:
        print("|---|" + "---|" * len(sizes))
    for label in labels:
        cells = []
        for n in sizes:
            values = ratios[(label, n)]
            cells.append(f"{statistics.median(values):.2f} ({min(values):.2f}–{max(values):.2f})")
        print(f"{bar} {label} {bar} " + f" {bar} ".join(cells) + f" {bar}")


if __name__ == "__main__":
    main()
