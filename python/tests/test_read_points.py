"""read_points: the program's reader of point files. Each dialect gives the
points the program reads from it, a malformed file the program's message."""
import os
import subprocess

import numpy as np
import pytest

import graphmatch

SQUARE = [[0, 0], [1, 0], [1, 1], [0, 1], [0.5, 0.3]]
NAMES = ["a", "b", "c, d", "e", "f"]

# (name, file's text, keywords, the program's options): every file holds SQUARE.
DIALECTS = [
    ("plain without header", "0,0\n1,0\n1,1\n0,1\n0.5,0.3\n", {}, []),
    ("header, comments, CRLF", "x, y\r\n# note\r\n\r\n0,0\r\n1,0\r\n1,1\r\n0,1\r\n0.5,0.3\r\n", {}, []),
    ("semicolons and quotes", "\"x\";\"y\"\n\"0\";\"0\"\n1;0\n1;1\n0;1\n0.5;0.3\n", {}, []),
    ("tabs", "0\t0\n1\t0\n1\t1\n0\t1\n0.5\t0.3\n", {}, []),
    ("save -ascii", " 0.0e+00 0.0e+00\n 1.0e+00 0.0e+00\n 1.0e+00 1.0e+00\n 0.0e+00 1.0e+00\n"
                    " 5.0e-01 3.0e-01\n", {}, []),
    ("byte-order mark and lone CR", "\ufeffx,y\r0,0\r1,0\r1,1\r0,1\r0.5,0.3\r", {}, []),
    ("id, x, y columns", "id,x,y\n1,0,0\n2,1,0\n3,1,1\n4,0,1\n5,0.5,0.3\n", {"columns": (2, 3)},
     ["--columns", "2,3"]),
    ("y before x", "y,note,x\n0,,0\n0,,1\n1,,1\n1,,0\n0.3,,0.5\n", {"columns": (3, 1)}, ["--columns", "3,1"]),
]

# (name, file's text, keywords, the message after the file's name).
REFUSED = [
    ("a letter in a number", "0,0\n156o0,410.0\n1,1\n", {}, ':2: expected a finite number in column 1, found "156o0,410.0"'),
    ("a decimal comma", "x;y\n0;0\n1,5;2\n", {},
     ":3: expected a finite number in column 1 (the decimal separator is '.', not ','), found \"1,5;2\""),
    ("a third column", "id,x,y\n1,0,0\n", {},
     ':2: expected 2 numbers separated by \',\', found 3 columns (choose x and y with columns=(X, Y)): "1,0,0"'),
    ("another separator", "0,0\n1;1\n", {}, ":2: expected 2 numbers separated by ',', found \"1;1\""),
    ("NaN", "0,0\nnan,1\n", {}, ':2: expected a finite number in column 1, found "nan,1"'),
    ("repeated id", "a,0,0\nb,1,0\na,1,1\n", {"ids": 1},
     ':3: expected an id in column 1 that no earlier line has, found the one of line 1: "a,1,1"'),
    ("empty id", "a,0,0\n,1,0\n", {"ids": 1}, ':2: expected an id in column 1, found an empty one: ",1,0"'),
]


def write(path, text):
    with open(path, "w", encoding="utf-8", newline="") as file:
        file.write(text)
    return str(path)


@pytest.mark.parametrize("name, text, keywords, flags", DIALECTS, ids=[d[0] for d in DIALECTS])
def test_every_dialect_gives_its_points(tmp_path, name, text, keywords, flags):
    points = graphmatch.read_points(write(tmp_path / "points.csv", text), **keywords)
    assert points.dtype == np.float64 and points.flags.c_contiguous
    assert points.tolist() == SQUARE


@pytest.mark.parametrize("name, text, keywords, flags", DIALECTS, ids=[d[0] for d in DIALECTS])
def test_the_program_reads_the_same_points(program, tmp_path, name, text, keywords, flags):
    # The program's matching of the file against a moved copy is match_points'
    # on the points read_points gives.
    first = write(tmp_path / "first.csv", text)
    moved = np.array(SQUARE)[[2, 0, 4, 1, 3]] @ [[0, 2], [-2, 0]] + [0.5, -1]
    second = write(tmp_path / "second.csv", "".join(f"{x!r},{y!r}\n" for x, y in moved))
    wide = write(tmp_path / "second-wide.csv", "".join(
        f"{k},{x!r},{y!r}\n" if flags[1:] == ["2,3"] else f"{y!r},,{x!r}\n" for k, (x, y) in enumerate(moved)))
    second_file, second_keywords = (wide, keywords) if flags else (second, {})
    run = subprocess.run([program, "match", first, second_file, "--triangles-per-point", "6", "--neighbours", "6"]
                         + flags, capture_output=True, text=True)
    assert run.returncode == 0, run.stderr
    match, confidence = graphmatch.match_points(graphmatch.read_points(first, **keywords),
                                                graphmatch.read_points(second_file, **second_keywords),
                                                triangles_per_point=6, neighbours=6)
    expected = [f"{i + 1},{j + 1},{c:.6g}" for i, (j, c) in enumerate(zip(match, confidence)) if j >= 0]
    assert run.stdout.splitlines() == ["point1,point2,confidence"] + expected


