"""The Python functions give the MEX files' results to the bit: the reference
vectors of tests/data and the calls recorded from the built MEX files."""
import struct

import numpy as np
import pytest

import graphmatch
from conftest import (FUNCTIONS, MEX_FUNCTIONS, array_of, assert_same_bits, expected_of, host_cases, outputs_of,
                      reference_cases)

POINTER_BITS = 8 * struct.calcsize("P")
REQUIRED_INPUTS = {"dravel": 9, "sunmere": 10, "tolbin": 3, "ostrane": 4}
REQUIRED_OUTPUTS = {"dravel": 1, "sunmere": 2, "tolbin": 1, "ostrane": 2}


def reference_params():
    return [pytest.param(function, case, id=f"{function}: {case['label']}")
            for function in FUNCTIONS for case in reference_cases(function)]


def assert_same_outputs(outputs, expected):
    """Every output has the expected shape and, to the bit, the expected values."""
    assert len(outputs) == len(expected)
    for k, (actual, wanted) in enumerate(zip(outputs, expected)):
        assert actual.shape == wanted.shape, f"output {k + 1}"
        assert_same_bits(actual, wanted, f"output {k + 1}")


@pytest.mark.parametrize("function, case", reference_params())
def test_reference_vectors(function, case):
    inputs = [array_of(d) for d in case["inputs"]]
    outputs = outputs_of(getattr(graphmatch, function)(*inputs))
    # tolbin multiplies its factors in the order of the word size's MEX file.
    key = "outputs_32bit_order" if POINTER_BITS == 32 and "outputs_32bit_order" in case else "outputs"
    expected = [expected_of(d) for d in case[key]]
    assert_same_outputs(outputs, expected)


def host_params():
    cases = host_cases()
    if not cases:
        return [pytest.param(None, marks=pytest.mark.skip(reason="GRAPHMATCH_HOST_CASES not set"))]
    return [pytest.param(case, id=f"{case['function']}: {case['label']}") for case in cases]


INTEGER_SETTINGS = ("triangles_per_point", "neighbours", "walk_iterations", "power_mode", "power_weighted",
                    "iterations", "mode", "weighted")
FLAG_SETTINGS = ("allow_mirror", "refine")


def python_setting(name, value):
    """A MATLAB name-value pair (CamelCase name, 1 x 1 value) as Python's keyword and value."""
    keyword = "".join("_" + c.lower() if c.isupper() else c for c in name).lstrip("_")
    if keyword in INTEGER_SETTINGS:
        return keyword, int(value[0, 0])
    if keyword in FLAG_SETTINGS:
        return keyword, bool(value[0, 0])
    return keyword, value if isinstance(value, str) else float(value[0, 0])


def assert_match_points_call(case):
    """A recorded match_points call: Python's match_points, given the same
    sets and settings, gives the same matching (zero-based, -1 where the MEX
    file gives 0) and the same confidences."""
    if case["error"]:
        pytest.skip("match_points refuses bad settings in Python's own words")
    P1, P2, *pairs = [array_of(d) for d in case["inputs"]]
    settings = dict(python_setting(name, value) for name, value in zip(pairs[::2], pairs[1::2]))
    method = settings.pop("method", "walk").lower()
    seed = int(settings.pop("seed", 1))
    match, confidence = graphmatch.match_points(P1, P2, method, seed, **settings)
    expected = [expected_of(d) for d in case["outputs"]]
    assert np.array_equal(np.where(match >= 0, match + 1, 0), expected[0].ravel())
    assert_same_bits(confidence, expected[1].ravel(), "confidence")


@pytest.mark.parametrize("case", host_params())
def test_recorded_host_calls(case):
    if case["function"] == "match_points":
        assert_match_points_call(case)
        return
    if case["function"] == "read_points":
        pytest.skip("read_points takes its options as keywords in Python, and refuses bad ones in its own words")
    function = getattr(graphmatch, case["function"])
    inputs = [array_of(d) for d in case["inputs"]]
    if case["nargout"] != REQUIRED_OUTPUTS[case["function"]] and case["function"] != "tolbin":
        pytest.skip("a Python call has no number of outputs to get wrong")
    if len(inputs) != REQUIRED_INPUTS[case["function"]] and not (
            case["function"] == "tolbin" and len(inputs) > 3):
        # A Python call with the wrong number of arguments fails in Python's own words.
        with pytest.raises(TypeError):
            function(*inputs)
        return
    if case["error"]:
        with pytest.raises((TypeError, ValueError)) as raised:
            function(*inputs)
        assert str(raised.value) == case["error"].rstrip("\n")
        return
    outputs = outputs_of(function(*inputs))
    expected = [expected_of(d) for d in case["outputs"]]
    assert_same_outputs(outputs, expected)


def test_the_host_table_covers_every_function():
    cases = host_cases()
    if not cases:
        pytest.skip("GRAPHMATCH_HOST_CASES not set")
    assert {c["function"] for c in cases} == set(MEX_FUNCTIONS)
    assert any(c["error"] for c in cases) and any(not c["error"] for c in cases)


@pytest.mark.parametrize("order", ["C", "F"])
def test_memory_order_does_not_change_the_candidate_numbering(order):
    # Candidate k = i + j*M is X[i, j] whatever the layout of the caller's array.
    case = next(c for c in reference_cases("dravel") if c["inputs"][0]["rows"] != c["inputs"][0]["cols"]
                or c["inputs"][0]["rows"] > 1)
    inputs = [array_of(d) for d in case["inputs"]]
    inputs[0] = np.array(inputs[0], order=order)
    inputs[5] = np.array(inputs[5], order=order, dtype=np.int64)
    assert_same_bits(graphmatch.dravel(*inputs), expected_of(case["outputs"][0]))
