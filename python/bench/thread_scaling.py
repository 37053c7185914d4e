#!/usr/bin/env python3
"""How much faster a batch of calls runs on several threads than on one.

The module releases the interpreter lock while a core runs, so a thread pool
should approach the number of threads on a machine with that many free cores.
Prints, for each kind of call, the time of the batch on one thread, on
--threads threads, and their ratio; takes the best of --repeats runs.

    python3 thread_scaling.py --threads 4
"""
import argparse
import time
from concurrent.futures import ThreadPoolExecutor

import numpy as np

import graphmatch


def workloads(size):
    rng = np.random.default_rng(1)
    M = N = size
    X = rng.random((M, N))
    idx3 = rng.integers(0, M * N, (40 * M * N, 3))
    val3 = rng.random(len(idx3))
    empty1, empty2 = np.zeros((0, 1), np.int32), np.zeros((0, 2), np.int32)
    problems = [graphmatch.synthetic_problem(inliers=30, outliers=5, noise=0.01, seed=s) for s in range(8)]
    return {
        "dravel": lambda k: graphmatch.dravel(X, empty1, [], empty2, [], idx3, val3, 30, 0.2),
        "sunmere": lambda k: graphmatch.sunmere(X, empty1, [], empty2, [], idx3, val3, 0, 1, 2),
        "match_points": lambda k: graphmatch.match_points(problems[k % 8][0], problems[k % 8][1], "walk", k),
    }


def best_time(run, calls, threads, repeats):
    best = float("inf")
    with ThreadPoolExecutor(max_workers=threads) as pool:
        for _ in range(repeats):
            start = time.perf_counter()
            list(pool.map(run, range(calls)))
            best = min(best, time.perf_counter() - start)
    return best


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--threads", type=int, default=4)
    parser.add_argument("--calls", type=int, default=32)
    parser.add_argument("--repeats", type=int, default=3)
    parser.add_argument("--size", type=int, default=30, help="M = N of the matcher calls")
    args = parser.parse_args()
    print(f"{'call':>14} {'1 thread s':>12} {str(args.threads) + ' threads s':>12} {'speed-up':>9}")
    for name, run in workloads(args.size).items():
        one = best_time(run, args.calls, 1, args.repeats)
        many = best_time(run, args.calls, args.threads, args.repeats)
        print(f"{name:>14} {one:12.3f} {many:12.3f} {one / many:9.2f}")


if __name__ == "__main__":
    main()
