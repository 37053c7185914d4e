#!/usr/bin/python3
"""The field's daily case, tens of points: `graphmatch match` with one thread
and with every thread, beside a previous build and beside astroalign (Debian
python3-astroalign), on the same draws, interleaved, as a user runs each.

Each problem is drawn by tools/make-point-sets.py: inliers uniform in the
unit square, outliers added to either set, set 2 under a random similarity
with noise 0.02. graphmatch runs as a whole process on the CSV files (its
default method, walk); astroalign is timed in this process on the arrays
(find_transform with every point a control point, then the nearest set-2
point to each moved set-1 point; a draw it cannot align counts as 0%).
Medians over the draws; accuracy over the inliers, mean ± standard error.

    bench/pipeline/small_problems.py --new build/graphmatch --previous OLD/graphmatch --trials 5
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

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))

# name, inliers, outliers in set 1, outliers in set 2
PROBLEMS = [("20 vs 20", 20, 0, 0), ("25 vs 25", 25, 0, 0), ("30 vs 30", 22, 8, 8), ("20 vs 30", 20, 0, 10),
            ("10 + 200 in set 2", 10, 0, 200)]
NOISE = 0.02


def load(name, path):
    sys.dont_write_bytecode = True  # no __pycache__ in the source tree
    location = importlib.util.spec_from_file_location(name, path)
    module = importlib.util.module_from_spec(location)
    location.loader.exec_module(module)
    return module


# astroalign as the comparison with it runs it, and its scoring.
comparison = load("astroalign_comparison", os.path.join(HERE, "astroalign_comparison.py"))


def run_program(command, first_csv, second_csv, folder, n1):
    out = os.path.join(folder, "matches.csv")
    start = time.perf_counter()
    subprocess.run([command[0], "match", first_csv, second_csv, "-o", out] + command[1:], check=True,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    seconds = time.perf_counter() - start
    match = np.full(n1, -1)
    for p1, p2, _ in np.loadtxt(out, delimiter=",", skiprows=1, ndmin=2):
        match[int(p1) - 1] = int(p2) - 1
    return match, seconds


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--new", default=os.path.join(ROOT, "build", "graphmatch"), help="this build's program")
    parser.add_argument("--previous", help="a previous build's program, timed with its defaults")
    parser.add_argument("--trials", type=int, default=5, help="draws per problem (seeds 1 ..)")
    arguments = parser.parse_args(argv)
    try:
        import astroalign
    except ImportError:
        astroalign = None
        print("astroalign is not installed (Debian: python3-astroalign): its columns are left out")
    generator = comparison.load_tool("make_point_sets", "make-point-sets.py")
    runs = [("one thread", [arguments.new, "--threads", "1"]), ("all threads", [arguments.new])]
    if arguments.previous:
        runs.append(("previous", [arguments.previous]))
    print(f"noise {NOISE}, {arguments.trials} draws per problem, medians of whole-process wall time")
    header = f"{'problem':<19}" + "".join(f"{name + ' s':>15}{'acc %':>12}" for name, _ in runs)
    if astroalign:
        header += f"{'astroalign s':>14}{'acc %':>12}{'1 thread / aa':>15}"
    if arguments.previous:
        header += f"{'1 thread / prev':>17}{'all / prev':>12}"
    print(header)
    with tempfile.TemporaryDirectory() as folder:
        for name, inliers, out1, out2 in PROBLEMS:
            seconds = {label: [] for label, _ in runs}
            right = {label: [] for label, _ in runs}
            seconds["astroalign"], right["astroalign"] = [], []
            for trial in range(arguments.trials):
                first, second, truth, sigma = generator.make_problem(inliers, "uniform", out1, out2, NOISE, None,
                                                                     trial + 1)
                first_csv, second_csv = os.path.join(folder, "first.csv"), os.path.join(folder, "second.csv")
                generator.write_points(first_csv, first)
                generator.write_points(second_csv, second)
                for label, command in runs:
                    match, s = run_program(command, first_csv, second_csv, folder, len(first))
                    seconds[label].append(s)
                    right[label].append(comparison.share_right(match, truth))
                if astroalign:
                    # Five times the noise in set 2's units (its scale is at most 1.5).
                    match, s = comparison.run_astroalign(astroalign, first, second, 5.0 * 1.5 * sigma)
                    seconds["astroalign"].append(s)
                    right["astroalign"].append(comparison.share_right(match, truth))

            def accuracy(label):
                values = right[label]
                error = statistics.stdev(values) / len(values) ** 0.5 if len(values) > 1 else 0.0
                return f"{100 * statistics.mean(values):.0f} ± {100 * error:.0f}"

            median = {label: statistics.median(values) for label, values in seconds.items() if values}
            line = f"{name:<19}" + "".join(f"{median[label]:>15.3f}{accuracy(label):>12}" for label, _ in runs)
            if astroalign:
                line += f"{median['astroalign']:>14.3f}{accuracy('astroalign'):>12}"
                line += f"{median['one thread'] / median['astroalign']:>15.1f}"
            if arguments.previous:
                line += f"{median['one thread'] / median['previous']:>17.2f}"
                line += f"{median['all threads'] / median['previous']:>12.2f}"
            print(line, flush=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
