"""Times 10^6 doubles passing between a VectorDouble and Arrow's consumers and
producers (pyarrow, polars) against the same from an ndarray, in milliseconds
per call (the fastest of several calls, per pass). Out, the vector's items are
read in place; in, each Arrow buffer is copied once. The sides alternate pass by
pass; the ratio is taken per pass.

Usage: python benchmarks/bench_arrow.py [--passes N] [--markdown]
"""

import statistics
import timeit

import numpy as np
import polars as pl
import pyarrow as pa

import tamrix_pybind as t
from report import alternating, ratio_cell, render, report

N = 1_000_000

# (row, statement on the vector's side, statement on the baseline's side, the baseline named)
ROWS = [
    ("pa.array(v)", "pa.array(v)", "pa.array(a)", "pa.array(ndarray)"),
    ("pa.chunked_array(v) (the stream)", "pa.chunked_array(v)", "pa.array(a)", "pa.array(ndarray)"),
    ("pl.Series(pa.array(v))", "pl.Series(pa.array(v))", "pl.Series(a)", "pl.Series(ndarray)"),
    ("pl.Series(v) (polars iterates a Sequence)", "pl.Series(v)", "pl.Series(a)", "pl.Series(ndarray)"),
    ("VectorDouble(pyarrow array)", "t.VectorDouble(pa_array)", "t.VectorDouble(a)", "VectorDouble(ndarray)"),
    ("VectorDouble(chunked array, 4 chunks)", "t.VectorDouble(chunked)", "t.VectorDouble(a)",
     "VectorDouble(ndarray)"),
    ("VectorDouble(polars Series)", "t.VectorDouble(series)", "t.VectorDouble(a)", "VectorDouble(ndarray)"),
]


def namespace():
    a = np.random.default_rng(7).standard_normal(N)
    return {"t": t, "pa": pa, "pl": pl, "a": a, "v": t.VectorDouble(a), "pa_array": pa.array(a),
            "chunked": pa.chunked_array(np.array_split(a, 4)), "series": pl.Series(a)}


def fastest(statement, names):
    timer = timeit.Timer(statement, globals=names)
    calls, _ = timer.autorange()
    return min(timer.repeat(5, max(1, calls // 5))) / max(1, calls // 5) * 1e3


def measure(passes):
    """{row: {"vector": [ms, ...], "baseline": [ms, ...]}}"""
    names = namespace()
    results = {}
    for row, vector, baseline, _ in ROWS:
        statements = {"vector": vector, "baseline": baseline}
        results[row] = alternating(passes, statements, lambda side, s=statements: fastest(s[side], names))
    return results


def table(results, markdown):
    header = ["call", "vector ms", "baseline", "baseline ms", "ratio, median (min–max)"]
    rows = []
    for (row, _, _, named), cell in zip(ROWS, results.values()):
        ratios = [v / b for v, b in zip(cell["vector"], cell["baseline"])]
        rows.append([f"`{row}`" if markdown else row, f"{statistics.median(cell['vector']):.4f}",
                     f"`{named}`" if markdown else named, f"{statistics.median(cell['baseline']):.4f}",
                     ratio_cell(ratios, markdown)])
    return render(header, rows, markdown)


def main():
    report(__doc__, 5, lambda passes: f"10^6 doubles through Arrow, median of {passes} passes; ratio below 1: "
           "faster than the same from an ndarray.", measure, table)


if __name__ == "__main__":
    main()
