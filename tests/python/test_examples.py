"""Every example runs as the README tells users to run it (the Dask one at a small
size), and says what it did."""

import pathlib
import subprocess
import sys

import pytest

EXAMPLES = pathlib.Path(__file__).resolve().parents[2] / "examples"

RUNS = {
    "tour.py": ([], "Hello"),
    "parallel.py": ([], "100000 elements"),
    "typed_usage.py": ([], "Hello typed world"),
    "dask_multiply.py": (["--size", "400_000", "--chunk", "100_000"], "check against numpy:            equal"),
}


@pytest.mark.parametrize("name", RUNS)
def test_the_example_runs(name, tmp_path):
    arguments, expected = RUNS[name]
    if name == "dask_multiply.py":
        pytest.importorskip("distributed")
    result = subprocess.run([sys.executable, str(EXAMPLES / name), *arguments], capture_output=True, text=True,
                            cwd=tmp_path, timeout=300)
    assert result.returncode == 0, result.stdout[-2000:] + result.stderr[-2000:]
    assert expected in result.stdout
