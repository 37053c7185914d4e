"""How often match_points warns, and which warning, on synthetic problems:
clean ones (the answer in them, noise and outliers as given), the same with
set 2 mirrored, set 2 replaced by unrelated points, and (--hostile) problems
where a chance placement fits well (a set 2 much denser than set 1) or
another answer fits as well (a grid). A warning should come on every result
that is wrong, and on none of the clean ones.

    python3 python/bench/warning_rates.py [--trials 10] [--jobs 4] [--large]
                                          [--hostile] [--hostile-trials 40]

Each row: the problem, its number of runs (trials x both methods), the mean
share of the scored points matched right, how many runs matched fewer than
half of them right and had no warning (silent: the wrong answers given as
sound), how many matched at least half right and had one (warned), and the
count of each warning code. --large adds sets of 1,000 and 5,000 points (the
seed-and-grow path). The hostile rows, each drawn --hostile-trials times:
- unrelated10: n uniform points against 10 n others (no answer: every run is
  wrong, and each should be warned);
- outliers90: n uniform points, and in set 2 their images under a random
  similarity with noise among 9 n outliers drawn over the same area;
- half-dense: 100 points, 50 of them in set 2 under a similarity with noise,
  among 450 others over the same area (set 2 five times as dense as set 1);
  the 50 are scored;
- grid: a k x k grid against itself under a random rotation, scale and
  shift; a grid matches itself turned by 90 degrees or shifted by a row
  about as well, so the answer is ambiguous and should be called so.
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
# (kind, points of set 1, points of set 2, noise); a grid's size is its side.
HOSTILE = [("unrelated10", 100, 1000, 0.0), ("unrelated10", 200, 2000, 0.0), ("outliers90", 100, 1000, 0.005),
           ("outliers90", 200, 2000, 0.005), ("half-dense", 100, 500, 0.005), ("grid", 100, 100, 0.0)]


def similarity(rng):
    """A random similarity: a rotation, a scale in [0.5, 1.5] and a shift."""
    angle, scale = rng.uniform(-np.pi, np.pi), rng.uniform(0.5, 1.5)
    rotation = scale * np.array([[np.cos(angle), -np.sin(angle)], [np.sin(angle), np.cos(angle)]])
    shift = rng.uniform(-1.0, 1.0, 2)
    return lambda points: points @ rotation.T + shift


def shuffled(rng, moved, partners):
    """moved in random order, and where each of its first `partners` went."""
    order = rng.permutation(len(moved))
    return moved[order], np.argsort(order)[:partners]


def hostile(kind, n1, n2, noise, seed):
    """(P1, P2, truth, scored): truth[i] is the set-2 index of set-1 point
    i, -1 where it has none; the first `scored` points are scored."""
    rng = np.random.default_rng(seed)
    if kind == "unrelated10":
        return rng.random((n1, 2)), rng.random((n2, 2)), np.full(n1, -1), n1
    if kind == "grid":
        P1 = np.stack(np.meshgrid(np.arange(n1), np.arange(n1)), -1).reshape(-1, 2) / n1
        P2, truth = shuffled(rng, similarity(rng)(P1), len(P1))
        return P1, P2, truth, len(P1)
    P1 = rng.random((n1, 2))
    partners = n1 if kind == "outliers90" else n1 // 2
    # The outliers are drawn in set 1's square and moved with the partners.
    move = similarity(rng)
    inliers = move(P1[:partners]) + noise * rng.standard_normal((partners, 2))
    P2, truth = shuffled(rng, np.vstack([inliers, move(rng.random((n2 - partners, 2)))]), partners)
    return P1, P2, np.concatenate([truth, np.full(n1 - partners, -1)]), partners


def problem(kind, inliers, outliers, noise, seed):
    if kind in {k for k, *_ in HOSTILE}:
        return hostile(kind, inliers, outliers, noise, seed)
    P1, P2, truth = graphmatch.synthetic_problem(inliers, outliers, noise, seed)
    if kind == "mirrored":
        P2 = P2 * [1.0, -1.0]
    elif kind == "unrelated":
        P2 = np.random.default_rng(seed).random(P2.shape)
    return P1, P2, truth, inliers


def sizes(setting):
    """Set 1's and set 2's sizes and the number of points scored."""
    kind, a, b, _ = setting
    if kind in ("unrelated10", "outliers90", "half-dense"):
        scored = {"unrelated10": 0, "outliers90": a, "half-dense": a // 2}[kind]
        n1, n2 = a, b
    elif kind == "grid":
        n1 = n2 = scored = a * a
    else:
        n1, n2, scored = a + b, a + b, a
    return f"{n1:>6} {n2:>6} {scored:>6}"


def run(task):
    kind, inliers, outliers, noise, seed, method = task
    P1, P2, truth, n = problem(kind, inliers, outliers, noise, seed)
    result = graphmatch.match_points(P1, P2, method, seed)
    right = float(np.mean((result.match[:n] == truth[:n]) & (truth[:n] >= 0)))
    return task[:4], right, [w.code for w in result.warnings]


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--trials", type=int, default=10)
    parser.add_argument("--jobs", type=int, default=4)
    parser.add_argument("--large", action="store_true")
    parser.add_argument("--hostile", action="store_true")
    parser.add_argument("--hostile-trials", type=int, default=40)
    options = parser.parse_args()
    # Counted from the results; set once, as catch_warnings is not thread-safe.
    warnings.simplefilter("ignore", graphmatch.MatchWarning)
    settings = [("clean",) + s for s in CLEAN + (LARGE if options.large else [])]
    settings += [(kind,) + s for kind in ("mirrored", "unrelated") for s in ODD]
    trials = {s: options.trials for s in settings}
    if options.hostile:
        trials.update((s, options.hostile_trials) for s in HOSTILE)
        settings += HOSTILE
    tasks = [s + (seed, method) for s in settings for seed in range(1, trials[s] + 1)
             for method in ("walk", "power")]
    rows = collections.OrderedDict((s, [0, 0.0, 0, 0, collections.Counter()]) for s in settings)
    with ThreadPoolExecutor(max_workers=options.jobs) as pool:
        for setting, accuracy, codes in pool.map(run, tasks):
            row = rows[setting]
            row[0] += 1
            row[1] += accuracy
            row[2] += accuracy < 0.5 and not codes
            row[3] += accuracy >= 0.5 and bool(codes)
            row[4].update(codes)
    print(f"{'problem':>11} {'set 1':>6} {'set 2':>6} {'scored':>6} {'noise':>7} {'runs':>4} {'accuracy':>8} "
          f"{'silent':>6} {'warned':>6}  warnings")
    for setting, (runs, accuracy, silent, warned, codes) in rows.items():
        kind, noise = setting[0], setting[3]
        listed = " ".join(f"{code}={count}" for code, count in sorted(codes.items())) or "-"
        print(f"{kind:>11} {sizes(setting)} {noise:>7.4f} {runs:>4} {accuracy / runs:>8.2f} {silent:>6} {warned:>6}  "
              f"{listed}")


if __name__ == "__main__":
    main()
