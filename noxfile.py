"""The project's test sessions. `nox -l` lists them with what each runs; `nox -s
NAME` runs one; `nox -j 2` (what tests/run_all.sh runs) runs every default session,
two at a time.
"""

import contextlib
import functools
import os
import pathlib
import re
import shutil
import subprocess
import sys
import time

import nox

ROOT = pathlib.Path(__file__).resolve().parent
BUILD = ROOT / "build" / "nox"

nox.options.error_on_missing_interpreters = False  # a missing Python is reported and skipped
nox.options.download_python = "never"  # only PyPI and Debian are reachable
nox.options.default_venv_backend = "venv"
nox.options.reuse_venv = "no"

# The checks of a release, run in addition to the default sessions when this is
# set (tests/run_all.sh --release sets it): the wheel of every CPython.
RELEASE = bool(os.environ.get("TAMRIX_RELEASE"))


def minutes(seconds):
    """`seconds` as "N min S s" (or "S s" under a minute)."""
    seconds = round(seconds)
    return f"{seconds // 60} min {seconds % 60} s" if seconds >= 60 else f"{seconds} s"


def session(**options):
    """nox.session, and a line in the run's progress file (the file named by
    TAMRIX_PROGRESS, which tests/run_all.sh shows as it grows) when the session
    starts and when it ends: nox -j holds a session's own output until it ends."""
    def register(function):
        @functools.wraps(function)
        def reported(session, *args, **kwargs):
            progress = os.environ.get("TAMRIX_PROGRESS")

            def say(text):
                if progress:
                    with open(progress, "a") as file:
                        file.write(f"[{time.strftime('%H:%M:%S')}] {session.name} {text}\n")

            say("started")
            started = time.monotonic()
            outcome = "failed"
            try:
                function(session, *args, **kwargs)
                outcome = "passed"
            finally:
                say(f"{outcome} after {minutes(time.monotonic() - started)}")

        return nox.session(**options)(reported)

    return register


def supported_versions():
    """Every CPython minor version from requires-python up to 3.13."""
    text = (ROOT / "pyproject.toml").read_text()
    lowest = int(re.search(r'requires-python = ">=3\.(\d+)"', text).group(1))
    return [f"3.{minor}" for minor in range(lowest, 14)]


def expose_pyenv_pythons():
    """Puts the newest pyenv build of each version on PATH, so that nox finds
    python3.X there (pyenv's own shims answer only for the selected versions)."""
    try:
        root = subprocess.run(["pyenv", "root"], capture_output=True, text=True, check=True).stdout.strip()
    except (OSError, subprocess.CalledProcessError):
        root = os.environ.get("PYENV_ROOT", str(pathlib.Path.home() / ".pyenv"))
    versions = pathlib.Path(root) / "versions"
    bins = []
    for version in supported_versions():
        found = sorted(versions.glob(f"{version}.*/bin/python{version}"),
                       key=lambda p: [int(x) for x in re.findall(r"\d+", p.parent.parent.name)])
        if found:
            bins.append(str(found[-1].parent))
    os.environ["PATH"] = os.pathsep.join(bins + [os.environ.get("PATH", "")])


expose_pyenv_pythons()
THIS_PYTHON = f"{sys.version_info[0]}.{sys.version_info[1]}"


def debian_packages(session, *packages):
    """Installs Debian packages that are missing (the C++ sessions need GoogleTest)."""
    missing = [p for p in packages if subprocess.run(["dpkg", "-s", p], capture_output=True).returncode]
    if not missing:
        return
    sudo = [] if os.geteuid() == 0 else ["sudo"]
    session.run(*sudo, "apt-get", "update", "-qq", external=True)
    session.run(*sudo, "apt-get", "-o", "DPkg::Lock::Timeout=600", "install", "-y", "-qq",
                "--no-install-recommends", *missing,
                external=True, env={"DEBIAN_FRONTEND": "noninteractive"})


