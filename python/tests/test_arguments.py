"""Arguments: what is accepted, what is refused and in which words, and that
the caller's arrays are never written."""
import numpy as np
import pytest

import graphmatch
from conftest import assert_same_bits, bits

EMPTY1, EMPTY2 = np.zeros((0, 1), np.int32), np.zeros((0, 2), np.int32)


def dravel_args(**changes):
    """A valid dravel call on a 3 x 4 problem, with arguments replaced by name."""
    rng = np.random.default_rng(5)
    args = dict(X=rng.random((3, 4)), idx1=EMPTY1, val1=np.zeros(0), idx2=EMPTY2, val2=np.zeros(0),
                idx3=rng.integers(0, 12, (10, 3)), val3=rng.random(10), maxIter=30, alpha=0.3)
    args.update(changes)
    return args


def sunmere_args(**changes):
    rng = np.random.default_rng(6)
    args = dict(X=rng.random((3, 3)), idx1=rng.integers(0, 9, (2, 1)), val1=rng.random(2),
                idx2=rng.integers(0, 9, (3, 2)), val2=rng.random(3), idx3=rng.integers(0, 9, (5, 3)),
                val3=rng.random(5), ignored=0, weighted=1, mode=2)
    args.update(changes)
    return args


def ostrane_args(**changes):
    rng = np.random.default_rng(7)
    args = dict(P1=rng.random((2, 5)), P2=rng.random((2, 4)), T=np.array([[0, 1, 2], [1, 3, 4]]).T, fourth=None)
    args.update(changes)
    return args


def tolbin_args(**changes):
    args = dict(indices=np.array([[0, 1, 2], [3, 2, 1]]), values=np.array([0.5, 0.25]),
                assignment=np.arange(1.0, 5.0).reshape(2, 2))
    args.update(changes)
    return args


CALLS = {"dravel": dravel_args, "sunmere": sunmere_args, "ostrane": ostrane_args, "tolbin": tolbin_args}

REFUSED = [
    # function, changes, exception, message
    ("dravel", dict(X=np.ones((3, 4), np.int32)), TypeError, "argument number 1 should be double."),
    ("dravel", dict(X=np.ones((3, 4), complex)), TypeError, "argument number 1 should not be complex."),
    ("dravel", dict(X=np.ones((2, 2, 2))), ValueError, "argument number 1 should have at most 2 dimensions."),
    ("dravel", dict(idx1=np.zeros((0, 2), np.int32)), ValueError, "argument number 2 should have 1 columns."),
    ("dravel", dict(idx3=np.ones((10, 3))), TypeError, "argument number 6 should be integer."),
    ("dravel", dict(idx3=np.ones((10, 2), np.int32)), ValueError, "argument number 6 should have 3 columns."),
    ("dravel", dict(val3=np.ones(9)), ValueError, "argument number 7 should have 10 rows."),
    ("dravel", dict(val3=np.ones((1, 10))), ValueError, "argument number 7 should have 10 rows."),
    ("dravel", dict(maxIter=[1, 2]), ValueError, "argument number 8 should have 1 rows."),
    ("dravel", dict(alpha=np.float64(0.5).reshape(1, 1).astype(np.int64)), TypeError,
     "argument number 9 should be double."),
    ("dravel", dict(idx3=np.full((10, 3), 12)), ValueError, "argument number 6 should hold indices from 0 to 11."),
    ("dravel", dict(idx3=np.full((10, 3), -1, np.int8)), ValueError,
     "argument number 6 should hold indices from 0 to 11."),
    # A value beyond the int32 range is refused before it is narrowed.
    ("dravel", dict(idx3=np.full((10, 3), 2**32 + 1)), ValueError,
     "argument number 6 should hold indices from 0 to 11."),
    ("dravel", dict(X=np.zeros((0, 4)), idx3=np.zeros((1, 3), int), val3=[1.0]), ValueError,
     "argument number 6 should hold no indices."),
    # Rows before columns before class; every argument before any index range.
    ("dravel", dict(val3=np.ones((9, 2), np.int32)), ValueError, "argument number 7 should have 10 rows."),
    ("dravel", dict(val3=np.ones((10, 2), np.int32)), ValueError, "argument number 7 should have 1 columns."),
    ("dravel", dict(idx3=np.full((10, 3), 99), alpha="fast"), TypeError, "argument number 9 should be double."),
    ("sunmere", dict(ignored=np.int32(0)), TypeError, "argument number 8 should be double."),
    ("sunmere", dict(mode=np.zeros((1, 2))), ValueError, "argument number 10 should have 1 columns."),
    ("sunmere", dict(idx1=np.array([[9], [0]])), ValueError, "argument number 2 should hold indices from 0 to 8."),
    ("sunmere", dict(idx2=np.array([[0, 1], [2, 3], [4, 9]])), ValueError,
     "argument number 4 should hold indices from 0 to 8."),
    ("ostrane", dict(P1=np.ones((5, 2))), ValueError, "argument number 1 should have 2 rows."),
    ("ostrane", dict(T=np.array([[0, 1, 2]])), ValueError, "argument number 3 should have 3 rows."),
    ("ostrane", dict(T=np.array([[0.0], [1.0], [2.0]])), TypeError, "argument number 3 should be integer."),
    ("ostrane", dict(T=np.array([[0], [1], [5]])), ValueError, "argument number 3 should hold indices from 0 to 4."),
    ("ostrane", dict(P2=np.zeros((2, 1291))), ValueError, "argument number 2 should have at most 1290 columns."),
    ("tolbin", dict(indices=np.array([[0.0, 1.0, 2.0]])), TypeError, "argument number 1 should be integer."),
    ("tolbin", dict(indices=np.array([[0, 1]])), ValueError, "argument number 1 should have at least 3 columns."),
    ("tolbin", dict(values=np.array([1], np.int32)), TypeError, "argument number 2 should be double."),
    ("tolbin", dict(values=[0.5]), ValueError, "argument number 2 should have at least 2 elements."),
    ("tolbin", dict(assignment=np.ones(3, bool)), TypeError, "argument number 3 should be double."),
    ("tolbin", dict(assignment=np.ones(3)), ValueError, "argument number 1 should hold indices from 0 to 2."),
    ("tolbin", dict(assignment=np.ones(0)), ValueError, "argument number 1 should hold no indices."),
]


