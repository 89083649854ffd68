"""Prints the closing line of a test run from nox's report: how many sessions
passed, failed and were skipped, which, and how long the run took.

    python tests/verdict.py REPORT NOX_STATUS SECONDS
"""

import json
import pathlib
import sys


def duration(seconds):
    return f"{seconds // 60} min {seconds % 60} s" if seconds >= 60 else f"{seconds} s"


def verdict(report, status, seconds):
    """The closing line for the report's text `report` (None if nox wrote none),
    nox's exit status and the run's length in seconds."""
    took = f"in {duration(seconds)}"
    if report is None:
        return f"verdict: nox ended with status {status} before it reported on any session, {took}"
    sessions = json.loads(report)["sessions"]
    passed = [s["name"] for s in sessions if s["result"] == "success"]
    failed = [s["name"] for s in sessions if s["result"] not in ("success", "skipped")]
    skipped = [f'{s["name"]} ({s["reason"]})' if s.get("reason") else s["name"]
               for s in sessions if s["result"] == "skipped"]
    parts = [f"{len(passed)} passed", f"{len(failed)} failed" + (f" ({', '.join(failed)})" if failed else "")]
    if skipped:
        parts.append(f"{len(skipped)} skipped ({', '.join(skipped)})")
    word = "FAILED" if failed or status else "passed"
    return f"verdict: {word}: {', '.join(parts)} {took}"


if __name__ == "__main__":
    path, status, seconds = pathlib.Path(sys.argv[1]), int(sys.argv[2]), int(sys.argv[3])
    print(verdict(path.read_text() if path.exists() else None, status, seconds))
