"""Multiplies a large float64 dask array by a scalar on a cluster of worker processes,
the way that pays off with tamrix_pybind: the chunks are turned into VectorDouble
once and kept on the workers (persisted), then multiplied there round after round.
It reports each step on its own, beside numpy's own `chunk * scalar` on the same
cluster and chunks:

  - into vectors: the one copy of each numpy chunk into a vector;
  - multiply: multiply_by_scalar_double on every vector, per round;
  - numpy: chunk * scalar on every numpy chunk, per round;
  - check: every element of the last round compared with numpy's.

Then it sends a VectorDouble to a worker, multiplies it there and brings it back.

    pip install ".[dask]"
    python examples/dask_multiply.py                     # 10^8 elements, local cluster
    python examples/dask_multiply.py --size 1_000_000    # smaller
    python examples/dask_multiply.py --scheduler tcp://127.0.0.1:8786   # a running cluster
    python examples/dask_multiply.py --scheduler tcp://127.0.0.1:8786 --pip-install WHEEL
                                      # workers that lack the module install its wheel first

Vectors pickle with protocol 5's out-of-band buffers, so the cluster moves them
as their own memory, without copying them into the pickle stream. The multiply
releases the interpreter's lock while it works, as numpy's products do, so every
thread of a worker multiplies a chunk at once: the local cluster gives each worker
its share of the machine's cores as threads (--threads to choose).
"""

import argparse
import os
import statistics
import time

import dask.array as da
import numpy as np
from dask.distributed import Client, LocalCluster, PipInstall, wait

import tamrix_pybind as t


def to_vector(chunk):
    """A numpy chunk as a VectorDouble: one copy."""
    return t.VectorDouble(np.ascontiguousarray(chunk, dtype=np.float64))


def scale_vector(vector, scalar):
    return t.multiply_by_scalar_double(vector, scalar)


def scale_array(chunk, scalar):
    return chunk * scalar


def equals(vector, expected):
    return bool(np.array_equal(np.asarray(vector), expected))


def seconds_for(function):
    """Runs `function` (which returns futures), waits for them; (futures, seconds)."""
    start = time.perf_counter()
    futures = function()
    wait(futures)
    return futures, time.perf_counter() - start


def rounds_on_cluster(client, size, chunk, scalar, rounds=3):
    """Places arange(size) / 7 on the workers in chunks of `chunk` elements, turns
    them into vectors, multiplies them `rounds` times and numpy's chunks as many
    times, and checks the last round. Returns a dict of seconds per step, and
    "equal"."""
    x = da.arange(size, chunks=chunk, dtype=np.float64) / 7.0
    chunks = client.compute(x.to_delayed().ravel().tolist())  # kept on the workers
    wait(chunks)
    vectors, convert = seconds_for(lambda: client.map(to_vector, chunks))
    times = {"into vectors": convert, "multiply": [], "numpy": []}
    for _ in range(rounds):
        products, seconds = seconds_for(lambda: client.map(scale_vector, vectors, scalar=scalar, pure=False))
        times["multiply"].append(seconds)
        expected, seconds = seconds_for(lambda: client.map(scale_array, chunks, scalar=scalar, pure=False))
        times["numpy"].append(seconds)
    checks, times["check"] = seconds_for(lambda: client.map(equals, products, expected))
    times["equal"] = all(client.gather(checks))
    return times


def vector_round_trip(client, length=1_000_000, scalar=3.0, timeout=None):
    """Scatters a VectorDouble to a worker, multiplies it there, gathers the
    result. Returns (the vector, the result)."""
    vector = t.VectorDouble(np.linspace(0.0, 1.0, length))
    [remote] = client.scatter([vector])
    result = client.submit(scale_vector, remote, scalar).result(timeout=timeout)
    return vector, result


def report(times, size):
    def rate(seconds):
        return f"{seconds:.3f} s, {size / seconds / 1e6:,.0f} million elements/s"

    def spread(seconds):
        """The rounds' median rate, with their fastest and slowest time."""
        return (f"{rate(statistics.median(seconds))} (median of {len(seconds)} rounds; "
                f"min {min(seconds):.3f} s, max {max(seconds):.3f} s)")

    print(f"  into vectors (once):            {rate(times['into vectors'])}")
    print(f"  multiply_by_scalar_double:      {spread(times['multiply'])}")
    print(f"  numpy chunk * scalar:           {spread(times['numpy'])}")
    print(f"  check against numpy:            {'equal' if times['equal'] else 'DIFFERENT'}, "
          f"{times['check']:.3f} s")


def plural(count, noun):
    return f"{count} {noun}{'' if count == 1 else 's'}"


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--size", type=lambda s: int(s.replace("_", "")), default=10**8,
                        help="elements in the array (default 10^8)")
    parser.add_argument("--chunk", type=lambda s: int(s.replace("_", "")),
                        help="elements per chunk (default 10^7, or fewer so that each worker gets four chunks)")
    parser.add_argument("--workers", type=int, default=2, help="worker processes of the local cluster")
    parser.add_argument("--scheduler", help="address of a running scheduler, e.g. tcp://127.0.0.1:8786")
    parser.add_argument("--pip-install", metavar="WHEEL", help="have every worker pip-install this wheel first "
                        "(a path that all workers can read, or a URL)")
    parser.add_argument("--scalar", type=float, default=1.5)
    parser.add_argument("--rounds", type=int, default=5, help="multiplies of the same vectors (default 5)")
    parser.add_argument("--threads", type=int, help="threads per worker of the local cluster "
                        "(default: the cores divided among the workers)")
    args = parser.parse_args(argv)

    if args.scheduler:
        client = Client(args.scheduler)
        if args.pip_install:
            # Each worker, and each that joins later, installs the wheel before it runs a task.
            client.register_plugin(PipInstall([args.pip_install]))
    else:
        threads = args.threads or max(1, (os.cpu_count() or 1) // args.workers)
        # Everything listens on the loopback interface only; the dashboard on a
        # port the system picks, free even when other clusters run.
        cluster = LocalCluster(n_workers=args.workers, threads_per_worker=threads, processes=True,
                               host="127.0.0.1", dashboard_address="127.0.0.1:0")
        client = Client(cluster)
    with client:
        workers = client.scheduler_info()["workers"].values()
        if args.chunk is None:
            # Every worker gets chunks of its own: a single chunk would time one
            # task's overhead instead of the cluster.
            args.chunk = max(1, min(10**7, -(-args.size // (4 * len(workers)))))
        all_threads = sum(w["nthreads"] for w in workers)
        print(f"cluster: {plural(len(workers), 'worker')}, {plural(all_threads, 'thread')} in all; "
              f"{args.size:,} float64 elements "
              f"in chunks of {args.chunk:,}, kept on the workers")
        times = rounds_on_cluster(client, args.size, args.chunk, args.scalar, args.rounds)
        report(times, args.size)
        vector, result = vector_round_trip(client)
        same = list(np.asarray(result)) == list(np.asarray(vector) * 3.0)
        print(f"a VectorDouble of {len(vector):,} went to a worker and came back multiplied: "
              f"{'equal' if same else 'DIFFERENT'}")
        if not args.scheduler:
            cluster.close()
    return 0 if times["equal"] and same else 1


if __name__ == "__main__":
    raise SystemExit(main())
