"""Multiplies a large float64 dask array by a scalar, chunk by chunk, through
tamrix_pybind on a cluster of worker processes, checks every element against
numpy's `chunk * scalar`, and prints the throughput. Then sends a VectorDouble to a
worker, multiplies it there and brings the result back.

    pip install ".[dask]"
    python examples/dask_multiply.py                     # 10^8 elements, local cluster
    python examples/dask_multiply.py --size 1_000_000    # smaller
    python examples/dask_multiply.py --scheduler tcp://host:8786   # a running cluster

Vectors pickle with protocol 5's out-of-band buffers, so the cluster moves them
as their own memory, without copying them into the pickle stream.
"""

import argparse
import time

import dask.array as da
import numpy as np
from dask.distributed import Client, LocalCluster, progress

import tamrix_pybind as t


def multiply_chunk(chunk, scalar):
    """One chunk through the module: numpy array -> VectorDouble (one copy) ->
    multiply_by_scalar_double -> a numpy view of the result vector."""
    vector = t.VectorDouble(np.ascontiguousarray(chunk, dtype=np.float64))
    return np.asarray(t.multiply_by_scalar_double(vector, scalar))


def multiply_on_cluster(client, size, chunk, scalar, show_progress=True, timeout=None):
    """Multiplies arange(size) in chunks of `chunk` elements on the cluster and
    compares each chunk with numpy's product on the same chunk. Returns (all equal,
    seconds)."""
    x = da.arange(size, chunks=chunk, dtype=np.float64) / 7.0
    product = da.map_blocks(multiply_chunk, x, scalar, dtype=np.float64)
    equal = (product == x * scalar).all()
    start = time.perf_counter()
    future = client.compute(equal)
    if show_progress:
        progress(future)
        print()
    result = bool(future.result(timeout=timeout))
    return result, time.perf_counter() - start


def scale_vector(vector, scalar):
    return t.multiply_by_scalar_double(vector, scalar)


def vector_round_trip(client, length=1_000_000, scalar=3.0, timeout=None):
    """Scatters a VectorDouble to a worker, multiplies it there, gathers the
    result. Returns (the vector, the result)."""
    vector = t.VectorDouble(np.linspace(0.0, 1.0, length))
    [remote] = client.scatter([vector])
    result = client.submit(scale_vector, remote, scalar).result(timeout=timeout)
    return vector, result


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--size", type=lambda s: int(s.replace("_", "")), default=10**8,
                        help="elements in the array (default 10^8)")
    parser.add_argument("--chunk", type=lambda s: int(s.replace("_", "")), default=10**7,
                        help="elements per chunk (default 10^7)")
    parser.add_argument("--workers", type=int, default=2, help="worker processes of the local cluster")
    parser.add_argument("--scheduler", help="address of a running scheduler, e.g. tcp://host:8786")
    parser.add_argument("--scalar", type=float, default=1.5)
    args = parser.parse_args(argv)

    if args.scheduler:
        client = Client(args.scheduler)
    else:
        cluster = LocalCluster(n_workers=args.workers, threads_per_worker=1, processes=True,
                               dashboard_address=None)
        client = Client(cluster)
    with client:
        print(f"cluster: {len(client.scheduler_info()['workers'])} workers")
        equal, seconds = multiply_on_cluster(client, args.size, args.chunk, args.scalar)
        print(f"{args.size:,} elements in chunks of {args.chunk:,}: "
              f"{'equal to numpy' if equal else 'DIFFERENT from numpy'}, {seconds:.2f} s, "
              f"{args.size / seconds / 1e6:.1f} million elements/s (with the numpy check)")
        vector, result = vector_round_trip(client)
        same = list(np.asarray(result)) == list(np.asarray(vector) * 3.0)
        print(f"a VectorDouble of {len(vector):,} went to a worker and came back multiplied: "
              f"{'equal' if same else 'DIFFERENT'}")
        if not args.scheduler:
            cluster.close()
    return 0 if equal and same else 1


if __name__ == "__main__":
    raise SystemExit(main())