@pytest.mark.parametrize("function, changes, error, message", REFUSED,
                         ids=[f"{r[0]}: {r[3]}" for r in REFUSED])
def test_refused_calls_name_the_argument(function, changes, error, message):
    with pytest.raises(error) as raised:
        getattr(graphmatch, function)(**CALLS[function](**changes))
    assert str(raised.value) == message


def test_empty_score_reads_nothing_else():
    assert graphmatch.tolbin(np.zeros((0, 3), np.int32), "not read", None) == 0.0


def masked(value):
    """`value` as a masked array with its first element masked."""
    array = np.ma.masked_array(np.asarray(value))
    if array.size:
        array[np.unravel_index(0, array.shape)] = np.ma.masked
    return array


MASKED = [(function, name) for function in sorted(CALLS) for name in CALLS[function]() if name != "fourth"]


@pytest.mark.parametrize("function, name", MASKED, ids=[f"{f}: {n}" for f, n in MASKED])
def test_masked_arrays_are_refused(function, name):
    # numpy.asarray keeps the values under the mask, which the call would read.
    args = CALLS[function]()
    number = list(args).index(name) + 1
    with pytest.raises(TypeError) as raised:
        getattr(graphmatch, function)(**dict(args, **{name: masked(args[name])}))
    assert str(raised.value) == (f"argument number {number} should not be a masked array (numpy.ma): fill it "
                                 f"(.filled(value)) or compress it (.compressed()) first.")


def test_masked_arrays_that_are_not_read_pass():
    F1, F2 = graphmatch.ostrane(**ostrane_args(fourth=masked([1.0, 2.0])))
    assert_same_bits(F1, graphmatch.ostrane(**ostrane_args())[0], "ostrane")
    assert graphmatch.tolbin(np.zeros((0, 3), np.int32), masked([1.0]), masked([2.0])) == 0.0


def test_tolbin_reads_only_what_it_needs():
    # Extra index columns and extra values are not read, as in the MEX file.
    base = graphmatch.tolbin(**tolbin_args())
    wider = graphmatch.tolbin(**tolbin_args(indices=np.array([[0, 1, 2, 77], [3, 2, 1, -5]]),
                                            values=np.array([[0.5, 9.0], [0.25, 9.0]])))
    assert bits(base) == bits(wider)


@pytest.mark.parametrize("shape", [(10**7,), (10**7, 1), (1000, 10**4)])
def test_tolbin_converts_only_the_values_it_reads(shape):
    # Three terms read three values: a float32 array of 10^7 is not made
    # double as a whole (numpy's allocations are traced).
    import tracemalloc
    values = np.ones(shape, np.float32)
    tracemalloc.start()
    score = graphmatch.tolbin([[0, 1, 2], [1, 2, 3], [0, 0, 0]], values, np.arange(1.0, 5.0))
    peak = tracemalloc.get_traced_memory()[1]
    tracemalloc.stop()
    assert score == 31.0
    assert peak < 10**6, f"{peak} bytes converted"


