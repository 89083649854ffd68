"""The documentation pages: built from the installed module with Sphinx (warnings are
errors), the API page shows what the sectioned docstrings say."""

import html
import pathlib
import re
import subprocess
import sys

import pytest

pytest.importorskip("sphinx.ext.napoleon")

ROOT = pathlib.Path(__file__).resolve().parents[2]


@pytest.fixture(scope="module")
def api_page(tmp_path_factory):
    out = tmp_path_factory.mktemp("html")
    result = subprocess.run(
        [sys.executable, "-m", "sphinx", "-W", "--keep-going", "-n", "-q", "-b", "html",
         str(ROOT / "docs"), str(out)],
        capture_output=True, text=True,
    )
    assert result.returncode == 0, result.stdout + result.stderr
    return (out / "api.html").read_text(encoding="utf-8")


def entry(page, function):
    """The text of one function's entry on the page, tags removed, blanks collapsed."""
    start = page.index(f'id="tamrix_pybind.{function}"')
    block = page[start:page.index("</dd></dl>", start)]
    text = html.unescape(re.sub(r"<[^>]+>", " ", block))
    text = re.sub(r"\s+", " ", text)
    return block, text.replace(" ,", ",").replace(" :", ":").replace("( ", "(").replace(" )", ")")


@pytest.mark.parametrize(
    "function, signature, parameters, returns",
    [
        ("hello", "hello (name)", ["name (str) – The name to say hello with"], "str"),
        ("multiply_by_scalar_double", "multiply_by_scalar_double (vec, scalar)",
         ["vec (tamrix_pybind.VectorDouble) – A list of double numbers",
          "scalar (float) – A scalar number to multiply the list by."],
         "tamrix_pybind.VectorDouble"),
        ("multiply_by_scalar_int", "multiply_by_scalar_int (vec, scalar)",
         ["vec (tamrix_pybind.VectorInt) – A list of int numbers",
          "scalar (int) – A scalar number to multiply the list by."],
         "tamrix_pybind.VectorInt"),
        ("multiply_by_scalar_size_t", "multiply_by_scalar_size_t (vec, scalar)",
         ["vec (tamrix_pybind.VectorULongInt) – A list of size_t numbers",
          "scalar (int) – A scalar number to multiply the list by."],
         "tamrix_pybind.VectorULongInt"),
    ],
)
def test_each_argument_shows_its_name_type_and_description(api_page, function, signature,
                                                           parameters, returns):
    block, text = entry(api_page, function)
    assert signature in text
    for parameter in parameters:
        assert parameter in text
    assert f"Returns: {returns}" in text
    if function != "hello":  # the vector's type links to its class
        assert f'href="#{returns}"' in block


def test_version_function_shows_its_generated_signature_and_text(api_page):
    _, text = entry(api_page, "get_tamrix_version")
    assert "get_tamrix_version () → str" in text
    assert "Get Tamrix Version" in text


@pytest.mark.parametrize("cls", ["VectorDouble", "VectorInt", "VectorULongInt"])
def test_classes_show_their_constructors_and_members(api_page, cls):
    _, text = entry(api_page, cls)
    assert f"__init__(self: tamrix_pybind.{cls}, arg0: Buffer) -> None" in text
    for member in ("append", "extend", "insert", "pop", "remove"):
        assert f'id="tamrix_pybind.{cls}.{member}"' in api_page