def cmake_build(session, name, *options, targets=(), python="python"):
    """Configures and builds a CMake tree under build/nox against `python` (the
    session's own, or the interpreter of another environment); returns its folder."""
    if shutil.which("cmake") is None:
        debian_packages(session, "cmake")
    folder = BUILD / name
    external = python != "python"
    pybind11_dir = session.run(python, "-m", "pybind11", "--cmakedir", silent=True, external=external).strip()
    python = session.run(python, "-c", "import sys; print(sys.executable)", silent=True, external=external).strip()
    session.run("cmake", "-S", str(ROOT), "-B", str(folder), f"-Dpybind11_DIR={pybind11_dir}",
                f"-DPython_EXECUTABLE={python}", *options, external=True, silent=True)
    build = ["cmake", "--build", str(folder), "-j", str(os.cpu_count() or 2)]
    session.run(*build, *(["--target", *targets] if targets else []), external=True, silent=True)
    return folder


def ctest(session, folder, *options):
    session.run("ctest", "--test-dir", str(folder), "--output-on-failure", "-j", str(os.cpu_count() or 2),
                *options, external=True)


SANITIZERS = "-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer"


@session(python=THIS_PYTHON, allow_parallel=True)
def cpp(session):
    """C++ tests (GoogleTest through CTest): core, docstring toolkit, injection, compile-fail, fuzz corpus replays; arguments after -- go to ctest (-R NAME runs one)."""
    debian_packages(session, "libgtest-dev")
    session.install("pybind11>=2.13.6,<4")
    ctest(session, cmake_build(session, "cpp", "-DTAMRIX_BUILD_TESTS=ON"), *session.posargs)


@session(python=THIS_PYTHON, allow_parallel=True)
def sanitize(session):
    """C++ tests and the Python tests marked memory_safety under AddressSanitizer and UBSan; arguments after -- go to pytest."""
    debian_packages(session, "libgtest-dev")
    session.install("pybind11>=2.13.6,<4", "pytest>=7", "numpy", "pyarrow", "nanoarrow")
    # The core and docstring tests and the corpus replays. (GCC reports false
    # maybe-uninitialized warnings inside <regex> when instrumenting.)
    tests = cmake_build(session, "sanitize", "-DTAMRIX_BUILD_TESTS=ON", "-DTAMRIX_BUILD_MODULE=OFF",
                        "-DCMAKE_BUILD_TYPE=RelWithDebInfo",
                        f"-DCMAKE_CXX_FLAGS={SANITIZERS} -Wno-maybe-uninitialized")
    ctest(session, tests)
    # The module itself instrumented, with the C++ tests of its gate (in an embedded
    # interpreter), and the Python tests of its classes and calls against it. The
    # interpreter is not instrumented: for it the runtimes are preloaded.
    module_tree = cmake_build(session, "sanitize-module", "-DCMAKE_BUILD_TYPE=RelWithDebInfo",
                              "-DTAMRIX_BUILD_TESTS=ON", "-DCMAKE_INTERPROCEDURAL_OPTIMIZATION=OFF",
                              f"-DCMAKE_CXX_FLAGS={SANITIZERS}", targets=["tamrix_pybind", "gate_tests"])
    session.run(str(module_tree / "tests" / "gate_tests"), external=True,
                env={"ASAN_OPTIONS": "detect_leaks=0"})
    memory_safety_tests(session, module_tree / "module")


def memory_safety_tests(session, module, python="python"):
    """The Python tests marked memory_safety against the instrumented module in
    the folder `module`, run by `python`. The interpreter is not instrumented:
    the sanitizers' runtimes are preloaded."""
    runtimes = [subprocess.run(["g++", f"-print-file-name={lib}"], capture_output=True, text=True,
                               check=True).stdout.strip() for lib in ("libasan.so", "libubsan.so")]
    # (The module is loaded from the build tree: there is no installed distribution
    # whose version the version test could compare.)
    session.run(python, "-m", "pytest", "-p", "no:cacheprovider", "-m", "memory_safety", "tests/python",
                "--deselect=tests/python/test_calls.py::test_version_comes_from_the_installed_distribution",
                f"--sanitized-module={module}", *session.posargs,
                env={"LD_PRELOAD": " ".join(runtimes), "ASAN_OPTIONS": "detect_leaks=0",
                     "PYTHONPATH": str(module)}, external=python != "python")


