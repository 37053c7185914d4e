"""Random calls of all sizes give the same bits through the Python module as
through the built MEX files, loaded with the embedded host as MATLAB loads
them (GRAPHMATCH_MEX_DIR and GRAPHMATCH_HOST_LIBRARY name them; skipped
otherwise). Only calls that pass every check are made here: the host's error
raise cannot cross into Python."""
import ctypes
import glob
import os

import numpy as np
import pytest

import graphmatch
from conftest import FUNCTIONS, assert_same_bits

MX_DOUBLE, MX_INT32 = 3, 5


@pytest.fixture(scope="module")
def mex():
    directory, library = os.environ.get("GRAPHMATCH_MEX_DIR"), os.environ.get("GRAPHMATCH_HOST_LIBRARY")
    if not directory or not library:
        pytest.skip("GRAPHMATCH_MEX_DIR and GRAPHMATCH_HOST_LIBRARY not set")
    return MexFiles(directory, library)


class MexFiles:
    """Calls a MEX file's mexFunction with arrays of the embedded host."""

    def __init__(self, directory, library):
        self.host = ctypes.CDLL(library, mode=ctypes.RTLD_GLOBAL)
        p = ctypes.c_void_p
        for name, result, args in [("mxCreateDoubleMatrix_700", p, [ctypes.c_int, ctypes.c_int, ctypes.c_int]),
                                   ("mxCreateNumericMatrix_700", p,
                                    [ctypes.c_int, ctypes.c_int, ctypes.c_int, ctypes.c_int]),
                                   ("mxGetData", p, [p]), ("mxGetM", ctypes.c_size_t, [p]),
                                   ("mxGetN", ctypes.c_size_t, [p]), ("mxDestroyArray", None, [p])]:
            function = getattr(self.host, name)
            function.restype, function.argtypes = result, args
        self.entry = {}
        for name in FUNCTIONS:
            (path,) = glob.glob(os.path.join(directory, name + ".mex*"))
            entry = ctypes.CDLL(path).mexFunction
            entry.restype, entry.argtypes = None, [ctypes.c_int, ctypes.POINTER(p), ctypes.c_int, ctypes.POINTER(p)]
            self.entry[name] = entry

    def array(self, value):
        value = np.asarray(value)
        value = value.reshape(1, 1) if value.ndim == 0 else value.reshape(-1, 1) if value.ndim == 1 else value
        rows, cols = value.shape
        if value.dtype.kind in "iu":
            handle = self.host.mxCreateNumericMatrix_700(rows, cols, MX_INT32, 0)
            data = np.asfortranarray(value, np.int32)
        else:
            handle = self.host.mxCreateDoubleMatrix_700(rows, cols, 0)
            data = np.asfortranarray(value, np.float64)
        if data.size:
            ctypes.memmove(self.host.mxGetData(handle), data.ctypes.data, data.nbytes)
        return handle

    def call(self, name, nargout, *inputs):
        handles = [self.array(v) for v in inputs]
        prhs = (ctypes.c_void_p * len(handles))(*handles)
        plhs = (ctypes.c_void_p * max(nargout, 1))()
        self.entry[name](nargout, plhs, len(handles), prhs)
        outputs = []
        for handle in plhs[:nargout]:
            rows, cols = self.host.mxGetM(handle), self.host.mxGetN(handle)
            out = np.zeros(rows * cols)
            if out.size:
                ctypes.memmove(out.ctypes.data, self.host.mxGetData(handle), out.nbytes)
            outputs.append(out.reshape((rows, cols), order="F"))
            self.host.mxDestroyArray(handle)
        for handle in handles:
            self.host.mxDestroyArray(handle)
        return outputs


def affinity_list(rng, count, order, candidates):
    return rng.integers(0, candidates, (count, order)), rng.random(count)


SIZES = [(1, 1), (2, 3), (5, 5), (7, 4), (3, 9), (12, 12)]


@pytest.mark.parametrize("M, N", SIZES)
def test_matchers(mex, M, N):
    rng = np.random.default_rng(M * 100 + N)
    for trial in range(4):
        X = rng.random((M, N))
        counts = rng.integers(0, 4 * M * N + 2, 3)
        lists = [affinity_list(rng, int(c), d, M * N) for c, d in zip(counts, (1, 2, 3))]
        args = [X] + [part for pair in lists for part in pair]
        max_iter, alpha = float(rng.integers(0, 60)), float(rng.random())
        assert_same_bits(graphmatch.dravel(*args, max_iter, alpha),
                         mex.call("dravel", 1, *args, max_iter, alpha)[0], f"dravel {trial}")
        weighted, mode = float(trial % 2), float(rng.integers(-1, 4))
        Xout, score = graphmatch.sunmere(*args, 0.0, weighted, mode)
        expected = mex.call("sunmere", 2, *args, 0.0, weighted, mode)
        assert_same_bits(Xout, expected[0], f"sunmere {trial}")
        assert_same_bits(score, expected[1], f"sunmere score {trial}")
        indices, values = lists[2]
        assert_same_bits(graphmatch.tolbin(indices, values, X), mex.call("tolbin", 1, indices, values, X)[0],
                         f"tolbin {trial}")


@pytest.mark.parametrize("n1, n2, nT", [(3, 3, 1), (5, 2, 4), (8, 7, 30), (4, 0, 0), (6, 12, 50)])
def test_descriptors(mex, n1, n2, nT):
    rng = np.random.default_rng(n1 * 1000 + n2)
    P1, P2 = rng.normal(size=(2, n1)), rng.normal(size=(2, n2))
    T = rng.integers(0, n1, (3, nT))
    F1, F2 = graphmatch.ostrane(P1, P2, T)
    expected = mex.call("ostrane", 2, P1, P2, T, np.zeros((0, 0)))
    assert_same_bits(F1, expected[0], "F1")
    assert_same_bits(F2, expected[1], "F2")
