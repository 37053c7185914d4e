"""What the docs say `graphmatch match` writes and `match_points` returns,
checked against the program and the module on one problem with points
without a partner in both sets: tests/data/outliers-in-both-sets, written by
`tools/make-point-sets.py --inliers 30 --outliers-first 3 --outliers-second 6
--noise-spacing 0.1 --seed 5` (truth.csv lists the partnered points).

The header and the numbering are read from the docs' own sentences, so that
a doc that says something else fails here."""
import csv
import json
import os
import re
import subprocess

import numpy as np
import pytest

import graphmatch
from conftest import DATA_DIR, HERE

ROOT = os.path.join(HERE, "..", "..")
FIXTURE = os.path.join(DATA_DIR, "outliers-in-both-sets")


def doc_file(name):
    with open(os.path.join(ROOT, name), encoding="utf-8") as file:
        return file.read()


def match_help(program):
    return subprocess.run([program, "match", "--help"], check=True, capture_output=True, text=True).stdout


def quoted(text, pattern, where):
    found = re.search(pattern, text, re.DOTALL)
    assert found, f"{where} no longer says it in the words /{pattern}/"
    return found.groups() if len(found.groups()) > 1 else found.group(1)


# Where each doc states the output's header line and the first point's number.
OUTPUT_DOCS = [
    ("README.md", lambda program: doc_file("README.md"),
     r"header line `([^`]+)`", r"points numbered from (\d+)"),
    ("doc/program.md", lambda program: doc_file("doc/program.md"),
     r"header line `([^`]+)`", r"points numbered\s+from (\d+)"),
    ("match --help", match_help, r'a header "([^"]+)"', r"points numbered from (\d+)"),
]


def fixture_points(name):
    return np.loadtxt(os.path.join(FIXTURE, name + ".csv"), delimiter=",", skiprows=1)


def partnered_rows():
    """Zero-based rows of first.csv and of second.csv that have a partner."""
    with open(os.path.join(FIXTURE, "truth.csv")) as file:
        pairs = [(int(a) - 1, int(b) - 1) for a, b in list(csv.reader(file))[1:]]
    return {a for a, _ in pairs}, {b for _, b in pairs}


def run_match(program, tmp_path, first, second, flags):
    out, report = tmp_path / "matches.csv", tmp_path / "report.json"
    subprocess.run([program, "match", os.path.join(FIXTURE, first + ".csv"), os.path.join(FIXTURE, second + ".csv"),
                    "-o", str(out), "--report", str(report)] + flags, check=True, capture_output=True)
    with open(out, newline="") as file:
        lines = file.read().splitlines()
    with open(report) as file:
        return lines, json.load(file)


@pytest.mark.parametrize("doc, text, header_pattern, base_pattern", OUTPUT_DOCS, ids=[d[0] for d in OUTPUT_DOCS])
def test_the_output_is_as_documented(program, tmp_path, doc, text, header_pattern, base_pattern):
    said = text(program)
    header, base = quoted(said, header_pattern, doc), int(quoted(said, base_pattern, doc))
    lines, _ = run_match(program, tmp_path, "first", "second", [])
    assert lines[0] == header, f"{doc} quotes the header {header!r}"
    written = {int(row[0]) for row in csv.reader(lines[1:])}
    n1 = len(fixture_points("first"))
    assert min(written) >= base and max(written) <= n1 - 1 + base, f"{doc} numbers the points from {base}"


# The docstring's words for match[i]: the first row's number and the mark of a row without a partner.
PYTHON_MATCH = r"``match\[i\]`` is the (\d+)-based row.*?or (-?\d+) where it has none"

# Each case: the files given as set 1 and set 2, the program's flags and
# the module's keywords for the same match, and the confidence below which
# the program leaves pairs out.
MATCH_CASES = [
    ("smaller set first", "first", "second", [], {}, 0.0),
    ("larger set first", "second", "first", [], {}, 0.0),
    ("min-confidence", "first", "second", ["--min-confidence", "0.5"], {}, 0.5),
    ("no polish", "first", "second", ["--no-polish"], {"polish": False}, 0.0),
    ("power", "second", "first", ["--method", "power"], {"method": "power"}, 0.0),
]


@pytest.mark.parametrize("name, first, second, flags, keywords, min_confidence", MATCH_CASES,
                         ids=[c[0] for c in MATCH_CASES])
def test_the_program_writes_the_pairs_that_match_points_returns(program, tmp_path, name, first, second, flags,
                                                                keywords, min_confidence):
    lines, report = run_match(program, tmp_path, first, second, flags)
    rows = list(csv.reader(lines[1:]))
    written = {(int(a), int(b)): float(c) for a, b, c in rows}
    assert len(written) == len(rows), "a pair written twice"

    base, none = map(int, quoted(graphmatch.match_points.__doc__, PYTHON_MATCH, "match_points' docstring"))
    P1, P2 = fixture_points(first), fixture_points(second)
    result = graphmatch.match_points(P1, P2, **keywords)
    match, confidence = result
    assert result.matched == int((match != none).sum())
    kept = (match != none) & (confidence >= min_confidence)
    # The program's numbers are the module's plus one, for the same pairs.
    program_base = int(quoted(match_help(program), r"points numbered from (\d+)", "match --help"))
    pairs = {(i - base + program_base, j - base + program_base) for i, j in zip(np.flatnonzero(kept), match[kept])}
    assert set(written) == pairs
    assert len(rows) == int(kept.sum()) == report["matched"] <= min(report["n1"], report["n2"])
    assert report["unmatched"] == [report["n1"] - len(rows), report["n2"] - len(rows)]
    for (i, _), c in written.items():
        assert c == pytest.approx(confidence[i - program_base], abs=5e-6)

    # Rows without a partner are marked, and have confidence 0.
    assert np.all((match == none) | ((match >= base) & (match < len(P2) + base)))
    assert np.all(confidence[match == none] == 0.0)
    assert len(set(match[match != none])) == int((match != none).sum()), "a set-2 point matched twice"
    partnered = partnered_rows()[0 if first == "first" else 1]
    without = [i for i in range(len(P1)) if i not in partnered]
    if keywords.get("polish", True):
        # The polish finds the fixture's points without a partner: they are
        # left out of the output, and -1 in the module's result.
        assert report["polished"]
        assert all(match[i] == none for i in without), f"rows without a partner {without}: {match[without]}"
    else:
        # Without the polish every point of the smaller set is paired.
        assert len(rows) == min(len(P1), len(P2))


def test_the_result_holds_the_matrix_of_its_transform():
    P1, P2 = fixture_points("first"), fixture_points("second")
    result = graphmatch.match_points(P1, P2)
    assert np.array_equal(result.matrix, result.transform.matrix)
    assert result.matrix.shape == (3, 3) and np.array_equal(result.matrix[2], [0.0, 0.0, 1.0])
    mapped = np.column_stack([P1, np.ones(len(P1))]) @ result.matrix.T
    assert np.allclose(mapped[:, :2], result.transform(P1), rtol=0, atol=1e-12)
    assert np.allclose(mapped[:, 2], 1.0)
    assert "``matrix``" in graphmatch.MatchResult.__doc__