@session(name="thread-sanitizer", python=THIS_PYTHON, allow_parallel=True)
def thread_sanitizer(session):
    """The tests of threads sharing vectors against the module built with ThreadSanitizer: no race but the documented ones."""
    session.install("pybind11>=2.13.6,<4", "pytest>=7", "numpy")
    tree = cmake_build(session, "thread-sanitizer", "-DCMAKE_BUILD_TYPE=RelWithDebInfo",
                       "-DCMAKE_INTERPROCEDURAL_OPTIMIZATION=OFF",
                       "-DCMAKE_CXX_FLAGS=-fsanitize=thread -fno-omit-frame-pointer", targets=["tamrix_pybind"])
    module = tree / "module"
    runtime = subprocess.run(["g++", "-print-file-name=libtsan.so"], capture_output=True, text=True,
                             check=True).stdout.strip()
    # The interpreter is not instrumented: the runtime is preloaded into the
    # venv's own binary (a shell wrapper in between would load it first).
    # ThreadSanitizer ends the process with status 66 if it reported a race.
    python = session.run("python", "-c", "import sys; print(sys.executable)", silent=True).strip()
    suppressions = ROOT / "tests" / "thread_sanitizer.supp"
    session.run(python, "-m", "pytest", "-p", "no:cacheprovider", "tests/python/test_shared_vectors.py",
                "tests/python/test_threads.py", f"--sanitized-module={module}", external=True,
                env={"LD_PRELOAD": runtime, "PYTHONPATH": str(module),
                     "TSAN_OPTIONS": f"suppressions={suppressions} history_size=7 exitcode=66"})


def python_tests(session, python=("python",)):
    """The Python tests (the wheel and sdist tests aside), then what users read;
    with the session's Python, or the command that runs the interpreter of
    another environment (in the clone)."""
    external = tuple(python) != ("python",)
    session.run(*python, "-c", "import sys, pybind11, numpy; print('Python', sys.version.split()[0], "
                "'pybind11', pybind11.__version__, 'numpy', numpy.__version__, "
                "'GIL enabled:', getattr(sys, '_is_gil_enabled', lambda: True)())", external=external)
    session.run(*python, "-m", "pytest", "-p", "no:cacheprovider", "--ignore=tests/python/test_packaging.py",
                "tests/python", *session.posargs, external=external)
    session.run(*python, "tests/dump_face.py", "--compare", "tests/face.json", external=external)


@session(python=supported_versions(), allow_parallel=True)
def tests(session):
    """Python tests on one CPython, built as a user's pip install builds it; what users read must equal tests/face.json; on this machine's CPython also the sdist and the wheel built from it."""
    session.install(".[test]")  # an isolated build, as a user's pip install runs it
    python_tests(session)
    if session.python == THIS_PYTHON:
        session.run("python", "-m", "pytest", "-p", "no:cacheprovider", "tests/python/test_packaging.py")


@session(name="free-threaded", python=False, allow_parallel=True)
def free_threaded(session):
    """The Python tests on a free-threaded CPython 3.13 (built once by tests/free_threaded_python.sh, outside the clone), the GIL off: an import that turned it back on would fail the run; then the memory-safety tests against the module built with AddressSanitizer and UBSan (iterators read without the vector's lock there)."""
    python = session.run("bash", str(ROOT / "tests" / "free_threaded_python.sh"), external=True,
                         silent=True).strip().splitlines()[-1]
    folder = BUILD / "free-threaded"
    shutil.rmtree(folder, ignore_errors=True)
    session.run(python, "-m", "venv", str(folder / "venv"), external=True)
    venv = folder / "venv" / "bin" / "python"
    # numpy, pandas and pyarrow only as wheels built for free-threading (cp313t);
    # mypy, sphinx, dask, polars, duckdb and nanoarrow are left out (mypy has a
    # dependency without such a wheel, duckdb has none, nanoarrow's modules would
    # turn the GIL back on): their tests skip here and run on the GIL builds.
    session.run(str(venv), "-m", "pip", "install", "-q", "--only-binary", ":all:", "pytest>=7", "numpy", "pandas",
                "pyarrow", "pybind11>=2.13.6,<4", external=True)
    session.run(str(venv), "-m", "pip", "install", "-q", str(ROOT), external=True)
    python_tests(session, [str(venv)])
    tree = cmake_build(session, "free-threaded-sanitize", "-DCMAKE_BUILD_TYPE=RelWithDebInfo",
                       "-DCMAKE_INTERPROCEDURAL_OPTIMIZATION=OFF", f"-DCMAKE_CXX_FLAGS={SANITIZERS}",
                       targets=["tamrix_pybind"], python=str(venv))
    memory_safety_tests(session, tree / "module", python=str(venv))


