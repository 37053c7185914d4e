#!/usr/bin/python3
"""Accuracy, precision and time of `graphmatch match` on two views of one
scene that overlap in part, for the program of this tree (--new) and a
previous one, side by side in one run.

    python3 bench/pipeline/overlap_bench.py --new build/graphmatch
        [--previous-program PATH | --previous DIR | --baseline COMMIT]
        [--sizes 1000,10000] [--cases 1:1,1:0.6,0.5:1,0.25:1,0.5:0.6]
        [--trials 3] [--method walk] [--timeout 600] [--cpu N]

A case is overlap:repeatability. One uniform field of points is drawn over
a strip that two unit windows cover, shifted so that they share `overlap` of
their area; each field point is kept in each view with probability
`repeatability` (independently), so that a view holds about N points. View 2
gets Gaussian noise of a tenth of the mean nearest-neighbour spacing
(0.5 / sqrt(N) of a window) per coordinate, then a random similarity (scale
0.5 to 1.5), and is shuffled. The partnered points are those in both views.

The table gives, per program: the share of the partnered points of set 1
matched to their partner (accuracy), the share of the written pairs that are
right (precision), the pairs written, the wall time and its ratio to the
same-set case 1:1 of that size and program, the warnings of the report, and
the ratio of times new / old. Problems are written once (numpy's MT19937,
seeded); old and new run the same files, alternating, pinned to one CPU.
"""

import argparse
import importlib.util
import json
import os
import shutil
import statistics
import subprocess
import sys
import tempfile

import numpy as np

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))


def load(name, path):
    sys.dont_write_bytecode = True  # no __pycache__ in the source tree
    found = importlib.util.spec_from_file_location(name, path)
    module = importlib.util.module_from_spec(found)
    found.loader.exec_module(module)
    return module


pipeline_bench = load("pipeline_bench", os.path.join(HERE, "pipeline_bench.py"))


def make(n, overlap, repeatability, random):
    """The two views and the truth: the set-2 row of each set-1 row, -1
    for a point without partner."""
    width = 2.0 - overlap  # window 1 is [0, 1] x [0, 1], window 2 [1 - overlap, 2 - overlap] x [0, 1]
    count = random.poisson(n / repeatability * width)
    field = np.column_stack([random.uniform(0, width, count), random.uniform(0, 1, count)])
    in1 = (field[:, 0] <= 1.0) & (random.uniform(size=count) < repeatability)
    in2 = (field[:, 0] >= 1.0 - overlap) & (random.uniform(size=count) < repeatability)
    one = np.flatnonzero(in1)
    two = np.flatnonzero(in2)
    first = field[one]
    noise = 0.1 * 0.5 / np.sqrt(n)
    second = field[two] + random.normal(0, noise, (len(two), 2))
    angle, scale = random.uniform(0, 2 * np.pi), random.uniform(0.5, 1.5)
    rotation = scale * np.array([[np.cos(angle), -np.sin(angle)], [np.sin(angle), np.cos(angle)]])
    second = second @ rotation.T + random.uniform(-1, 1, 2)
    order = random.permutation(len(two))  # set-2 row r holds field point two[order[r]]
    second = second[order]
    row_of = {int(two[order[r]]): r for r in range(len(two))}
    truth = np.array([row_of.get(int(p), -1) for p in one])
    return first, second, truth


class Result:
    def __init__(self, status, seconds=None, accuracy=None, precision=None, written=None, warnings=()):
        self.status, self.seconds = status, seconds
        self.accuracy, self.precision, self.written, self.warnings = accuracy, precision, written, warnings


