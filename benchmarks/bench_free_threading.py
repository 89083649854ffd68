"""Threads sharing a vector on a free-threaded CPython, beside list in the same
run: each thread reads one shared container (`v[i]`, iteration, `len`) or appends
to a container of its own, the same amount of work per thread, with 1 and then 2
threads. The scaling is the work done per second by 2 threads over that of 1 (2.0
when both cores work undisturbed). Median of the passes; the sides alternate.
On a build with the GIL the threads take turns (scaling about 1).

Usage: python benchmarks/bench_free_threading.py [--passes N] [--markdown]
"""

import argparse
import statistics
import sys
import threading
import time

import tamrix_pybind as t

SIZE = 1000
REPEAT = 400  # passes over the shared container per thread

def read_items(shared, own):
    for _ in range(REPEAT // 4):
        for i in range(SIZE):
            shared[i]


def iterate(shared, own):
    for _ in range(REPEAT):
        for _x in shared:
            pass


def length(shared, own):
    for _ in range(REPEAT * SIZE // 4):
        len(shared)


def append_own(shared, own):
    append = own.append
    for _ in range(REPEAT // 4):
        for _i in range(SIZE):
            append(1.5)
        own.clear()


WORK = {
    "v[i] on a shared one": read_items,
    "for x in v on a shared one": iterate,
    "len(v) on a shared one": length,
    "append to its own": append_own,
}
SIDES = {"list": list, "VectorDouble": t.VectorDouble}


def timed(work, make, threads):
    shared = make(float(i) for i in range(SIZE))
    owns = [make() for _ in range(threads)]
    start = threading.Barrier(threads + 1)
    workers = [threading.Thread(target=lambda own=own: (start.wait(), work(shared, own))) for own in owns]
    for worker in workers:
        worker.start()
    start.wait()
    begun = time.perf_counter()
    for worker in workers:
        worker.join()
    return time.perf_counter() - begun


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--passes", type=int, default=5)
    parser.add_argument("--markdown", action="store_true")
    options = parser.parse_args()
    gil = getattr(sys, "_is_gil_enabled", lambda: True)()
    rows = []
    for name, work in WORK.items():
        times = {(side, n): [] for side in SIDES for n in (1, 2)}
        for _ in range(options.passes):
            for side, make in SIDES.items():
                for n in (1, 2):
                    times[side, n].append(timed(work, make, n))
        row = [name]
        for side in SIDES:
            one, two = (statistics.median(times[side, n]) for n in (1, 2))
            row += [f"{one * 1e3:.1f}", f"{two * 1e3:.1f}", f"**{2 * one / two:.2f}**"]
        rows.append(row)
    print(f"Python {sys.version.split()[0]}, GIL {'enabled' if gil else 'disabled'}; "
          f"{options.passes} passes, median; ms for the work of each thread, with 1 and with 2 threads")
    print()
    header = ["work of each thread"] + [f"{side} {h}" for side in SIDES for h in ("1 thread ms", "2 threads ms",
                                                                                  "scaling")]
    if options.markdown:
        print("| " + " | ".join(header) + " |")
        print("|" + "---|" * len(header))
        for row in rows:
            print("| " + " | ".join(row) + " |")
    else:
        for row in [header] + rows:
            print("  ".join(f"{cell:>14}" for cell in row))


if __name__ == "__main__":
    main()
