"""Every Python snippet of the README runs as shown, in order, in one namespace (as a
reader would type them into one session); a snippet that imports a library this
interpreter lacks (pyarrow where it has no wheel) is left out."""

import doctest
import importlib.util
import pathlib
import re

import pytest

pytest.importorskip("numpy")

README = (pathlib.Path(__file__).resolve().parents[2] / "README.md").read_text(encoding="utf-8")
SNIPPETS = re.findall(r"```python\n(.*?)```", README, re.S)


def test_every_readme_snippet_gives_what_it_shows():
    assert len(SNIPPETS) >= 4
    parser, namespace = doctest.DocTestParser(), {}
    runner = doctest.DocTestRunner(optionflags=doctest.ELLIPSIS | doctest.NORMALIZE_WHITESPACE)
    for number, snippet in enumerate(SNIPPETS, 1):
        imported = re.findall(r"^>>> import (.+)$", snippet, re.M)
        modules = [name.split(" as ")[0].strip() for line in imported for name in line.split(",")]
        if any(importlib.util.find_spec(module) is None for module in modules):
            continue
        test = parser.get_doctest(snippet, namespace, f"README snippet {number}", "README.md", 0)
        test.globs = namespace  # the one namespace, not the copy a doctest makes
        runner.run(test, clear_globs=False)
    assert runner.summarize(verbose=False).failed == 0
