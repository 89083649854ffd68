"""Sphinx configuration: the user guide from docs/guide (Markdown), its plots drawn
from benchmarks/results.md, and the API pages from the installed module's own
docstrings (the sectioned ones that it installs at import), read by napoleon."""

import os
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
exclude_patterns = ["_build", "_generated"]  # (included by the pages that show them)


# The README's recipes as reStructuredText that the pages include
# (docs/_generated, remade when a build starts).
def rst_inline(text):
    """Markdown code spans as reStructuredText literals, **bold** as strong, links
    to another guide page (page.md) as references to it and other links as
    links; other asterisks escaped (2**64 is not emphasis)."""
    def link(match):
        label, target = match.groups()
        if target.endswith(".md") and "/" not in target:
            return f":doc:`{label} <{target[:-3]}>`"
        return f"`{label} <{target}>`__"

    def plain(part):
        pieces = re.split(r"\*\*([^*\s][^*]*)\*\*", part)
        text = "".join(f"**{p}**" if j % 2 else p.replace("*", "\\*") for j, p in enumerate(pieces))
        return re.sub(r"\[([^\]]+)\]\(([^)\s]+)\)", link, text)

    parts = re.split(r"`([^`]+)`", text)
    return "".join(f"``{part}``" if i % 2 else plain(part) for i, part in enumerate(parts))


def list_table(rows):
    out = [".. list-table::", "   :header-rows: 1", ""]
    for row in rows:
        out.append("   * - " + rst_inline(row[0]))
        out.extend("     - " + rst_inline(cell) for cell in row[1:])
    return "\n".join(out) + "\n"


def rst_from_markdown(markdown):
    """reStructuredText of Markdown: headings, paragraphs, fenced code, images and tables."""
    out, lines, i = [], markdown.splitlines(), 0
    while i < len(lines):
        line = lines[i]
        heading = re.match(r"(#{1,3}) (.+)$", line)
        if heading:
            title = rst_inline(heading[2])
            out += [title, "=-~"[len(heading[1]) - 1] * len(title), ""]
            i += 1
        elif line.startswith("```"):
            end = lines.index("```", i + 1)
            code = lines[i + 1:end]
            language = "pycon" if any(c.startswith(">>>") for c in code) else (line[3:] or "text")
            out += [f".. code-block:: {'bash' if language == 'sh' else language}", ""]
            out += ["   " + c if c else "" for c in code] + [""]
            i = end + 1
        elif re.fullmatch(r"!\[[^\]]*\]\([^)]+\)", line):
            alt, path = re.fullmatch(r"!\[([^\]]*)\]\(([^)]+)\)", line).groups()
            if path.startswith("plots/") and not (GUIDE / path).exists():
                out += [f"*(A plot, {alt}: drawn when matplotlib is installed.)*", ""]
            else:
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


# The user guide: one page per Markdown file of docs/guide (the one place each
# is written, read on GitHub as it is), made into reStructuredText beside it when
# a build starts, with the performance page's plots drawn from the benchmark
# results first.
GUIDE = HERE / "guide"


def replace_with(path, write):
    """Writes `path` through write(a temporary path beside it), then puts it in
    place in one step: builds that run side by side (the test sessions) write the
    same files, and none reads a half-written one."""
    temporary = path.with_name(f".{path.name}.{os.getpid()}.tmp")
    write(temporary)
    os.replace(temporary, path)


def write_text(path, text):
    replace_with(path, lambda temporary: temporary.write_text(text, encoding="utf-8"))


def write_guide(app):
    draw_plots(GUIDE / "plots")
    for page in sorted(GUIDE.glob("*.md")):
        write_text(page.with_suffix(".rst"), rst_from_markdown(page.read_text(encoding="utf-8")))
    # The benchmark results, written beside the benchmarks: the page includes them
    # under its own title; the plot's path is made relative to the source folder.
    generated = HERE / "_generated"
    generated.mkdir(exist_ok=True)
    results = (HERE.parent / "benchmarks" / "results.md").read_text(encoding="utf-8")
    results = results.split("\n", 1)[1].replace("](multiply.png)", "](/../benchmarks/multiply.png)")
    write_text(generated / "benchmarks.rst", rst_from_markdown(results))


def result_tables():
    """The tables of benchmarks/results.md, each as (header, rows) with its cells'
    text (code marks and bold taken off)."""
    text = (HERE.parent / "benchmarks" / "results.md").read_text(encoding="utf-8")
    tables = []
    for block in re.findall(r"((?:^\|.*\|\n)+)", text, re.MULTILINE):
        rows = [[cell.strip().strip("`").replace("**", "") for cell in line.strip().strip("|").split(" | ")]
                for line in block.splitlines() if not re.fullmatch(r"\|(\s*:?-+:?\s*\|)+", line.strip())]
        tables.append((rows[0], rows[1:]))
    return tables