# Runs a program in the sid root ($1) in a mount namespace of its own, with /proc,
# /sys, /dev, pip's package folders and the clone ($2, at /runs/$3/clone) mounted:
# the mounts end with the program, and no other session or host process sees
# them.
IN_SID_ROOT = r"""
root=$1 clone=$2 own=$3; shift 3
for folder in /proc /sys /dev /opt/wheels /opt/pypi /opt/pypi-more "$clone"; do
  [ -d "$folder" ] || continue
  target="$root$folder"
  [ "$folder" = "$clone" ] && target="$root/runs/$own/clone"
  mkdir -p "$target" && mount --rbind "$folder" "$target" || exit 1
done
exec chroot "$root" "$@"
"""


@contextlib.contextmanager
def sid_root(session):
    """A Debian sid root with CPython 3.14 (made once by tests/python314_root.sh,
    outside the clone), with pip's configuration as on this machine. Yields the
    command that runs a program in it (through sudo unless this is root) and a
    folder of this session's own there, /runs/<pid>, with the clone at its
    clone/; the folder goes at the end."""
    sudo = [] if os.geteuid() == 0 else ["sudo"]  # (namespaces, mounts and chroot need root)
    root = pathlib.Path(session.run(*sudo, "bash", str(ROOT / "tests" / "python314_root.sh"), external=True,
                                    silent=True).strip().splitlines()[-1])
    for config in (pathlib.Path("/etc/pip.conf"), pathlib.Path("/etc/xdg/pip"),
                   pathlib.Path.home() / ".config" / "pip"):
        if config.is_dir():
            # (a root just made by debootstrap has no etc/xdg: the folder is made first)
            target = root / config.relative_to("/")
            session.run(*sudo, "mkdir", "-p", str(target), external=True)
            session.run(*sudo, "cp", "-rT", str(config), str(target), external=True)
        elif config.exists():
            session.run(*sudo, "install", "-D", "-m", "644", str(config), str(root / config.relative_to("/")),
                        external=True)
    own = str(os.getpid())
    run = [*sudo, "unshare", "--mount", "--propagation", "private", "sh", "-c", IN_SID_ROOT, "sh", str(root),
           str(ROOT), own]
    try:
        yield run, f"/runs/{own}"
    finally:
        # (mounted only inside the namespaces, which are gone: nothing of the clone is in it)
        subprocess.run([*sudo, "rm", "-rf", "--one-file-system", str(root / "runs" / own)], check=False)


@session(name="tests-3.14", python=False, allow_parallel=True)
def tests_3_14(session):
    """The Python tests on CPython 3.14, in a Debian sid root entered with chroot (see sid_root)."""
    with sid_root(session) as (chroot, own):
        session.run(*chroot, "/usr/bin/python3.14", "-m", "venv", f"{own}/venv", external=True)
        session.run(*chroot, f"{own}/venv/bin/python", "-m", "pip", "install", "-q", f"{own}/clone[test]",
                    external=True)
        # (in the clone, as every session runs them)
        python_tests(session, [*chroot, "/usr/bin/env", f"--chdir={own}/clone", f"{own}/venv/bin/python"])


