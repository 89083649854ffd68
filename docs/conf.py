"""Sphinx configuration: the API pages come from the installed module's own
docstrings (the sectioned ones that it installs at import), read by napoleon."""

import tamrix_pybind

project = "tamrix_pybind"
author = "The tamrix_pybind developers"
copyright = "2026, " + author
release = version = tamrix_pybind.__version__

extensions = ["sphinx.ext.autodoc", "sphinx.ext.napoleon"]
napoleon_google_docstring = True
napoleon_numpy_docstring = False
autodoc_member_order = "bysource"
# The classes have no docstring of their own: show their constructors.
autoclass_content = "both"
autodoc_default_options = {"members": True, "undoc-members": True}

# Type names that pybind11 writes into the vector members' signatures and that
# name no documented object.
nitpick_ignore = [
    ("py:class", "Buffer"),
    ("py:class", "Iterable"),
    ("py:class", "Iterator"),
]

html_theme = "alabaster"
html_theme_options = {"sidebar_width": "270px"}  # room for the longest function name
html_static_path = []
exclude_patterns = ["_build"]