def table_with(tables, *columns):
    """The rows of the first table whose header has all of `columns`, each as a
    dict from column to cell."""
    for header, rows in tables:
        if all(column in header for column in columns):
            return [dict(zip(header, row)) for row in rows]
    raise LookupError(f"benchmarks/results.md has no table with the columns {columns}")


def number(cell):
    """The number that starts a cell ("1,000", "0.86 (0.81–1.07)", "2.15e+04")."""
    return float(cell.split()[0].replace(",", ""))


def draw_plots(folder):
    """Draws the performance page's plots from the benchmark results into
    `folder`: multiply against numpy by size, members against array.array, and
    threads. Without matplotlib none is drawn (the page then says so), unless
    TAMRIX_DOCS_PLOTS is "required" (the docs session), which makes it an error."""
    try:
        import matplotlib
    except ImportError:
        if os.environ.get("TAMRIX_DOCS_PLOTS") == "required":
            raise
        return
    matplotlib.use("Agg")
    import matplotlib.pyplot as plt

    folder.mkdir(exist_ok=True)
    tables = result_tables()
    plt.rcParams.update({"font.size": 11, "axes.grid": True, "grid.alpha": 0.3})

    multiply = table_with(tables, "n", "tamrix_pybind ns/elem", "numpy ns/elem")
    figure, axes = plt.subplots(1, 3, figsize=(12, 4), sharey=True)
    for ax, kind in zip(axes, ("double", "int", "size_t")):
        rows = [row for row in multiply if row["type"] == kind]
        sizes = [number(row["n"]) for row in rows]
        for column, label, style in (("tamrix_pybind ns/elem", "tamrix_pybind", "o-"),
                                     ("numpy ns/elem", "numpy a * s", "s--"),
                                     ("C++ written buffer ns/elem", "C++ floor", ":")):
            ax.plot(sizes, [number(row[column]) for row in rows], style, label=label)
        ax.set(xscale="log", yscale="log", title=kind, xlabel="n (elements)")
    axes[0].set_ylabel("ns per element")
    axes[0].legend()
    figure.tight_layout()
    replace_with(folder / "multiply.png", lambda temporary: figure.savefig(temporary, dpi=110, format="png"))
    plt.close(figure)

    members = table_with(tables, "call", "array.array ns", "vector / array.array, median (min–max)")
    access = table_with(tables, "operation", "vector / array.array, median (min–max)")
    labels = [row["call"] for row in members] + [f"{row['type']}: {row['operation']}" for row in access]
    ratios = [number(row["vector / array.array, median (min–max)"]) for row in members + access]
    figure, ax = plt.subplots(figsize=(10, 0.22 * len(labels) + 1.2))
    ax.barh(range(len(labels)), ratios, color=["tab:blue" if r <= 1.05 else "tab:orange" for r in ratios])
    ax.axvline(1.0, color="black", linewidth=1)
    ax.set(yticks=range(len(labels)), xscale="log", xlabel="time relative to array.array (below 1: faster)")
    ax.set_yticklabels(labels, fontsize=8)
    ax.invert_yaxis()
    figure.tight_layout()
    replace_with(folder / "members.png", lambda temporary: figure.savefig(temporary, dpi=110, format="png"))
    plt.close(figure)

    pool = table_with(tables, "side", "1 → 2 threads speedup")
    shared = table_with(tables, "work of each thread", "list scaling", "VectorDouble scaling")
    figure, (left, right) = plt.subplots(1, 2, figsize=(12, 4))
    names = [f"{row['type']}: {row['side']}" for row in pool]
    left.bar(names, [number(row["1 → 2 threads speedup"]) for row in pool], color="tab:blue")
    left.set(title="thread pool, 16 multiplies of 10^6 items", ylabel="speedup, 1 → 2 threads", ylim=(0, 2.2))
    left.tick_params(axis="x", labelsize=8)
    works = [row["work of each thread"] for row in shared]
    positions = range(len(works))
    right.bar([p - 0.2 for p in positions], [number(row["list scaling"]) for row in shared], 0.4, label="list")
    right.bar([p + 0.2 for p in positions], [number(row["VectorDouble scaling"]) for row in shared], 0.4,
              label="VectorDouble")
    right.set(title="free-threaded CPython, 2 threads on one object", ylabel="scaling (2.0: both cores)",
              xticks=list(positions), ylim=(0, 2.2))
    right.set_xticklabels(works, fontsize=8, rotation=10)
    right.legend()
    figure.tight_layout()
    replace_with(folder / "threads.png", lambda temporary: figure.savefig(temporary, dpi=110, format="png"))
    plt.close(figure)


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
    app.connect("builder-inited", write_guide)
    app.connect("autodoc-process-signature", readable_signature)
    app.connect("autodoc-process-docstring", readable_overloads)
