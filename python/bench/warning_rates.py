"""How often match_points warns, and which warning, on synthetic problems:
clean ones (the answer in them, noise and outliers as given), the same with
set 2 mirrored, and set 2 replaced by unrelated points. A warning should
come on the second and third kinds and never on the first.

    python3 python/bench/warning_rates.py [--trials 10] [--jobs 4] [--large]

Each row: the problem, its number of runs (trials x both methods), the mean
share of inliers matched right, and the count of each warning code. --large
adds sets of 1,000 and 5,000 points (the seed-and-grow path).
"""
import argparse
import collections
import warnings
from concurrent.futures import ThreadPoolExecutor

import numpy as np

import graphmatch

CLEAN = [(10, 0, 0.0), (10, 3, 0.01), (20, 0, 0.02), (20, 5, 0.01), (40, 10, 0.01), (60, 0, 0.01),
         (60, 15, 0.01), (100, 25, 0.005)]
LARGE = [(1000, 250, 0.001), (5000, 0, 0.0005)]
ODD = [(10, 0, 0.0), (20, 0, 0.01), (30, 0, 0.02), (60, 0, 0.01), (100, 0, 0.005)]


def problem(kind, inliers, outliers, noise, seed):
    P1, P2, truth = graphmatch.synthetic_problem(inliers, outliers, noise, seed)
    if kind == "mirrored":
        P2 = P2 * [1.0, -1.0]
    elif kind == "unrelated":
        P2 = np.random.default_rng(seed).random(P2.shape)
    return P1, P2, truth, inliers


def run(task):
    kind, inliers, outliers, noise, seed, method = task
    P1, P2, truth, n = problem(kind, inliers, outliers, noise, seed)
    result = graphmatch.match_points(P1, P2, method, seed)
    return task[:4], float(np.mean(result.match[:n] == truth[:n])), [w.code for w in result.warnings]


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--trials", type=int, default=10)
    parser.add_argument("--jobs", type=int, default=4)
    parser.add_argument("--large", action="store_true")
    options = parser.parse_args()
    # Counted from the results; set once, as catch_warnings is not thread-safe.
    warnings.simplefilter("ignore", graphmatch.MatchWarning)
    settings = [("clean",) + s for s in CLEAN + (LARGE if options.large else [])]
    settings += [(kind,) + s for kind in ("mirrored", "unrelated") for s in ODD]
    tasks = [s + (seed, method) for s in settings for seed in range(1, options.trials + 1)
             for method in ("walk", "power")]
    rows = collections.OrderedDict((s, [0, 0.0, collections.Counter()]) for s in settings)
    with ThreadPoolExecutor(max_workers=options.jobs) as pool:
        for setting, accuracy, codes in pool.map(run, tasks):
            row = rows[setting]
            row[0] += 1
            row[1] += accuracy
            row[2].update(codes)
    print(f"{'problem':>10} {'inliers':>7} {'outliers':>8} {'noise':>7} {'runs':>4} {'accuracy':>8}  warnings")
    for (kind, inliers, outliers, noise), (runs, accuracy, codes) in rows.items():
        listed = " ".join(f"{code}={count}" for code, count in sorted(codes.items())) or "-"
        print(f"{kind:>10} {inliers:>7} {outliers:>8} {noise:>7.4f} {runs:>4} {accuracy / runs:>8.2f}  {listed}")


if __name__ == "__main__":
    main()