@pytest.mark.parametrize("name, text, keywords, message", REFUSED, ids=[r[0] for r in REFUSED])
def test_a_malformed_file_is_refused_with_its_line(program, tmp_path, name, text, keywords, message):
    path = write(tmp_path / "bad.csv", text)
    with pytest.raises(ValueError) as raised:
        graphmatch.read_points(path, **keywords)
    assert str(raised.value) == path + message
    # The program's message is the same, in its words where it names an option.
    good = write(tmp_path / "good.csv", "0,0\n1,0\n0,1\n")
    flags = ["--ids", str(keywords["ids"]), "--columns", "2,3"] if "ids" in keywords else []
    run = subprocess.run([program, "match", path, good] + flags, capture_output=True, text=True)
    assert run.returncode == 3
    program_message = message.replace("columns=(X, Y)", "--columns X,Y")
    if "ids" in keywords:  # with --columns the program names no other column count
        assert f"{path}:" in run.stderr
    else:
        assert run.stderr == f"graphmatch: {path}{program_message}\n"


def test_ids_are_the_strings_of_their_column(program, tmp_path):
    text = "name,x,y\n" + "".join(f"\"{n}\",{x},{y}\n" for n, (x, y) in zip(NAMES, SQUARE))
    first = write(tmp_path / "first.csv", text)
    points, names = graphmatch.read_points(first, ids=1)
    assert points.tolist() == SQUARE and names == NAMES
    assert graphmatch.read_points(first, columns=(2, 3), ids=1)[1] == NAMES
    # Bytes that are no UTF-8 come back as surrogates, as in file names.
    latin = tmp_path / "latin.csv"
    latin.write_bytes(b"caf\xe9,0,0\nb,1,0\n")
    assert graphmatch.read_points(str(latin), ids=1)[1] == [os.fsdecode(b"caf\xe9"), "b"]
    # The program writes the same ids for the matched points.
    moved = np.array(SQUARE) * 3 + 1
    second = write(tmp_path / "second.csv", "".join(f"p{k},{x!r},{y!r}\n" for k, (x, y) in enumerate(moved)))
    run = subprocess.run([program, "match", first, second, "--ids", "1"], capture_output=True, text=True, check=True)
    points2, names2 = graphmatch.read_points(second, ids=1)
    match, confidence = graphmatch.match_points(points, points2)
    quoted = [f'"{n}"' if "," in n else n for n in NAMES]
    assert run.stdout.splitlines() == ["id1,id2,confidence"] + [
        f"{quoted[i]},{names2[j]},{c:.6g}" for i, (j, c) in enumerate(zip(match, confidence)) if j >= 0]


@pytest.mark.parametrize("keywords, error, message", [
    ({"columns": (2, 2)}, ValueError, "columns: x and y need two different columns, such as (2, 3)"),
    ({"columns": (0, 2)}, ValueError, "columns=(0, 2): columns are numbered from 1 to 1000000"),
    ({"columns": (2, 3), "ids": 3}, ValueError,
     "ids=3: columns=(2, 3) reads column 3 as y; the ids need a column of their own"),
    ({"ids": 4}, ValueError, "ids=4: without columns a file has three columns (the ids, x and y); name the x and y "
                             "columns with columns=(X, Y)"),
    ({"columns": (2, 10**20)}, ValueError, "columns=(2, 2147483647): columns are numbered from 1 to 1000000"),
    ({"columns": 2}, TypeError, "columns should be a pair of whole numbers (x, y), such as (2, 3), not 2"),
    ({"columns": (2.0, 3)}, TypeError, "columns should be a pair of whole numbers (x, y), such as (2, 3), not (2.0, 3)"),
    ({"ids": True}, TypeError, "ids should be a whole number, a column numbered from 1, not True"),
], ids=lambda value: str(value) if isinstance(value, dict) else "")
def test_options_are_checked_before_the_file_is_read(tmp_path, keywords, error, message):
    with pytest.raises(error) as raised:
        graphmatch.read_points(str(tmp_path / "never-read.csv"), **keywords)
    assert str(raised.value) == message


def test_files_that_cannot_be_opened_raise_os_errors(tmp_path):
    with pytest.raises(FileNotFoundError):
        graphmatch.read_points(tmp_path / "missing.csv")
    with pytest.raises(IsADirectoryError):
        graphmatch.read_points(tmp_path)
    # "-" is a file like any other, and a path may be bytes or a path object.
    dash = tmp_path / "-"
    dash.write_text("1,2\n3,4\n")
    here = os.getcwd()
    try:
        os.chdir(tmp_path)
        assert graphmatch.read_points("-").tolist() == [[1, 2], [3, 4]]
    finally:
        os.chdir(here)
    assert graphmatch.read_points(os.fsencode(dash)).shape == (2, 2)
    # A name that is no UTF-8 is opened, and named in a message, as Python names it.
    odd = os.path.join(os.fsencode(tmp_path), b"caf\xe9.csv")
    with open(odd, "w") as file:
        file.write("0,0\nx,1\n")
    with pytest.raises(ValueError) as raised:
        graphmatch.read_points(odd)
    assert str(raised.value) == os.fsdecode(odd) + ':2: expected a finite number in column 1, found "x,1"'
    empty = tmp_path / "empty.csv"
    empty.write_text("x,y\n")
    assert graphmatch.read_points(empty).shape == (0, 2)
