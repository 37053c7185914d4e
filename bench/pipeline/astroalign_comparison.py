#!/usr/bin/python3
"""graphmatch match against astroalign (Debian python3-astroalign: triangle
invariants and RANSAC) on the same draws, side by side: share of inliers
matched right and wall time per problem, as a user runs each.

Each draw is N points uniform in the unit square against the same points
under a random similarity with noise of F times the mean nearest-neighbour
distance (tools/make-point-sets.py). graphmatch runs as a program on the
problem's CSV files; astroalign is timed in this process from the arrays,
for find_transform and the nearest set-2 point to each transformed set-1
point. astroalign reads only its first max_control_points points of each set
(which, in shuffled sets, share few correspondences), so it is given all of
them, and its pixel tolerance is set to five times the noise in set 2's
units. A draw astroalign cannot align counts as 0% for it.

    bench/pipeline/astroalign_comparison.py --graphmatch build/graphmatch --points 500 --noise-spacing 0.05 --trials 20
"""

import argparse
import importlib.util
import os
import statistics
import subprocess
import sys
import tempfile
import time

import numpy as np

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))


def load_tool(name, file):
    sys.dont_write_bytecode = True  # no __pycache__ in the source tree
    location = importlib.util.spec_from_file_location(name, os.path.join(ROOT, "tools", file))
    module = importlib.util.module_from_spec(location)
    location.loader.exec_module(module)
    return module


def share_right(match, truth):
    """match: set-2 index per set-1 point (-1 for none); truth: rows (i, a)."""
    return float(np.mean([match[i] == a for i, a in truth]))


def run_graphmatch(program, first_csv, second_csv, method, folder):
    out = os.path.join(folder, "matches.csv")
    start = time.perf_counter()
    subprocess.run([program, "match", first_csv, second_csv, "-o", out, "--method", method], check=True,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    seconds = time.perf_counter() - start
    rows = np.loadtxt(out, delimiter=",", skiprows=1, ndmin=2)
    match = np.full(int(rows[:, 0].max()) + 1 if len(rows) else 0, -1)
    for p1, p2, _ in rows:
        match[int(p1) - 1] = int(p2) - 1
    return match, seconds


def run_astroalign(astroalign, first, second, tolerance):
    astroalign.PIXEL_TOL = tolerance
    start = time.perf_counter()
    try:
        transform, _ = astroalign.find_transform(first, second, max_control_points=max(len(first), len(second)))
        moved = transform(first)
        d2 = ((moved[:, None, :] - second[None, :, :]) ** 2).sum(axis=2)
        match = d2.argmin(axis=1)
    except Exception:  # astroalign raises when it finds no transform
        match = np.full(len(first), -1)
    return match, time.perf_counter() - start


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--graphmatch", required=True, help="the graphmatch program")
    parser.add_argument("--points", type=int, default=500)
    parser.add_argument("--noise-spacing", type=float, default=0.05)
    parser.add_argument("--trials", type=int, default=20)
    parser.add_argument("--seed", type=int, default=1)
    arguments = parser.parse_args(argv)
    import astroalign

    generator = load_tool("make_point_sets", "make-point-sets.py")
    results = {name: ([], []) for name in ("graphmatch walk", "graphmatch power", "astroalign")}
    with tempfile.TemporaryDirectory() as folder:
        for trial in range(arguments.trials):
            first, second, truth, sigma = generator.make_problem(arguments.points, "uniform", 0, 0, None,
                                                                 arguments.noise_spacing, arguments.seed + trial)
            first_csv, second_csv = os.path.join(folder, "first.csv"), os.path.join(folder, "second.csv")
            generator.write_points(first_csv, first)
            generator.write_points(second_csv, second)
            for method in ("walk", "power"):
                match, seconds = run_graphmatch(arguments.graphmatch, first_csv, second_csv, method, folder)
                results["graphmatch " + method][0].append(share_right(match, truth))
                results["graphmatch " + method][1].append(seconds)
            # Five times the noise in set 2's units (its scale is at most 1.5).
            match, seconds = run_astroalign(astroalign, first, second, 5.0 * 1.5 * sigma)
            results["astroalign"][0].append(share_right(match, truth))
            results["astroalign"][1].append(seconds)
    print(f"{arguments.points} points against the same under a similarity, noise {arguments.noise_spacing} x spacing, "
          f"{arguments.trials} draws from seed {arguments.seed}")
    print(f"{'method':<18} {'accuracy %':>16} {'median s':>9} {'time / astroalign':>18}")
    reference = statistics.median(results["astroalign"][1])
    for name, (accuracy, seconds) in results.items():
        mean = 100 * statistics.mean(accuracy)
        error = 100 * statistics.stdev(accuracy) / len(accuracy) ** 0.5 if len(accuracy) > 1 else 0.0
        median = statistics.median(seconds)
        print(f"{name:<18} {mean:>9.1f} ± {error:<4.1f} {median:>9.3f} {median / reference:>18.2f}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
