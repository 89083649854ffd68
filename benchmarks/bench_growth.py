"""The memory that growing a large vector takes: a VectorDouble and an
array.array('d') extended by 10^5 items at a time, each in a process of its own,
and the rise of the process's peak resident memory against the items' own size.
A block grown by copying into a new one holds both at once; one grown with
realloc holds the items alone.

Usage: python benchmarks/bench_growth.py [--markdown]
"""

import argparse
import subprocess
import sys

from report import render

EXTENDS = (60, 170)  # about 46 and 130 MiB of items

GROW = """
import array, resource, sys
import tamrix_pybind as t
make = t.VectorDouble if sys.argv[1] == "vector" else (lambda *a: array.array("d", *a))
w = make(range(100_000))
v = make()
before = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss
for _ in range(int(sys.argv[2])):
    v.extend(w)
after = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss
print(len(v) * 8 / 2**20, (after - before) / 1024)
"""

SIDES = {"array.array": "array", "VectorDouble": "vector"}


def grown(side, extends):
    """(MiB of items, MiB of peak rise) of one process."""
    out = subprocess.run([sys.executable, "-c", GROW, side, str(extends)], check=True, capture_output=True,
                         text=True).stdout.split()
    return float(out[0]), float(out[1])


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--markdown", action="store_true")
    markdown = parser.parse_args().markdown
    print("Peak resident memory while a vector grows by extend of 10^5 items at a time, one process per cell.")
    print()
    rows = []
    for extends in EXTENDS:
        cells = {name: grown(side, extends) for name, side in SIDES.items()}
        items = cells["VectorDouble"][0]
        rows.append([f"{items:.0f}"] + [f"{cells[name][1]:.0f}" for name in SIDES])
    print(render(["MiB of items", "array.array: peak rise, MiB", "VectorDouble: peak rise, MiB"], rows, markdown))


if __name__ == "__main__":
    main()
