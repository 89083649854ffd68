"""The documentation pages: built from the installed module with Sphinx (warnings are
errors), the API page shows what the sectioned docstrings say."""

import html
import pathlib
import re
import subprocess
import sys

import pytest

from documented import SECTIONED, arguments, return_type, signature
from vector_kinds import CLASSES

pytest.importorskip("sphinx.ext.napoleon")

ROOT = pathlib.Path(__file__).resolve().parents[2]


@pytest.fixture(scope="module")
def built(tmp_path_factory):
    out = tmp_path_factory.mktemp("html")
    result = subprocess.run(
        [sys.executable, "-m", "sphinx", "-W", "--keep-going", "-n", "-q", "-b", "html",
         str(ROOT / "docs"), str(out)],
        capture_output=True, text=True,
    )
    assert result.returncode == 0, result.stdout + result.stderr
    return out


@pytest.fixture(scope="module")
def api_page(built):
    return (built / "api.html").read_text(encoding="utf-8")


def page_text(path):
    """The page's text without tags and without any white space."""
    text = html.unescape(re.sub(r"<[^>]+>", "", path.read_text(encoding="utf-8")))
    return re.sub(r"\s+", "", text)


GUIDE = sorted((ROOT / "docs" / "guide").glob("*.md"))


@pytest.mark.parametrize("page", GUIDE, ids=[page.stem for page in GUIDE])
def test_each_guide_page_carries_its_code_and_tables(built, page):
    markdown = page.read_text(encoding="utf-8")
    title = markdown.splitlines()[0].lstrip("# ")
    code = [line for block in re.findall(r"```\w*\n(.*?)```", markdown, re.S) for line in block.splitlines()]
    cells = [re.sub(r"\*\*([^*\s][^*]*)\*\*", r"\1", cell)  # (bold marks)
             for line in markdown.splitlines() if line.startswith("|") and not line.startswith("|---")
             for cell in line.strip("|").split(" | ")]
    shown = page_text(built / "guide" / f"{page.stem}.html")
    for text in [title] + code + cells:
        text = re.sub(r"\[([^\]]+)\]\([^)]+\)", r"\1", text.replace("`", ""))  # (links)
        assert re.sub(r"\s+", "", text) in shown, text


def test_every_link_between_the_pages_reaches_its_target(built):
    pages = sorted(built.rglob("*.html"))
    assert len(pages) > 10
    for page in pages:
        text = page.read_text(encoding="utf-8")
        for target in re.findall(r'(?:href|src)="([^"#:?]*)(?:\?[^"#]*)?(?:#([^"]*))?"', text):
            path, anchor = target
            if not path and not anchor:
                continue
            resolved = (page.parent / html.unescape(path)).resolve() if path else page
            assert resolved.exists(), f"{page.relative_to(built)} links to {path}"
            if anchor and resolved.suffix == ".html":
                assert f'id="{anchor}"' in resolved.read_text(encoding="utf-8"), f"{page.name} -> {path}#{anchor}"


def test_the_benchmarks_page_carries_every_table_of_the_results_file(built):
    results = (ROOT / "benchmarks" / "results.md").read_text(encoding="utf-8")
    cells = [cell for line in results.splitlines() if line.startswith("|") and not line.startswith("|---")
             for cell in line.strip("|").split(" | ")]
    assert len(cells) > 100
    page = page_text(built / "benchmarks.html")
    for cell in cells:
        assert re.sub(r"\s+", "", cell.replace("`", "").replace("**", "")) in page, cell
    assert (built / "_images" / "multiply.png").exists()


def entry(page, function):
    """The text of one function's entry on the page, tags removed, blanks collapsed."""
    start = page.index(f'id="tamrix_pybind.{function}"')
    block = page[start:page.index("</dd></dl>", start)]
    text = html.unescape(re.sub(r"<[^>]+>", " ", block))
    text = re.sub(r"\s+", " ", text)
    return block, (text.replace(" ,", ",").replace(" :", ":").replace("( ", "(").replace(" )", ")")
                   .replace("[ ", "[").replace(" ]", "]"))


@pytest.mark.parametrize("function", SECTIONED)
def test_each_argument_shows_its_name_type_and_description(api_page, function):
    block, text = entry(api_page, function)
    assert signature(function).replace("(", " (", 1) in text
    for name, type_text, description in arguments(function):
        assert f"{name} ({type_text}) – {description}" in text
    returns = return_type(function)
    assert f"Returns: {returns}" in text
    if function != "hello":  # the vector's type links to its class
        assert f'href="#{returns}"' in block


def test_version_function_shows_its_generated_signature_and_text(api_page):
    _, text = entry(api_page, "get_tamrix_version")
    assert "get_tamrix_version () → str" in text
    assert "Get Tamrix Version" in text


@pytest.mark.parametrize("cls", [cls.__name__ for cls in CLASSES])
def test_classes_show_what_they_are_their_constructors_and_members(api_page, cls):
    _, text = entry(api_page, cls)
    assert f"class tamrix_pybind. {cls} ([iterable])" in text
    assert "*args" not in text and "Overloaded function" not in text
    assert "A list-like vector of native" in text and "BufferError" in text and "pickles" in text
    for constructor in ("(iterable: Buffer)", "()", f"(iterable: {cls}): Copy constructor", "(iterable: Iterable)"):
        assert f"{cls}{constructor}" in text
    for member, headline in (("append", "append (object:"), ("pop", "pop ([index])"), ("extend", "extend (iterable)")):
        assert f'id="tamrix_pybind.{cls}.{member}"' in api_page
        assert headline in entry(api_page, f"{cls}.{member}")[1]


def test_the_contributors_map_names_every_file_of_the_module():
    guide = (ROOT / "CONTRIBUTING.md").read_text(encoding="utf-8")
    mapped = set(re.findall(r"`(\w+\.\w+)`", guide.split("## The files of `module/`", 1)[1].split("\n## ", 1)[0]))
    files = {path.name for path in (ROOT / "module").iterdir() if path.is_file() and path.name != "CMakeLists.txt"}
    assert files - mapped == set()
    assert mapped - files == set()


def test_no_source_of_the_module_casts_constness_away():
    # The gate hands out read-only vectors (a Reading, a vector's storage):
    # writing through one must not compile, so no code may cast its way around.
    offenders = [path.name for path in (ROOT / "module").glob("*.[ch]*")
                 if re.search(r"\bconst_cast\b", path.read_text(encoding="utf-8"))]
    assert offenders == []