def run(pin, program, prefix, method, work, timeout, truth):
    output, report, errors = (os.path.join(work, name) for name in ("out.csv", "report.json", "err.txt"))
    for path in (output, report):
        if os.path.exists(path):
            os.remove(path)
    argv = pin + [program, "match", prefix + "-first.csv", prefix + "-second.csv", "-o", output,
                  "--report", report, "--method", method]
    finished, code, seconds, _ = pipeline_bench.timed_run(argv, errors, timeout)
    if not finished:
        return Result("timeout")
    if code != 0:
        return Result(f"exit {code}", seconds)
    with open(report) as f:
        codes = sorted({w["code"] for w in json.load(f)["warnings"]})
    pairs = np.loadtxt(output, delimiter=",", skiprows=1, ndmin=2)
    pairs = pairs[:, :2].astype(int) - 1 if len(pairs) else np.zeros((0, 2), int)
    right = int(np.sum(truth[pairs[:, 0]] == pairs[:, 1])) if len(pairs) else 0
    partnered = int(np.sum(truth >= 0))
    accuracy = 100.0 * right / partnered if partnered else float("nan")
    precision = 100.0 * right / len(pairs) if len(pairs) else float("nan")
    return Result("ok", seconds, accuracy, precision, len(pairs), codes)


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--new", default=os.path.join(ROOT, "build", "graphmatch"))
    parser.add_argument("--previous-program", help="a built graphmatch to compare with")
    parser.add_argument("--previous", help="a previous source tree, built in a temporary folder")
    parser.add_argument("--baseline", default="HEAD", help="else this commit of this repository")
    parser.add_argument("--sizes", default="1000,10000")
    parser.add_argument("--cases", default="1:1,1:0.6,0.5:1,0.25:1,0.5:0.6")
    parser.add_argument("--trials", type=int, default=3)
    parser.add_argument("--method", default="walk")
    parser.add_argument("--timeout", type=float, default=600.0)
    parser.add_argument("--cpu", type=int, default=None)
    parser.add_argument("--seed", type=int, default=1)
    arguments = parser.parse_args(argv)

    pin = ["taskset", "-c", str(arguments.cpu)] if arguments.cpu is not None and shutil.which("taskset") else []
    work = tempfile.mkdtemp(prefix="overlap-bench-")
    try:
        previous = arguments.previous_program
        if previous is None:
            source = arguments.previous
            if source is None:
                source = os.path.join(work, "previous-source")
                os.makedirs(source)
                archive = subprocess.run(["git", "-C", ROOT, "archive", arguments.baseline], check=True,
                                         capture_output=True).stdout
                subprocess.run(["tar", "-x", "-C", source], input=archive, check=True)
            previous = pipeline_bench.build_graphmatch("cmake", source, os.path.join(work, "previous-build"),
                                                       os.cpu_count() or 2, "the previous tree")
        programs = [("old", previous), ("new", os.path.abspath(arguments.new))]
        sizes = [int(s) for s in arguments.sizes.split(",")]
        cases = [tuple(float(v) for v in c.split(":")) for c in arguments.cases.split(",")]
        random = np.random.Generator(np.random.MT19937(arguments.seed))
        rows = []
        for n in sizes:
            for overlap, repeatability in cases:
                results = {name: [] for name, _ in programs}
                for trial in range(arguments.trials):
                    first, second, truth = make(n, overlap, repeatability, random)
                    prefix = os.path.join(work, "problem")
                    np.savetxt(prefix + "-first.csv", first, delimiter=",", fmt="%.17g")
                    np.savetxt(prefix + "-second.csv", second, delimiter=",", fmt="%.17g")
                    for name, program in programs:
                        r = run(pin, program, prefix, arguments.method, work, arguments.timeout, truth)
                        results[name].append(r)
                        print(f"{n} {overlap}:{repeatability} trial {trial} {name}: {r.status} "
                              f"acc {r.accuracy} prec {r.precision} pairs {r.written} {r.seconds} s {r.warnings}",
                              file=sys.stderr, flush=True)
                rows.append((n, overlap, repeatability, len(first), len(second), int(np.sum(truth >= 0)), results))

        def mean(values):
            values = [v for v in values if v is not None and v == v]
            return statistics.mean(values) if values else float("nan")

        same = {}
        for n, overlap, repeatability, _, _, _, results in rows:
            if overlap == 1.0 and repeatability == 1.0:
                for name in results:
                    same[(n, name)] = mean([r.seconds for r in results[name]])
        print(f"{arguments.trials} trials per row, --method {arguments.method}; accuracy over the partnered "
              "points of set 1, precision over the pairs written; time ratio to the 1:1 case of that size\n")
        print("| N | overlap | repeatability | n1 / n2 / partnered (last trial) | old accuracy | old precision | "
              "new accuracy | new precision | old time | new time | new / old | new time / same-set | "
              "old warnings | new warnings |")
        print("|---|---|---|---|---|---|---|---|---|---|---|---|---|---|")
        for n, overlap, repeatability, n1, n2, partnered, results in rows:
            o, w = results["old"], results["new"]
            ot, nt = mean([r.seconds for r in o]), mean([r.seconds for r in w])
            base = same.get((n, "new"), float("nan"))
            warnings = lambda rs: ",".join(sorted({c for r in rs for c in r.warnings})) or "-"
            failed = lambda rs: "".join(f" ({r.status})" for r in rs if r.status != "ok")
            print(f"| {n:,} | {overlap:g} | {repeatability:g} | {n1} / {n2} / {partnered} | "
                  f"{mean([r.accuracy for r in o]):.1f}%{failed(o)} | {mean([r.precision for r in o]):.1f}% | "
                  f"{mean([r.accuracy for r in w]):.1f}%{failed(w)} | {mean([r.precision for r in w]):.1f}% | "
                  f"{ot:.2f} s | {nt:.2f} s | {nt / ot:.2f} | {nt / base:.2f} | {warnings(o)} | {warnings(w)} |")
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
