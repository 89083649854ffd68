"""The Dask example on a local cluster of two worker processes: vectors made once
and kept on the workers multiply to numpy's products, and a scattered vector comes
back from a worker multiplied."""

import importlib
import pathlib
import sys

import pytest

distributed = pytest.importorskip("distributed")
np = pytest.importorskip("numpy")

EXAMPLES = pathlib.Path(__file__).resolve().parents[2] / "examples"


@pytest.fixture(scope="module")
def example():
    # Imported by name from a folder on sys.path, which the worker processes
    # inherit, so that they find the example's functions as well.
    sys.path.insert(0, str(EXAMPLES))
    try:
        yield importlib.import_module("dask_multiply")
    finally:
        sys.path.remove(str(EXAMPLES))
        sys.modules.pop("dask_multiply", None)


@pytest.fixture(scope="module")
def client(example):
    with distributed.LocalCluster(n_workers=2, threads_per_worker=1, processes=True,
                                  host="127.0.0.1", dashboard_address="127.0.0.1:0") as cluster:
        with distributed.Client(cluster) as client:
            yield client


def test_vectors_kept_on_worker_processes_multiply_to_numpys_products(example, client):
    times = example.rounds_on_cluster(client, 1_000_003, 100_000, 2.5, rounds=2)
    assert times["equal"]
    assert len(times["multiply"]) == len(times["numpy"]) == 2
    assert all(s > 0 for s in times["multiply"] + times["numpy"] + [times["into vectors"], times["check"]])
    assert len(client.scheduler_info()["workers"]) == 2


def test_a_scattered_vector_comes_back_multiplied(example, client):
    vector, result = example.vector_round_trip(client, length=100_000, scalar=3.0, timeout=60)
    assert type(result) is type(vector)
    assert np.array_equal(np.asarray(result), np.asarray(vector) * 3.0)
