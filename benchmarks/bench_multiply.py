"""Times tamrix_pybind's multiply functions against numpy's `array * scalar` in one
process, interleaved, and sets both against their floors: the same kernel in C++
writing a fresh result and writing over an already faulted-in buffer (the memory
bandwidth), and the module's import against a plain pybind11 module with the same
classes and functions and against a bare interpreter.

Usage: python benchmarks/bench_multiply.py --kernel BENCH_KERNEL --plain-module DIR
           [--passes N] [--markdown] [--plot FILE.png]
"""

import argparse
import datetime
import json
import math
import os
import platform
import statistics
import subprocess
import sys
import time

import numpy as np

from report import KINDS, ratio_cell, render

SIZES = [10, 1_000, 100_000, 1_000_000, 10_000_000]
SAMPLE_SECONDS = 0.02  # each timing covers at least this long


def machine():
    model = platform.processor() or "unknown CPU"
    try:
        with open("/proc/cpuinfo") as cpuinfo:
            for line in cpuinfo:
                if line.startswith("model name"):
                    model = line.split(":", 1)[1].strip()
                    break
    except OSError:
        pass
    try:
        with open("/sys/kernel/mm/transparent_hugepage/enabled") as thp:
            huge_pages = thp.read().strip()
    except OSError:
        huge_pages = "unknown"
    return (f"{model}, {os.cpu_count()} cores, transparent huge pages: {huge_pages}; "
            f"Python {platform.python_version()}, numpy {np.__version__}")


def calls_for(function):
    """How many calls make one timing sample of about SAMPLE_SECONDS."""
    start = time.perf_counter()
    function()
    once = time.perf_counter() - start
    return max(3, min(200_000, math.ceil(SAMPLE_SECONDS / max(once, 1e-9))))


def seconds_per_call(function, calls):
    start = time.perf_counter()
    for _ in range(calls):
        function()
    return (time.perf_counter() - start) / calls


def measure_cell(multiply, cls, dtype, scalar, n, passes):
    """{"ours": [...], "numpy": [...]} in ns per element, one entry per pass: the two
    sides alternate, in turns that swap order from pass to pass. The inputs live only
    while this cell runs, so that the cells do not shape each other's heap."""
    array = (np.arange(n) % 1000).astype(dtype)
    vector = cls(array)
    numpy_scalar = dtype(scalar)
    sides = [
        ("ours", lambda: multiply(vector, scalar)),
        ("numpy", lambda: array * numpy_scalar),
    ]
    calls = {side: calls_for(function) for side, function in sides}
    cell = {"ours": [], "numpy": []}
    for p in range(passes):
        for side, function in sides if p % 2 == 0 else sides[::-1]:
            cell[side].append(seconds_per_call(function, calls[side]) * 1e9 / n)
    return cell


def measure(passes):
    """{(label, n): cell} for every element type and size, one cell at a time."""
    return {
        (label, n): measure_cell(multiply, cls, dtype, scalar, n, passes)
        for label, cls, multiply, _, dtype, scalar in KINDS
        for n in SIZES
    }


def import_times(plain_dir, runs):
    """Median microseconds that importing tamrix_pybind and the plain module takes
    (python -X importtime, which leaves out the interpreter's own start), and the
    median wall time of `python -c pass`, in interleaved runs."""
    env = dict(os.environ)
    env["PYTHONPATH"] = os.pathsep.join(filter(None, [plain_dir, env.get("PYTHONPATH")]))
    times = {"tamrix_pybind": [], "tamrix_plain": [], "pass": []}
    for _ in range(runs):
        for module in ("tamrix_pybind", "tamrix_plain"):
            result = subprocess.run([sys.executable, "-X", "importtime", "-c", f"import {module}"],
                                    check=True, env=env, capture_output=True, text=True)
            line = [x for x in result.stderr.splitlines() if x.rstrip().endswith(f"| {module}")][-1]
            times[module].append(float(line.split("|")[1]))
        start = time.perf_counter()
        subprocess.run([sys.executable, "-c", "pass"], check=True, env=env)
        times["pass"].append((time.perf_counter() - start) * 1e6)
    return {name: statistics.median(values) for name, values in times.items()}


