"""The distributions users install: the sdist, and the wheel built from it, installed into a
fresh virtual environment. (Every test session installs a wheel built from the source tree.)"""

import pathlib
import subprocess
import sys
import tarfile
import venv
import zipfile

import pytest

import tamrix_pybind as t

ROOT = pathlib.Path(__file__).resolve().parents[2]

CHECK = (
    "import tamrix_pybind as t\n"
    "assert t.hello('wheel') == 'Hello wheel'\n"
    "assert list(t.multiply_by_scalar_int(t.VectorInt([2**31 - 1]), 2)) == [-2]\n"
    "assert t.VectorDouble.__module__ == 'tamrix_pybind'\n"
    "assert t.hello.__doc__.startswith('hello(name)\\n\\nSays hello to name\\n\\nArgs:')\n"
    "print('ok')\n"
)


def run(*args, **kwargs):
    result = subprocess.run(args, capture_output=True, text=True, **kwargs)
    assert result.returncode == 0, result.stdout[-3000:] + result.stderr[-3000:]
    return result


def install_and_check(wheel, env_dir):
    venv.create(env_dir, with_pip=True)
    python = str(env_dir / "bin" / "python")
    run(python, "-m", "pip", "install", "--no-index", "--no-deps", str(wheel))
    assert run(python, "-c", CHECK, cwd=env_dir).stdout == "ok\n"


@pytest.fixture(scope="module")
def sdist(tmp_path_factory):
    out = tmp_path_factory.mktemp("sdist")
    run(sys.executable, "-m", "build", "--sdist", "--outdir", str(out), str(ROOT))
    (archive,) = out.glob("tamrix_pybind-*.tar.gz")
    return archive


def test_sdist_builds_a_wheel_that_installs(sdist, tmp_path):
    members = tarfile.open(sdist).getnames()
    for required in ("pyproject.toml", "CMakeLists.txt", "LICENSE", "README.md",
                     "module/tamrix_pybind.pyi", "core/tamrix.cpp", "docstring/inject.cpp"):
        assert any(m.endswith("/" + required) for m in members), required
    run(sys.executable, "-m", "pip", "wheel", "--no-deps", "-w", str(tmp_path), str(sdist))
    (wheel,) = tmp_path.glob("tamrix_pybind-*.whl")
    names = zipfile.ZipFile(wheel).namelist()
    assert "tamrix_pybind.pyi" in names
    assert "tamrix_pybind-stubs/__init__.pyi" in names
    assert any(n.startswith("tamrix_pybind.") and n.endswith(".so") for n in names)
    install_and_check(wheel, tmp_path / "venv")


def test_metadata_users_look_for(sdist):
    with tarfile.open(sdist) as archive:
        (pkg_info,) = [m for m in archive.getmembers() if m.name.endswith("/PKG-INFO")]
        text = archive.extractfile(pkg_info).read().decode()
    for field in ("Name: tamrix_pybind", f"Version: {t.__version__}", "Requires-Python: >=3.8",
                  "Classifier: Typing :: Typed", "Summary: "):
        assert field in text, field
    # The license field holds the license itself (its text, or an SPDX expression).
    fields = {line.split(":", 1)[0]: line.split(":", 1)[1].strip()
              for line in reversed(text.splitlines()) if line.startswith("License")}
    if "License-Expression" in fields:
        assert fields["License-Expression"] == "MIT"
    else:
        assert fields.get("License") == (ROOT / "LICENSE").read_text().splitlines()[0] == "MIT License"
