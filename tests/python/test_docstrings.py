"""The sectioned docstrings installed at import."""

import subprocess
import sys

import pytest

import tamrix_pybind as t

from documented import DOCSTRINGS


@pytest.mark.parametrize("name, expected", DOCSTRINGS.items(), ids=DOCSTRINGS.keys())
def test_docstring_after_import(name, expected):
    assert getattr(t, name).__doc__ == expected


def test_import_writes_nothing_to_standard_error():
    result = subprocess.run(
        [sys.executable, "-c", "import tamrix_pybind"], capture_output=True, check=True
    )
    assert result.stderr == b""
    assert result.stdout == b""
