"""The benchmarks' tables: plain text, or Markdown as the README shows them."""

import statistics


def ratio_cell(ratios, markdown):
    """The median ratio (bold in Markdown) and its range over the passes."""
    median = f"{statistics.median(ratios):.2f}"
    return f"{'**' + median + '**' if markdown else median} ({min(ratios):.2f}–{max(ratios):.2f})"


def render(header, rows, markdown):
    if markdown:
        return "\n".join(["| " + " | ".join(header) + " |", "|" + "---|" * len(header)]
                         + ["| " + " | ".join(row) + " |" for row in rows])
    widths = [max(len(row[i]) for row in rows + [header]) for i in range(len(header))]
    return "\n".join("  ".join(cell.rjust(w) for cell, w in zip(row, widths)) for row in [header] + rows)
