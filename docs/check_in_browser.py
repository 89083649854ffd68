"""Opens every page of a built documentation in headless Chromium and checks what
it draws: each page draws something, a page with code blocks draws their
background, and the performance page draws its plots (their blue and orange).
The performance page's screenshot is kept as performance.png in the build folder.

    python docs/check_in_browser.py BUILD_FOLDER

Exits 1 naming each page that fails. Needs Chromium (Debian's package
chromium) and matplotlib (to read the screenshots).
"""

import pathlib
import re
import shutil
import subprocess
import sys
import tempfile

import matplotlib.image

WIDTH, HEIGHT = 1280, 8000
PLOT_COLOURS = {"blue": (0x1F, 0x77, 0xB4), "orange": (0xFF, 0x7F, 0x0E)}  # matplotlib's first two


def screenshot(browser, page, path):
    """`page` as Chromium draws it, into the PNG file `path`; its pixels (0 to 255)."""
    subprocess.run([browser, "--headless", "--no-sandbox", "--disable-gpu", "--hide-scrollbars",
                    f"--window-size={WIDTH},{HEIGHT}", f"--screenshot={path}", page.as_uri()],
                   check=True, capture_output=True, timeout=120)
    return (matplotlib.image.imread(path)[:, :, :3] * 255).round()


def pixels_of(image, colour, tolerance=6):
    """How many pixels of `image` have `colour` (within `tolerance` per channel)."""
    return int((abs(image - colour) <= tolerance).all(axis=2).sum())


def code_background(build):
    """The background colour of the highlighted code blocks, from the build's
    Pygments style sheet."""
    css = (build / "_static" / "pygments.css").read_text(encoding="utf-8")
    found = re.search(r"\.highlight\s*\{\s*background:\s*#([0-9a-fA-F]{6})", css)
    return tuple(int(found[1][i:i + 2], 16) for i in (0, 2, 4))


def problems(build, browser, shots):
    background = code_background(build)
    for page in sorted(build.rglob("*.html")):
        name = str(page.relative_to(build))
        image = screenshot(browser, page, shots / "page.png")
        if (image < 200).any(axis=2).sum() < 1000:
            yield f"{name}: draws (almost) nothing"
        if 'class="highlight' in page.read_text(encoding="utf-8") and pixels_of(image, background) < 500:
            yield f"{name}: its code blocks are not drawn"
        if name == "guide/performance.html":
            shutil.copy(shots / "page.png", build / "performance.png")
            for colour, value in PLOT_COLOURS.items():
                if pixels_of(image, value, tolerance=12) < 2000:
                    yield f"{name}: no {colour} of its plots is drawn"


def main():
    build = pathlib.Path(sys.argv[1]).resolve()
    browser = shutil.which("chromium") or shutil.which("chromium-browser")
    if browser is None:
        sys.exit("Chromium is not installed (Debian: apt-get install chromium)")
    with tempfile.TemporaryDirectory() as shots:
        found = list(problems(build, browser, pathlib.Path(shots)))
    for problem in found:
        print(problem)
    pages = len(list(build.rglob("*.html")))
    print(f"{pages} pages opened in {browser}: " + (f"{len(found)} problems" if found else "all drawn") +
          f"; the performance page's screenshot is {build / 'performance.png'}")
    sys.exit(1 if found else 0)


if __name__ == "__main__":
    main()