def fmt_ns(value):
    return f"{value:.3g}"


def table(times, kernel, markdown):
    """Per cell: ns per element on each side, the median ratio with its range over the
    passes, and the C++ kernel's fresh-result and written-buffer times."""
    header = ["type", "n", "tamrix_pybind ns/elem", "numpy ns/elem", "ratio, median (min–max)",
              "C++ fresh result ns/elem", "C++ written buffer ns/elem"]
    rows = []
    for (label, n), sides in times.items():
        ratios = [a / b for a, b in zip(sides["ours"], sides["numpy"])]
        fresh, floor = kernel[label][str(n)]
        rows.append([
            label, f"{n:,}", fmt_ns(statistics.median(sides["ours"])),
            fmt_ns(statistics.median(sides["numpy"])), ratio_cell(ratios, markdown),
            fmt_ns(fresh), fmt_ns(floor),
        ])
    return render(header, rows, markdown)


def plot(times, kernel, path, title):
    import matplotlib

    matplotlib.use("Agg")
    import matplotlib.pyplot as plt

    # Sized for the documentation's page width: read there at about its own size.
    plt.rcParams.update({"font.size": 12})
    fig, axes = plt.subplots(1, 3, figsize=(11, 4.2), sharey=True)
    for ax, (label, *_rest) in zip(axes, KINDS):
        sizes = SIZES
        ours = [statistics.median(times[(label, n)]["ours"]) for n in sizes]
        numpy_ = [statistics.median(times[(label, n)]["numpy"]) for n in sizes]
        floor = [kernel[label][str(n)][1] for n in sizes]
        ax.plot(sizes, ours, "o-", color="tab:blue", label="tamrix_pybind")
        ax.plot(sizes, numpy_, "s--", color="tab:orange", label="numpy a * s")
        ax.plot(sizes, floor, ":", color="gray", label="C++ kernel, written buffer (floor)")
        ax.set_xscale("log")
        ax.set_yscale("log")
        ax.set_title(label)
        ax.set_xlabel("n (elements)")
        ax.grid(True, which="both", alpha=0.3)
    axes[0].set_ylabel("ns per element (median)")
    axes[0].legend(fontsize=10)
    fig.suptitle(title, fontsize=10)
    fig.tight_layout()
    fig.savefig(path, dpi=100)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--kernel", required=True, help="the bench_kernel executable")
    parser.add_argument("--plain-module", required=True, help="folder holding tamrix_plain")
    parser.add_argument("--passes", type=int, default=7, help="passes over every cell (at least 5)")
    parser.add_argument("--import-runs", type=int, default=40)
    parser.add_argument("--markdown", action="store_true",
                        help="print the table in Markdown, as the README shows it")
    parser.add_argument("--plot", metavar="PNG", help="draw ns per element against n")
    args = parser.parse_args()
    if args.passes < 5:
        parser.error("--passes must be at least 5")

    kernel = json.loads(subprocess.run([args.kernel, *map(str, SIZES)], check=True, capture_output=True,
                                       text=True).stdout)
    times = measure(args.passes)
    imports = import_times(args.plain_module, args.import_runs)
    about = machine()
    today = datetime.date.today().isoformat()

    print(f"Measured {today} on {about}; {args.passes} passes, ratio below 1: faster than numpy.")
    print()
    print(table(times, kernel, args.markdown))
    print()
    ours, plain = imports["tamrix_pybind"], imports["tamrix_plain"]
    print(f"Import (python -X importtime, median of {args.import_runs} interleaved runs): "
          f"tamrix_pybind {ours / 1e3:.2f} ms, plain pybind11 module with the same classes and "
          f"functions {plain / 1e3:.2f} ms, ratio {ours / plain:.2f}; "
          f"python -c pass takes {imports['pass'] / 1e3:.1f} ms in all")
    if args.plot:
        plot(times, kernel, args.plot, f"{today}: {about}")
        print(f"\nplot written to {args.plot}")


if __name__ == "__main__":
    main()
