"""Times multiply_by_scalar_double on pools of workers (Python 3.14 and later):
8 tasks, each multiplying one vector many times, run by a thread pool of 1 and
of 2 threads and by an InterpreterPoolExecutor of 2 interpreters, each with its
own GIL. Short vectors (1,000 items) are multiplied with the interpreter's lock
held, so threads take turns while interpreters run at once; long ones (10^6
items) release it, so threads run at once too. Reports the median milliseconds
of the passes and the speedup of each pool of 2 over the one thread.

Usage: python benchmarks/bench_interpreters.py [--passes N] [--markdown]
"""

import concurrent.futures
import pathlib
import statistics
import sys
import time

from interpreter_tasks import multiplies
from report import ratio_cell, render, report

TASKS = 8
SIZES = [(1_000, 20_000), (1_000_000, 40)]  # (items, calls per task): 20-60 ms per task
HERE = pathlib.Path(__file__).resolve().parent


def pools():
    # (an interpreter's workers find the tasks' module through the path given here)
    return {
        "1 thread": lambda: concurrent.futures.ThreadPoolExecutor(1),
        "2 threads": lambda: concurrent.futures.ThreadPoolExecutor(2),
        "2 interpreters": lambda: concurrent.futures.InterpreterPoolExecutor(
            2, initializer=exec, initargs=(f"import sys; sys.path.insert(0, {str(HERE)!r})",)),
    }


def seconds(pool, length, calls):
    start = time.perf_counter()
    list(pool.map(multiplies, [length] * TASKS, [calls] * TASKS))
    return time.perf_counter() - start


def measure(passes):
    times = {}
    for name, make in pools().items():
        with make() as pool:
            for length, calls in SIZES:
                seconds(pool, length, calls // 10)  # workers started, pages touched
                times[name, length] = [seconds(pool, length, calls) * 1e3 for _ in range(passes)]
    return times


def table(times, markdown):
    header = ["items", "1 thread ms", "2 threads ms", "2 interpreters ms", "2 threads speedup",
              "2 interpreters speedup"]
    rows = []
    for length, _ in SIZES:
        one = times["1 thread", length]
        cells = [f"{length:,}"] + [f"{statistics.median(times[name, length]):.1f}"
                                   for name in ("1 thread", "2 threads", "2 interpreters")]
        for name in ("2 threads", "2 interpreters"):
            cells.append(ratio_cell([a / b for a, b in zip(one, times[name, length])], markdown))
        rows.append(cells)
    return render(header, rows, markdown)


def main():
    if sys.version_info < (3, 14):
        sys.exit("InterpreterPoolExecutor needs Python 3.14")
    report(__doc__, 5, lambda passes: f"{TASKS} tasks on each pool, median of {passes} passes.", measure, table)


if __name__ == "__main__":
    main()
