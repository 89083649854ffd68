"""Times pickling of the vector classes against numpy arrays of the same items, in one
process, sides alternating: protocol 5 with out-of-band buffers (dump, and load
from the buffers, set against numpy copying the same bytes into a new array),
protocol 5 in band, and protocol 4. Reports the median microseconds and the
ratio to numpy.

Usage: python benchmarks/bench_pickle.py [--passes N] [--markdown]
"""

import pickle
import statistics
import time

import numpy as np

from report import report, KINDS, ratio_cell, render

SIZES = [1_000, 100_000, 10_000_000]


def out_of_band(x):
    buffers = []
    return pickle.dumps(x, 5, buffer_callback=buffers.append), buffers


def operations(x, dtype, is_numpy):
    """(name, function) pairs for one object."""
    stream_oob, buffers = out_of_band(x)
    stream_5, stream_4 = pickle.dumps(x, 5), pickle.dumps(x, 4)
    if is_numpy:  # what the vector's out-of-band load does: copy the bytes into a new object
        load_oob = lambda: np.frombuffer(buffers[0], dtype=dtype).copy()  # noqa: E731
    else:
        load_oob = lambda: pickle.loads(stream_oob, buffers=buffers)  # noqa: E731
    return [
        ("dump, protocol 5 out of band", lambda: pickle.dumps(x, 5, buffer_callback=lambda b: None)),
        ("load from out-of-band buffers (numpy: copy the bytes)", load_oob),
        ("dump, protocol 5 in band", lambda: pickle.dumps(x, 5)),
        ("load, protocol 5 in band", lambda: pickle.loads(stream_5)),
        ("dump, protocol 4", lambda: pickle.dumps(x, 4)),
        ("load, protocol 4", lambda: pickle.loads(stream_4)),
    ]


def seconds(function, calls):
    start = time.perf_counter()
    for _ in range(calls):
        function()
    return (time.perf_counter() - start) / calls


def measure(passes):
    rows = []
    for label, cls, _, _, dtype, _ in KINDS:
        for n in SIZES:
            array = (np.arange(n) % 1000).astype(dtype)
            vector = cls(array)
            ours, theirs = operations(vector, dtype, False), operations(array, dtype, True)
            for (name, mine), (_, numpy_side) in zip(ours, theirs):
                calls = max(1, min(10_000, int(0.02 / max(seconds(mine, 1), 1e-7))))
                cell = {"ours": [], "numpy": []}
                sides = [("ours", mine), ("numpy", numpy_side)]
                for p in range(passes):
                    for side, function in sides if p % 2 == 0 else sides[::-1]:
                        cell[side].append(seconds(function, calls) * 1e6)
                rows.append((label, n, name, cell))
    return rows


def table(rows, markdown):
    header = ["type", "n", "operation", "tamrix_pybind µs", "numpy µs", "ratio, median (min–max)"]
    lines = []
    for label, n, name, cell in rows:
        ratios = [a / b for a, b in zip(cell["ours"], cell["numpy"])]
        lines.append([label, f"{n:,}", name, f"{statistics.median(cell['ours']):.3g}",
                      f"{statistics.median(cell['numpy']):.3g}",
                      ratio_cell(ratios, markdown)])
    return render(header, lines, markdown)


def main():
    report(__doc__, 5, lambda passes: f"Pickling, median of {passes} passes; ratio below 1: faster than numpy.", measure, table)


if __name__ == "__main__":
    main()
