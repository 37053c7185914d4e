"""Calls from several threads at once give the single-threaded results: the
cores keep no state, and the module releases the interpreter lock around them."""
from concurrent.futures import ThreadPoolExecutor

import numpy as np

import graphmatch
from conftest import assert_same_bits


def calls():
    """A mix of calls of every function, each with its own inputs."""
    rng = np.random.default_rng(11)
    made = []
    for n in range(12):
        M, N, count = 4 + n % 3, 5, 60 + 10 * n
        X = rng.random((M, N))
        idx3 = rng.integers(0, M * N, (count, 3))
        val3 = rng.random(count)
        made.append(lambda X=X, i=idx3, v=val3: graphmatch.dravel(
            X, np.zeros((0, 1), int), [], np.zeros((0, 2), int), [], i, v, 50, 0.2))
        made.append(lambda X=X, i=idx3, v=val3, mode=n % 4: graphmatch.sunmere(
            X, i[:5, :1], v[:5], i[:7, :2], v[:7], i, v, 0, n % 2, mode))
        made.append(lambda X=X, i=idx3, v=val3: graphmatch.tolbin(i, v, X))
        P1, P2 = rng.random((2, 8)), rng.random((2, 6))
        T = rng.integers(0, 8, (3, 20))
        made.append(lambda P1=P1, P2=P2, T=T: graphmatch.ostrane(P1, P2, T))
    for seed in range(4):
        P1, P2, _ = graphmatch.synthetic_problem(inliers=15, outliers=3, noise=0.01, seed=seed)
        for method in ("walk", "power"):
            made.append(lambda P1=P1, P2=P2, m=method, s=seed: graphmatch.match_points(P1, P2, m, s))
    return made


def flat(result):
    parts = result if isinstance(result, tuple) else (result,)
    return [np.asarray(p, dtype=np.float64) for p in parts]


def test_threads_give_the_serial_results():
    work = calls()
    serial = [flat(call()) for call in work]
    with ThreadPoolExecutor(max_workers=4) as pool:
        for _ in range(3):
            threaded = list(pool.map(lambda call: flat(call()), work))
            for k, (got, expected) in enumerate(zip(threaded, serial)):
                for a, b in zip(got, expected):
                    assert_same_bits(a, b, f"call {k}")


def test_one_input_shared_by_many_threads_is_left_alone():
    P1, P2, _ = graphmatch.synthetic_problem(inliers=12, seed=4)
    P1.flags.writeable = P2.flags.writeable = False
    expected = graphmatch.match_points(P1, P2, "walk", 9)
    with ThreadPoolExecutor(max_workers=4) as pool:
        results = list(pool.map(lambda _: graphmatch.match_points(P1, P2, "walk", 9), range(8)))
    for match, confidence in results:
        assert np.array_equal(match, expected[0])
        assert_same_bits(confidence, expected[1])


def test_index_arrays_written_during_a_call_cannot_crash_it():
    """Another thread writes out-of-range values into the caller's own index
    array while the call runs without the lock: each call checks and reads a
    copy, so it returns a correct score or refuses the call, and never reads
    out of bounds."""
    import threading

    rows = 2_000_000
    rng = np.random.default_rng(5)
    X = rng.random((50, 40))
    values = rng.random(rows)
    indices = np.asfortranarray(rng.integers(0, X.size, (rows, 3)).astype(np.int32))
    expected = graphmatch.tolbin(indices.copy(order="F"), values, X)
    clean = indices.copy(order="F")
    stop = threading.Event()

    def scribble():
        while not stop.is_set():
            indices[rows // 2:rows // 2 + 1000, :] = 2**30
            indices[rows // 2:rows // 2 + 1000, :] = clean[rows // 2:rows // 2 + 1000, :]

    writer = threading.Thread(target=scribble)
    writer.start()
    try:
        outcomes = set()
        for _ in range(20):
            try:
                score = graphmatch.tolbin(indices, values, X)
                assert score == expected
                outcomes.add("score")
            except ValueError as refused:
                assert str(refused).startswith("argument number 1 should hold indices from 0 to"), refused
                outcomes.add("refused")
            for call in (lambda: graphmatch.dravel(X, np.zeros((0, 1), int), [], np.zeros((0, 2), int), [],
                                                   indices[:200_000], values[:200_000], 2, 0.2),
                         lambda: graphmatch.sunmere(X, indices[:10, :1], values[:10], indices[:10, :2],
                                                    values[:10], indices[:200_000], values[:200_000], 0, 1, 2)):
                try:
                    call()
                except ValueError:
                    pass
    finally:
        stop.set()
        writer.join()
    assert outcomes
