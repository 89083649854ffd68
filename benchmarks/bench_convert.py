"""Times the buffer constructor converting numpy arrays of another dtype (10^7 int64
into VectorInt, float32 and int64 into VectorDouble, every value checked) against
numpy's own astype to the class's dtype, and extend, += and slice assignment from
a float64 array (they take the buffer as the constructor does) against the
constructor from the same array; then, on 10^6 doubles, copy.copy against numpy's,
and pandas (if installed) taking a vector and giving a Series to a vector against
the same through numpy, the latter also with pyarrow blocked. In one process; the
sides alternate.

Usage: python benchmarks/bench_convert.py [--passes N] [--markdown]
"""

import importlib.util
import statistics
import sys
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


def alternate(ours, baseline, passes):
    """Milliseconds of both calls over the passes, the sides alternating."""
    sides = {"vector": ours, "numpy astype": baseline}
    cell = {side: [] for side in sides}
    for p in range(passes):
        for side, run in (list(sides.items()) if p % 2 == 0 else list(sides.items())[::-1]):
            cell[side].append(seconds(run) * 1e3)
    return cell


def measure_into(passes):
    source = np.arange(1_000_000, dtype=np.float64)
    return {(name, "from 10^6 float64"): alternate(lambda: call(source), lambda: t.VectorDouble(source), passes)
            for name, call in INTO.items()}


def without_pyarrow(call):
    """`call`, with pyarrow unimportable while it runs, as where it is not installed."""
    def blocked():
        saved = sys.modules.get("pyarrow")
        sys.modules["pyarrow"] = None  # (an import of it raises ImportError)
        try:
            return call()
        finally:
            if saved is None:
                del sys.modules["pyarrow"]
            else:
                sys.modules["pyarrow"] = saved
    return blocked


def measure_meeting(passes):
    """copy.copy, and pandas both ways, on 10^6 doubles, against their numpy baselines."""
    import copy

    array = np.arange(1_000_000, dtype=np.float64)
    vector = t.VectorDouble(array)
    pairs = {("copy.copy(v)", "against copy.copy(ndarray)"): (lambda: copy.copy(vector), lambda: copy.copy(array))}
    try:
        import pandas as pd
    except ImportError:
        pd = None
    if pd is not None:
        series = pd.Series(array)
        arrow = "pyarrow installed" if importlib.util.find_spec("pyarrow") else "no pyarrow"
        pairs.update({
            ("pd.Series(v)", "against pd.Series(np.asarray(v))"): (lambda: pd.Series(vector),
                                                                   lambda: pd.Series(np.asarray(vector))),
            ("pd.DataFrame({'x': v})", "against the same of np.asarray(v)"): (
                lambda: pd.DataFrame({"x": vector}), lambda: pd.DataFrame({"x": np.asarray(vector)})),
            (f"VectorDouble(series), {arrow}", "against VectorDouble(series.to_numpy())"): (
                lambda: t.VectorDouble(series), lambda: t.VectorDouble(series.to_numpy())),
            ("VectorDouble(series), pyarrow blocked", "against VectorDouble(series.to_numpy())"): (
                without_pyarrow(lambda: t.VectorDouble(series)), lambda: t.VectorDouble(series.to_numpy())),
        })
    return {key: alternate(ours, baseline, passes) for key, (ours, baseline) in pairs.items()}


def table(results, markdown):
    rows = []
    for (dtype, name), cell in results.items():
        ratios = [v / a for v, a in zip(cell["vector"], cell["numpy astype"])]
        rows.append([dtype, name, f"{statistics.median(cell['vector']):.1f}",
                     f"{statistics.median(cell['numpy astype']):.1f}", ratio_cell(ratios, markdown)])
    return render(["source", "class", "vector ms", "numpy astype ms (or the baseline)", "ratio, median (min–max)"],
                  rows, markdown)


def main():
    report(__doc__, 7, lambda passes: f"Converting {N:,} items, median of {passes} passes; ratio below 1: faster "
           "than numpy's astype (the other rows: than the baseline they name).",
           lambda passes: {**measure(passes), **measure_into(passes), **measure_meeting(passes)}, table)


if __name__ == "__main__":
    main()