ACCEPTED = [
    # Forms of the same dravel call that must give the same bits.
    ("C-ordered X", dict(X=lambda a: np.ascontiguousarray(a))),
    ("X as a strided view", dict(X=lambda a: np.repeat(a, 2, axis=1)[:, ::2])),
    ("float32 X", dict(X=lambda a: a.astype(np.float32))),
    ("uint16 indices", dict(idx3=lambda a: a.astype(np.uint16))),
    ("int64 indices in C order", dict(idx3=lambda a: np.ascontiguousarray(a, np.int64))),
    ("values as a column", dict(val3=lambda a: a.reshape(-1, 1))),
    ("big-endian values", dict(val3=lambda a: a.astype(">f8"))),
    ("read-only X", dict(X=lambda a: np.lib.stride_tricks.as_strided(a, writeable=False))),
    ("scalars as 1 x 1 arrays", dict(maxIter=lambda a: np.array([[a]], float), alpha=lambda a: np.array(a))),
    ("scalars as numpy floats", dict(maxIter=lambda a: np.float32(a), alpha=lambda a: np.float64(a))),
    ("lists", dict(X=lambda a: a.tolist(), idx3=lambda a: a.tolist(), val3=lambda a: a.tolist())),
]


@pytest.mark.parametrize("label, forms", ACCEPTED, ids=[a[0] for a in ACCEPTED])
def test_accepted_forms_give_the_same_result(label, forms):
    args = dravel_args(X=dravel_args()["X"].astype(np.float32).astype(np.float64))
    expected = graphmatch.dravel(**args)
    changed = dict(args, **{name: make(args[name]) for name, make in forms.items()})
    assert_same_bits(graphmatch.dravel(**changed), expected, label)


@pytest.mark.parametrize("given, truncated", [(2.9, 2), (-0.5, 0), (float("nan"), 0), (1e300, 2**31 - 1),
                                              (-1e300, -2**31), (True, 1)])
def test_control_scalars_are_truncated_toward_zero(given, truncated):
    expected, _ = graphmatch.sunmere(**sunmere_args(mode=truncated))
    actual, _ = graphmatch.sunmere(**sunmere_args(mode=given))
    assert_same_bits(actual, expected, repr(given))
    expected = graphmatch.dravel(**dravel_args(maxIter=min(truncated, 40)))
    if truncated <= 40:
        assert_same_bits(graphmatch.dravel(**dravel_args(maxIter=given)), expected, repr(given))


LAYOUTS = {
    # Exactly what the cores read, which reaches them without a copy...
    "as read": lambda a: np.asfortranarray(a, np.int32 if a.dtype.kind in "iu" else np.float64),
    # ...and forms that are copied first.
    "C order, other dtypes": lambda a: np.ascontiguousarray(a, np.int16 if a.dtype.kind in "iu" else np.float32),
}


@pytest.mark.parametrize("layout", sorted(LAYOUTS))
@pytest.mark.parametrize("function", sorted(CALLS))
def test_inputs_are_never_written(function, layout):
    args = {k: (LAYOUTS[layout](v) if isinstance(v, np.ndarray) else v) for k, v in CALLS[function]().items()}
    arrays = {k: v for k, v in args.items() if isinstance(v, np.ndarray)}
    before = {k: (v.copy(order="A"), v.dtype, v.strides) for k, v in arrays.items()}
    result = getattr(graphmatch, function)(**args)
    for name, (copy, dtype, strides) in before.items():
        array = args[name]
        assert array.dtype == dtype and array.strides == strides, name
        assert bits(array.astype(np.float64)).tolist() == bits(copy.astype(np.float64)).tolist(), name
    for output in (result if isinstance(result, tuple) else (result,)):
        for name, array in arrays.items():
            assert not np.shares_memory(np.asarray(output), array), name


def test_results_are_fresh_column_major_arrays():
    out = graphmatch.dravel(**dravel_args())
    assert out.shape == (3, 4) and out.dtype == np.float64 and out.flags.f_contiguous and out.flags.owndata
    Xout, score = graphmatch.sunmere(**sunmere_args())
    assert Xout.shape == (3, 3) and type(score) is float
    F1, F2 = graphmatch.ostrane(**ostrane_args())
    assert F1.shape == (3, 2) and F2.shape == (3, 64)


def test_python_argument_counts_fail_in_python_words():
    with pytest.raises(TypeError):
        graphmatch.dravel(*list(dravel_args().values())[:8])
    with pytest.raises(TypeError):
        graphmatch.tolbin(np.zeros((1, 3), np.int32), [1.0])
    # ostrane's fourth input is never read, so it may be left out.
    args = ostrane_args()
    del args["fourth"]
    assert len(graphmatch.ostrane(**args)) == 2
