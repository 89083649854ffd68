"""Every Python snippet of the README and of each page of the user guide
(docs/guide) runs as shown, in order, in one namespace per file (as a reader would
type them into one session); a snippet that imports a library this interpreter
lacks (pyarrow where it has no wheel) is left out."""

import doctest
import importlib.util
import pathlib
import re

import pytest

pytest.importorskip("numpy")

ROOT = pathlib.Path(__file__).resolve().parents[2]
PAGES = {page: re.findall(r"```python\n(.*?)```", page.read_text(encoding="utf-8"), re.S)
         for page in [ROOT / "README.md", *sorted((ROOT / "docs" / "guide").glob("*.md"))]}
SESSIONS = [page for page, snippets in PAGES.items() if any(">>>" in snippet for snippet in snippets)]


def test_the_readme_and_the_guide_show_sessions():
    assert ROOT / "README.md" in SESSIONS and len(SESSIONS) >= 5


@pytest.mark.parametrize("page", SESSIONS, ids=[page.stem for page in SESSIONS])
def test_every_snippet_gives_what_it_shows(page):
    snippets = PAGES[page]
    parser, namespace = doctest.DocTestParser(), {}
    runner = doctest.DocTestRunner(optionflags=doctest.ELLIPSIS | doctest.NORMALIZE_WHITESPACE)
    for number, snippet in enumerate(snippets, 1):
        imported = re.findall(r"^>>> import (.+)$", snippet, re.M)
        modules = [name.split(" as ")[0].strip() for line in imported for name in line.split(",")]
        if any(importlib.util.find_spec(module) is None for module in modules):
            continue
        test = parser.get_doctest(snippet, namespace, f"{page.name} snippet {number}", page.name, 0)
        test.globs = namespace  # the one namespace, not the copy a doctest makes
        runner.run(test, clear_globs=False)
    assert runner.summarize(verbose=False).failed == 0
