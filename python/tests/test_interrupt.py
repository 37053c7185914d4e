"""Ctrl-C during a long call: a child Python is sent SIGINT inside dravel,
sunmere and match_points, catches KeyboardInterrupt, and the next call in the
same process returns a result."""
import signal
import subprocess
import sys
import time

import pytest

CHILD = r"""
import signal, sys, time
import numpy as np
import graphmatch

signal.signal(signal.SIGINT, signal.default_int_handler)
rng = np.random.default_rng(7)
M = N = 150
X = np.full((M, N), 1.0 / (M * N))
idx3 = rng.integers(0, M * N, size=(300000, 3)).astype(np.int32)
val3 = rng.random((300000, 1))
e1, v1 = np.zeros((0, 1), np.int32), np.zeros((0, 1))
e2, v2 = np.zeros((0, 2), np.int32), np.zeros((0, 1))

def long_sunmere():
    idx, val = np.tile(idx3, (20, 1)), np.tile(val3, (20, 1))
    while True:
        graphmatch.sunmere(X, e1, v1, e2, v2, idx, val, 0, 1, 2)

def long_match():
    # A large match, for many seconds: 100,000 points and the same under a
    # similarity with a little noise.
    P1 = rng.random((100000, 2)) * 1000
    R = np.array([[0.6, -0.8], [0.8, 0.6]])
    graphmatch.match_points(P1, (P1 @ R.T + rng.normal(0, 0.1, P1.shape))[::-1])

calls = {"dravel": lambda: graphmatch.dravel(X, e1, v1, e2, v2, idx3, val3, 1e9, 4.5625),
         "sunmere": long_sunmere, "match_points": long_match}
name = sys.argv[1]
print("calling", flush=True)
try:
    calls[name]()
    print("returned", flush=True)
except KeyboardInterrupt:
    print("KeyboardInterrupt at %.6f" % time.monotonic(), flush=True)
small = graphmatch.dravel(np.full((2, 2), 0.25), e1, v1, e2, v2, np.array([[0, 1, 3]], np.int32),
                          np.ones((1, 1)), 5, 0.5)
print("after: %.17g" % small.sum(), flush=True)
"""


@pytest.mark.parametrize("name", ["dravel", "sunmere", "match_points"])
def test_sigint_ends_the_call_and_the_next_call_works(name):
    child = subprocess.Popen([sys.executable, "-c", CHILD, name], stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                             text=True, preexec_fn=lambda: signal.signal(signal.SIGINT, signal.SIG_DFL))
    try:
        assert child.stdout.readline() == "calling\n"
        time.sleep(2.0)  # inside the call (match_points: 100,000 points take many seconds)
        assert child.poll() is None, child.communicate()
        child.send_signal(signal.SIGINT)
        out, err = child.communicate(timeout=60)
    finally:
        if child.poll() is None:
            child.kill()
    assert child.returncode == 0, err
    assert "KeyboardInterrupt at" in out and "returned" not in out, (out, err)
    assert out.endswith("after: 1\n"), (out, err)
