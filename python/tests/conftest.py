"""What the Python suite's tests share: the reference calls of tests/data and
the table of calls recorded from the built MEX files, as numpy arrays.

GRAPHMATCH_TEST_DATA names the folder of the reference vectors (default: the
repository's tests/data beside this folder); GRAPHMATCH_HOST_CASES the table
of calls that record_host_cases wrote, host_cases.json, in the layout of
tests/data (the tests that replay it are skipped without it);
GRAPHMATCH_PROGRAM the built graphmatch program;
GRAPHMATCH_MEX_DIR and GRAPHMATCH_HOST_LIBRARY the built MEX files and the
embedded host library that loads them.
"""
import json
import os

import numpy as np
import pytest

HERE = os.path.dirname(os.path.abspath(__file__))
DATA_DIR = os.environ.get("GRAPHMATCH_TEST_DATA", os.path.join(HERE, "..", "..", "tests", "data"))
MANIFEST = os.path.join(HERE, "..", "..", "mex_functions.txt")


def manifest_functions():
    """The MEX functions that the toolbox's manifest lists, in its order."""
    names = []
    with open(MANIFEST, encoding="utf-8") as lines:
        for line in lines:
            name, equals, _ = line.split("#", 1)[0].partition("=")
            if equals and name.strip() not in ("shared", "headers", "version", "flags"):
                names.append(name.strip())
    return tuple(names)


MEX_FUNCTIONS = manifest_functions()
# The functions with reference vectors in tests/data.
FUNCTIONS = tuple(name for name in MEX_FUNCTIONS if os.path.exists(os.path.join(DATA_DIR, name + ".json")))


def array_of(description):
    """A JSON array description (class, rows, cols, column-major data; doubles
    as float.hex strings, characters as their codes, imaginary parts of the
    class "complex" in "imag") as the numpy array a Python caller would pass:
    (rows, cols), column-major."""
    rows, cols, cls = description["rows"], description["cols"], description["class"]
    data = description["data"]
    if cls == "double":
        values = doubles_of(data)
    elif cls == "complex":
        values = doubles_of(data) + 1j * doubles_of(description["imag"])
    elif cls == "int32":
        values = np.array(data, dtype=np.int32)
    elif cls == "char":
        return "".join(chr(c) for c in data)
    elif cls == "sparse":
        sparse = pytest.importorskip("scipy.sparse")
        return sparse.csc_matrix((rows, cols))
    else:
        raise ValueError(f"unknown class {cls}")
    if values.size == 0:
        values = np.zeros(rows * cols, dtype=values.dtype)
    return values.reshape((rows, cols), order="F")


def doubles_of(data):
    return np.array([float.fromhex(v) if isinstance(v, str) else float(v) for v in data], dtype=np.float64)


def expected_of(description):
    return array_of(dict(description, **{"class": "double"}))


def reference_cases(function):
    with open(os.path.join(DATA_DIR, function + ".json")) as file:
        return json.load(file)["cases"]


def host_cases():
    """The recorded calls of host_cases.json: function, label, nargout, inputs,
    error ("" when the call succeeded) and outputs ([] when it failed), one
    dict a case."""
    path = os.environ.get("GRAPHMATCH_HOST_CASES")
    if not path:
        return []
    with open(path) as file:
        cases = json.load(file)["cases"]
    for case in cases:
        case.setdefault("error", "")
        case.setdefault("outputs", [])
    return cases


def bits(array):
    """The exact bit patterns of a float array (NaN payloads included)."""
    return np.ascontiguousarray(np.asarray(array, dtype=np.float64)).view(np.uint64)


def assert_same_bits(actual, expected, label=""):
    actual = np.asarray(actual, dtype=np.float64)
    expected = np.asarray(expected, dtype=np.float64)
    assert actual.size == expected.size, label
    actual = actual.reshape(expected.shape, order="F") if actual.shape != expected.shape else actual
    same = (bits(actual) == bits(expected)) | (np.isnan(actual) & np.isnan(expected))
    assert same.all(), f"{label}: {actual!r} != {expected!r}"


def outputs_of(result):
    """A call's results as a list, scalars as 1 x 1 arrays."""
    results = list(result) if isinstance(result, tuple) else [result]
    return [np.asarray(r, dtype=np.float64).reshape(np.shape(r) or (1, 1)) for r in results]


@pytest.fixture
def program():
    path = os.environ.get("GRAPHMATCH_PROGRAM")
    if not path or not os.path.exists(path):
        pytest.skip("GRAPHMATCH_PROGRAM does not name the built graphmatch program")
    return path