@session(name="wheels-3.14", python=False, allow_parallel=True, default=RELEASE)
def wheels_3_14(session):
    """The manylinux2014 wheel for CPython 3.14 (a release check), made as the other wheels are (zig's toolchain, auditwheel), in the sid root; installed into a fresh environment there, the tour runs."""
    shutil.rmtree(BUILD / "wheels-3.14", ignore_errors=True)
    with sid_root(session) as (chroot, own):
        folder = f"{own}/clone/build/nox/wheels-3.14"
        tools = f"{own}/tools"
        session.run(*chroot, "/usr/bin/python3.14", "-m", "venv", tools, external=True)
        session.run(*chroot, f"{tools}/bin/python", "-m", "pip", "install", "-q", "build", "auditwheel", "patchelf",
                    "ziglang", external=True)
        # Debian's Python.h reads its pyconfig.h from the multiarch folder, which
        # zig (its own C library's headers) does not search: that folder alone
        # is added, last.
        shim = f"{tools}/include"
        session.run(*chroot, "sh", "-c", f"mkdir -p {shim}/x86_64-linux-gnu && "
                    f"ln -s /usr/include/x86_64-linux-gnu/python3.14 {shim}/x86_64-linux-gnu/", external=True)
        zig = f"{tools}/bin/python -m ziglang"
        for driver, name in COMPILERS.values():
            session.run(*chroot, "sh", "-c", 'printf "%s" "$1" > "$2" && chmod 755 "$2"', "sh",
                        zig_script(zig, driver, shim), f"{tools}/bin/{name}", external=True)
        compilers = [f"{variable}={tools}/bin/{name}" for variable, (_, name) in COMPILERS.items()]
        session.run(*chroot, "/usr/bin/env", *compilers, f"{tools}/bin/python", "-m", "build", "--wheel",
                    "--outdir", f"{folder}/built", f"{own}/clone", external=True)
        shown = session.run(*chroot, "sh", "-c", f"{tools}/bin/auditwheel show {folder}/built/*.whl", external=True,
                            silent=True)
        tag = wheel_tag(session, shown)
        session.run(*chroot, "sh", "-c", f"PATH={tools}/bin:$PATH auditwheel repair --plat {tag} "  # (its patchelf)
                    f"--wheel-dir {folder}/repaired {folder}/built/*.whl", external=True)
        session.run(*chroot, "/usr/bin/python3.14", "-m", "venv", f"{own}/installed", external=True)
        session.run(*chroot, "sh", "-c", f"{own}/installed/bin/python -m pip install -q {folder}/repaired/*.whl && "
                    f"{own}/installed/bin/python {own}/clone/examples/tour.py", external=True)


@session(name="pybind11-2.13", python=THIS_PYTHON, allow_parallel=True)
def pybind11_oldest(session):
    """The Python tests against a module built with pybind11 2.13.6, the oldest the build admits."""
    session.install("scikit-build-core", "cmake", "ninja", "pybind11==2.13.6")
    session.install("--no-build-isolation", ".[test]")
    python_tests(session)


@session(python=THIS_PYTHON, allow_parallel=True)
def docs(session):
    """The user guide and API reference (Sphinx, warnings as errors, the performance page's plots drawn from benchmarks/results.md) into build/nox/docs; every page then opened in headless Chromium (docs/check_in_browser.py)."""
    debian_packages(session, "chromium")
    session.install(".", "sphinx", "matplotlib")
    out = BUILD / "docs"
    shutil.rmtree(out, ignore_errors=True)
    session.run("python", "-m", "sphinx", "-W", "--keep-going", "-n", "-q", "-b", "html", "docs", str(out),
                env={"TAMRIX_DOCS_PLOTS": "required"})
    session.run("python", "docs/check_in_browser.py", str(out))
    session.log(f"pages in {out}")


# The glibc that the wheels are built against: manylinux2014 (glibc 2.17: RHEL 7
# and 8, Ubuntu 18.04 and 20.04, and every later Linux), with zig's C++
# toolchain from PyPI, which links its C++ library into the module.
WHEEL_GLIBC = "2.17"
WHEEL_TAG = "manylinux_2_17_x86_64"


# The compilers' variables, with zig's driver and the name of its script.
COMPILERS = {"CC": ("cc", "zig-cc"), "CXX": ("c++", "zig-c++")}


def zig_script(zig, driver, include):
    """A compiler script: zig's `driver` (the command `zig` runs zig) for x86-64
    Linux with glibc WHEEL_GLIBC, searching the folder `include` last."""
    return f'#!/bin/sh\nexec {zig} {driver} -target x86_64-linux-gnu.{WHEEL_GLIBC} -idirafter "{include}" "$@"\n'


