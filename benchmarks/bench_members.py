"""Times each member and operator of VectorDouble against array.array('d') in one
process, in nanoseconds per call: the call's own cost on small vectors (10 items),
and the work on 10^5 items where a member walks or copies them. The sides
alternate pass by pass; the ratio is taken per pass.

Usage: python benchmarks/bench_members.py [--passes N] [--markdown]
"""

import array
import statistics
import timeit

import tamrix_pybind as t
from report import alternating, report, ratio_cell, render

BIG = 100_000

# (row, statement, setup, calls per pass). In the setup, `C` is the container
# type (array.array('d', ...) or VectorDouble, called the same way) and `make`
# builds one from an iterable.
ROWS = [
    ("bool(v)", "bool(v)", "v = make(range(10))", 200_000),
    ("len(v)", "len(v)", "v = make(range(10))", 200_000),
    ("v[i]", "v[1]", "v = make(range(10))", 200_000),
    ("v[i] = x", "v[1] = x", "v = make(range(10)); x = 1.5", 200_000),
    ("v[a:b]", "v[1:5]", "v = make(range(10))", 100_000),
    ("v.append(x)", "append(1.5)", "v = make(range(10)); append = v.append", 200_000),
    ("v.pop()", "pop()", "v = make([1.5] * 200_010); pop = v.pop", 200_000),
    ("v.pop(0)", "pop(0)", "v = make([1.5] * 2_010); pop = v.pop", 2_000),
    ("v.insert(0, x)", "insert(0, 1.5)", "v = make(range(10)); insert = v.insert", 2_000),
    ("v.extend(w), 10 items", "extend(w)", "v = make(range(10)); w = make(range(10)); extend = v.extend", 50_000),
    (f"v.extend(w), {BIG:,} items", "extend(w)", f"v = make(range(10)); w = make(range({BIG})); extend = v.extend", 50),
    (f"v.extend(w); del v[10:], {BIG:,} items", "extend(w); del v[10:]",
     f"v = make(range(10)); w = make(range({BIG})); extend = v.extend", 50),
    ("del v[a:b]", "v[5:5] = w; del v[5:8]", "v = make(range(10)); w = make(range(3))", 100_000),
    ("v[a:b] = w", "v[1:4] = w", "v = make(range(10)); w = make(range(3))", 100_000),
    ("v += w", "v += w; del v[10:]", "v = make(range(10)); w = make(range(3))", 100_000),
    ("clear (v.clear(), del a[:])", "clear(v)", "v = make(range(10))", 200_000),
    ("C()", "C()", "", 200_000),
    ("C(range(10))", "make(r)", "r = range(10)", 100_000),
    (f"C(buffer of {BIG:,})", "make(b)", f"b = array.array('d', range({BIG}))", 200),
    ("x in v, 10 items", "9.0 in v", "v = make(range(10))", 200_000),
    (f"x in v, {BIG:,} items", "-1.0 in v", f"v = make(range({BIG}))", 200),
    ("v.count(x), 10 items", "v.count(9.0)", "v = make(range(10))", 200_000),
    (f"v.count(x), {BIG:,} items", "v.count(-1.0)", f"v = make(range({BIG}))", 200),
    ("for x in v, 10 items", "for _ in v: pass", "v = make(range(10))", 100_000),
    (f"for x in v, {BIG:,} items", "for _ in v: pass", f"v = make(range({BIG}))", 100),
    (f"sum(v), {BIG:,} items", "sum(v)", f"v = make(range({BIG}))", 100),
]


def clear_array(a):
    del a[:]


SIDES = {
    "array.array": {"C": lambda *a: array.array("d", *a), "make": lambda items: array.array("d", items),
                    "clear": clear_array},
    "vector": {"C": t.VectorDouble, "make": t.VectorDouble, "clear": lambda v: v.clear()},
}


def time_row(side, statement, setup, calls):
    namespace = dict(SIDES[side], array=array)
    return timeit.Timer(statement, setup, globals=namespace).timeit(calls) * 1e9 / calls


def measure(passes):
    """{row: {side: [ns per call, ...]}}"""
    results = {}
    for row, statement, setup, calls in ROWS:
        results[row] = alternating(passes, SIDES, lambda side: time_row(side, statement, setup, calls))
    return results


def table(results, markdown):
    header = ["call", "array.array ns", "VectorDouble ns", "vector / array.array, median (min–max)"]
    rows = []
    for row, cell in results.items():
        ratios = [v / a for v, a in zip(cell["vector"], cell["array.array"])]
        rows.append([f"`{row}`" if markdown else row, f"{statistics.median(cell['array.array']):.1f}",
                     f"{statistics.median(cell['vector']):.1f}", ratio_cell(ratios, markdown)])
    return render(header, rows, markdown)


def main():
    report(__doc__, 5, lambda passes: "Members and operators of VectorDouble against array.array('d'), "
           f"median of {passes} passes; ratio below 1: faster than array.array.", measure, table)


if __name__ == "__main__":
    main()
