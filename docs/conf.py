"""Sphinx configuration: the API pages come from the installed module's own
docstrings (the sectioned ones that it installs at import), read by napoleon."""

import pathlib
import re

import tamrix_pybind

HERE = pathlib.Path(__file__).resolve().parent

project = "tamrix_pybind"
author = "The tamrix_pybind developers"
copyright = "2026, " + author
release = version = tamrix_pybind.__version__

extensions = ["sphinx.ext.autodoc", "sphinx.ext.napoleon"]
napoleon_google_docstring = True
napoleon_numpy_docstring = False
autodoc_member_order = "bysource"
# A class's page shows its docstring and its constructors.
autoclass_content = "both"
autodoc_default_options = {
    "members": True,
    "undoc-members": True,
    # What makes a vector a sequence: length, items and slices, iteration, +=,
    # equality, its size in memory, pickling, and its numpy array (the buffer
    # protocol is in the class's own text), and its Arrow capsules.
    "special-members": "__len__, __getitem__, __setitem__, __delitem__, __iter__, __reversed__, __contains__, "
                       "__iadd__, __eq__, __ne__, __sizeof__, __getstate__, __setstate__, __reduce_ex__, __array__, "
                       "__arrow_c_schema__, __arrow_c_array__, __arrow_c_stream__",
}

# Type names that pybind11 writes into the vector members' signatures and that
# name no documented object.
nitpick_ignore = [
    ("py:class", "Buffer"),
    ("py:class", "Iterable"),
    ("py:class", "Iterator"),
]

# Quotes and dots stay as written (the README tables keep them); "--"
# still becomes a dash.
smartquotes_action = "D"

html_theme = "alabaster"
html_theme_options = {"sidebar_width": "270px", "page_width": "1100px"}  # room for the longest name
html_static_path = ["_static"]
html_css_files = ["wrap.css"]  # long code lines wrap instead of scrolling
exclude_patterns = ["_build"]


# The README's recipes as reStructuredText that the pages include
# (docs/_generated, remade when a build starts).
def rst_inline(text):
    """Markdown code spans as reStructuredText literals, **bold** as strong; other
    asterisks escaped (2**64 is not emphasis)."""
    def plain(part):
        pieces = re.split(r"\*\*([^*\s][^*]*)\*\*", part)
        return "".join(f"**{p}**" if j % 2 else p.replace("*", "\\*") for j, p in enumerate(pieces))

    parts = re.split(r"`([^`]+)`", text)
    return "".join(f"``{part}``" if i % 2 else plain(part) for i, part in enumerate(parts))


def list_table(rows):
    out = [".. list-table::", "   :header-rows: 1", ""]
    for row in rows:
        out.append("   * - " + rst_inline(row[0]))
        out.extend("     - " + rst_inline(cell) for cell in row[1:])
    return "\n".join(out) + "\n"


def section(markdown, heading):
    """The text of a "### heading" section of the README, up to the next heading."""
    text = markdown.split(heading + "\n", 1)[1]
    return re.split(r"^#{2,3} ", text, maxsplit=1, flags=re.MULTILINE)[0]


def rst_from_markdown(markdown):
    """reStructuredText of the README's Markdown: paragraphs, fenced code and tables."""
    out, lines, i = [], markdown.splitlines(), 0
    while i < len(lines):
        line = lines[i]
        if line.startswith("```"):
            end = lines.index("```", i + 1)
            code = lines[i + 1:end]
            language = "pycon" if any(c.startswith(">>>") for c in code) else (line[3:] or "text")
            out += [f".. code-block:: {'bash' if language == 'sh' else language}", ""]
            out += ["   " + c if c else "" for c in code] + [""]
            i = end + 1
        elif re.fullmatch(r"!\[[^\]]*\]\([^)]+\)", line):
            alt, path = re.fullmatch(r"!\[([^\]]*)\]\(([^)]+)\)", line).groups()
            out += [f".. image:: {path}", "   :width: 100%", f"   :alt: {alt}", ""]
            i += 1
        elif line.startswith("|"):
            end = i
            while end < len(lines) and lines[end].startswith("|"):
                end += 1
            rows = [[cell.strip() for cell in row.strip("|").split(" | ")] for row in lines[i:end]
                    if not re.fullmatch(r"\|(\s*:?-+:?\s*\|)+", row)]
            out += list_table(rows).splitlines() + [""]
            i = end
        else:
            out.append(rst_inline(line))
            i += 1
    return "\n".join(out) + "\n"