def zig_toolchain(session):
    """C and C++ compilers for the wheels: ziglang installed once into build/nox
    (the wheel sessions share it, one installing at a time), and two scripts that
    call it for x86-64 Linux with glibc WHEEL_GLIBC."""
    import fcntl

    folder = BUILD / "zig-toolchain"
    folder.mkdir(parents=True, exist_ok=True)
    with open(folder / ".lock", "w") as lock:
        fcntl.flock(lock, fcntl.LOCK_EX)
        zig = folder / "packages" / "ziglang" / "zig"
        if not zig.exists():
            session.run("python", "-m", "pip", "install", "-q", "--upgrade", "--target", str(folder / "packages"),
                        "ziglang")
        # Python.h up to 3.9 includes <crypt.h>, which zig's glibc headers leave
        # out (libcrypt is a library of its own); the module uses nothing of it.
        shims = folder / "shims"
        shims.mkdir(exist_ok=True)
        (shims / "crypt.h").write_text("/* Empty: nothing of libcrypt is used. */\n")
        for driver, name in COMPILERS.values():
            script = folder / name
            script.write_text(zig_script(f'"{zig}"', driver, shims))
            script.chmod(0o755)
    return {variable: str(folder / name) for variable, (_, name) in COMPILERS.items()}


def wheel_tag(session, shown):
    """The platform tag in `auditwheel show`'s report `shown`; the session fails
    unless it is WHEEL_TAG."""
    tag = re.search(r'platform tag: "([^"]+)"', " ".join(shown.split())).group(1)
    if tag != WHEEL_TAG:
        session.error(f"auditwheel show allows {tag}, not {WHEEL_TAG}")
    return tag


def build_wheel(session):
    """Builds the manylinux2014 wheel for the session's CPython with zig's
    toolchain, checks and repairs it with auditwheel, installs it into a fresh
    environment and runs the tour there."""
    session.install("build", "auditwheel", "patchelf")
    compilers = zig_toolchain(session)
    folder = BUILD / f"wheels-{session.python}"
    shutil.rmtree(folder, ignore_errors=True)
    session.run("python", "-m", "build", "--wheel", "--outdir", str(folder / "built"), str(ROOT), env=compilers)
    [built] = (folder / "built").glob("*.whl")
    tag = wheel_tag(session, session.run("auditwheel", "show", str(built), silent=True))
    session.run("auditwheel", "repair", "--plat", tag, "--wheel-dir", str(folder / "repaired"), str(built))
    [repaired] = (folder / "repaired").glob("*.whl")
    session.log(f"repaired: {repaired.name}")
    # A fresh environment of the same Python, with nothing but the wheel.
    python = session.run("python", "-c", "import sys; print(sys.executable)", silent=True).strip()
    session.run(python, "-m", "venv", str(folder / "venv"), external=True)
    installed = folder / "venv" / "bin" / "python"
    session.run(str(installed), "-m", "pip", "install", "-q", str(repaired), external=True)
    session.run(str(installed), str(ROOT / "examples" / "tour.py"), external=True)


@session(python=THIS_PYTHON, allow_parallel=True, default=not RELEASE)  # (a release builds it as wheels-3.X)
def wheel(session):
    """The manylinux2014 wheel for this machine's CPython, built with zig's toolchain and checked with auditwheel show, installed into a fresh environment; the tour runs."""
    build_wheel(session)


@session(python=supported_versions(), allow_parallel=True, default=RELEASE)
def wheels(session):
    """The manylinux2014 wheel of each CPython, as the session wheel makes it (a release check: tests/run_all.sh --release)."""
    build_wheel(session)


@session(python=THIS_PYTHON, default=False)
def bench(session):
    """benchmarks/run.sh: the multiply functions, members, conversions and pickling timed (not by default)."""
    session.run("bash", "benchmarks/run.sh", *session.posargs, external=True)


@session(python=THIS_PYTHON, allow_parallel=True)
def fuzz(session):
    """libFuzzer under ASan and UBSan on each target (the docstring toolkit's three, the vectors' importers of Arrow data, pickled states and buffers) for 30 s, or the seconds given after --."""
    session.install("pybind11>=2.13.6,<4")  # (the importers' targets are built with the vector classes)
    session.run("bash", "tests/fuzz/run.sh", *(session.posargs or ["30"]), external=True)
