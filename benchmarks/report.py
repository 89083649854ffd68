"""What the benchmarks share: the vector kinds they time, and their tables (plain
text, or Markdown as the README shows them)."""

import argparse
import statistics
from typing import Any, Callable, NamedTuple

import numpy as np

import tamrix_pybind as t


class Kind(NamedTuple):
    label: str
    cls: type
    multiply: Callable[..., Any]
    typecode: str  # array.array's and the buffer's format letter
    dtype: Any  # numpy's
    scalar: Any  # a multiply's scalar that keeps products in range


KINDS = [
    Kind("double", t.VectorDouble, t.multiply_by_scalar_double, "d", np.float64, 1.0001),
    Kind("int", t.VectorInt, t.multiply_by_scalar_int, "i", np.int32, 3),
    Kind("size_t", t.VectorULongInt, t.multiply_by_scalar_size_t, "Q", np.uint64, 3),
]


def ratio_cell(ratios, markdown):
    """The median ratio (bold in Markdown) and its range over the passes."""
    median = f"{statistics.median(ratios):.2f}"
    return f"{'**' + median + '**' if markdown else median} ({min(ratios):.2f}–{max(ratios):.2f})"


def render(header, rows, markdown):
    if markdown:
        return "\n".join(["| " + " | ".join(header) + " |", "|" + "---|" * len(header)]
                         + ["| " + " | ".join(row) + " |" for row in rows])
    widths = [max(len(row[i]) for row in rows + [header]) for i in range(len(header))]
    return "\n".join("  ".join(cell.rjust(w) for cell, w in zip(row, widths)) for row in [header] + rows)


def alternating(passes, sides, time):
    """{side: [time(side) for each pass]}: the sides timed in turn, in reverse
    order every other pass, so that neither always runs first."""
    times = {side: [] for side in sides}
    order = list(sides)
    for p in range(passes):
        for side in order if p % 2 == 0 else order[::-1]:
            times[side].append(time(side))
    return times


def report(doc, passes, heading, measure, table):
    """The command line of a table benchmark (--passes N, --markdown): measures
    over the passes, then prints `heading` (given the passes) and the table."""
    parser = argparse.ArgumentParser(description=doc, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--passes", type=int, default=passes)
    parser.add_argument("--markdown", action="store_true")
    args = parser.parse_args()
    print(heading(args.passes))
    print()
    print(table(measure(args.passes), args.markdown))