# The README's recipes, the one place they are written: (heading there, title here).
RECIPES = [
    ("### With numpy", "numpy and pandas"),
    ("### With Arrow, polars and DuckDB", "Arrow, polars and DuckDB"),
    ("### Pickling and processes", "Pickling and processes"),
    ("### Clusters (Dask)", "Clusters (Dask)"),
    ("### Documentation and types", "Types"),
    ("### Errors", "Errors"),
    ("### What the types guarantee", "What the types guarantee, threads included"),
]


def write_readme_recipes(app):
    readme = (HERE.parent / "README.md").read_text(encoding="utf-8")
    generated = HERE / "_generated"
    generated.mkdir(exist_ok=True)
    parts = []
    for heading, title in RECIPES:
        parts += [title, "-" * len(title), "", rst_from_markdown(section(readme, heading))]
    (generated / "recipes.rst").write_text("\n".join(parts), encoding="utf-8")
    # The benchmark results, written beside the benchmarks: the page includes them
    # under its own title; the plot's path is made relative to the source folder.
    results = (HERE.parent / "benchmarks" / "results.md").read_text(encoding="utf-8")
    results = results.split("\n", 1)[1].replace("](multiply.png)", "](/../benchmarks/multiply.png)")
    (generated / "benchmarks.rst").write_text(rst_from_markdown(results), encoding="utf-8")


# The members' docstrings begin with their typed signature, "name(self: C, x:
# float) -> None"; an overloaded one is written "name(*args, **kwargs)",
# "Overloaded function." and a numbered list of such signatures. The pages show a
# signature made of the parameters (optional ones in brackets) and the overloads
# as a list of calls, "self" left out. SIGNATURE and parameters() are the one way
# this file reads them.
SIGNATURE = re.compile(r"^(?:\d+\. )?(\w+)\((.*)\) -> (.+)$")


def parameters(text):
    """[(name, type)] of a signature's parameter text, without self."""
    result, depth, start = [], 0, 0
    for i, char in enumerate(text + ","):
        if char in "[(":
            depth += 1
        elif char in "])":
            depth -= 1
        if char == "," and depth == 0:
            name, _, type_text = text[start:i].strip().partition(": ")
            if name and name != "self":
                result.append((name, type_text))
            start = i + 1
    return result


def signatures(lines):
    """[(function, [(name, type)], returns)] of the signature lines among `lines`."""
    return [(m[1], parameters(m[2]), m[3]) for m in map(SIGNATURE.match, lines) if m]


def short(type_text):
    return type_text.replace("tamrix_pybind.", "")


def readable_signature(app, what, name, obj, options, signature, return_annotation):
    if not signature or not (signature.startswith("(self: ") or signature == "(*args, **kwargs)"):
        return None
    found = signatures(((obj.__init__ if what == "class" else obj).__doc__ or "").splitlines())
    if not found:
        return None
    lists = [[n for n, _ in params] for _, params, _ in found]
    longest = max(lists, key=len)
    shown = [n if all(len(names) > i for names in lists) else f"[{n}]" for i, n in enumerate(longest)]
    if len(found) == 1:
        shown = [f"{n}: {short(t)}" for n, t in found[0][1]]
    returns = {short(r) for *_, r in found}
    annotation = returns.pop() if len(returns) == 1 and what != "class" else None
    return "(" + ", ".join(shown) + ")", annotation


def readable_overloads(app, what, name, obj, options, lines):
    if "Overloaded function." not in lines:
        return
    start = lines.index("Overloaded function.")
    entries = []
    for line in lines[start + 1:]:
        found = signatures([line])
        if found:
            entries.append([found[0], []])
        elif entries and line.strip():
            entries[-1][1].append(line.strip())
    shown = ["Called as:", ""]
    for (function, params, returns), description in entries:
        arguments = ", ".join(f"{n}: {short(t)}" for n, t in params)
        if function == "__init__":
            call = f"{name.rsplit('.', 1)[-1]}({arguments})"
        else:
            call = f"{function}({arguments}) -> {short(returns)}"
        shown.append(f"* ``{call}``" + (f": {' '.join(description)}" if description else ""))
    lines[start:] = shown + [""]


def setup(app):
    app.connect("builder-inited", write_readme_recipes)
    app.connect("autodoc-process-signature", readable_signature)
    app.connect("autodoc-process-docstring", readable_overloads)
