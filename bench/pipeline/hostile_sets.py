#!/usr/bin/python3
"""Time, peak memory and warnings of `graphmatch match` on the point sets
that make a matcher work hardest for nothing: unrelated sets, identical
points, collinear, clustered and gridded sets and one dense blob, beside a
related pair of the same size, for the program of this tree (--new) and that
of a previous source tree, side by side in one run.

    python3 bench/pipeline/hostile_sets.py --new build/graphmatch [--previous DIR | --baseline COMMIT]
        [--sizes 2000,200000] [--method walk] [--timeout 900] [--cpu N]

Each kind is written once per size (numpy's MT19937, seeded), and each
program matches it once, old and new alternating, pinned to one CPU. The
table gives each run's wall time, its ratio to the related pair of the same
size and program, the ratio new / old, the peak resident memory, the exit
code, the warnings of the report and, where the truth is known, the share of
set 1 matched to its true partner. The previous program is built as
bench/pipeline/pipeline_bench.py builds it (--previous DIR, or the commit --baseline,
default HEAD).
"""

import argparse
import importlib.util
import json
import os
import shutil
import subprocess
import sys
import tempfile

import numpy as np

HERE = os.path.dirname(os.path.abspath(__file__))


def load(name, path):
    sys.dont_write_bytecode = True  # no __pycache__ in the source tree
    found = importlib.util.spec_from_file_location(name, path)
    module = importlib.util.module_from_spec(found)
    found.loader.exec_module(module)
    return module


pipeline_bench = load("pipeline_bench", os.path.join(HERE, "pipeline_bench.py"))


def similarity(random, points):
    angle, scale = random.uniform(0, 2 * np.pi), random.uniform(0.5, 1.5)
    rotation = scale * np.array([[np.cos(angle), -np.sin(angle)], [np.sin(angle), np.cos(angle)]])
    return points @ rotation.T + random.uniform(-1, 1, 2)


def related(random, first, noise):
    """Set 2: set 1 with Gaussian noise, under a random similarity, shuffled;
    and the truth, the set-2 row of each set-1 row."""
    order = random.permutation(len(first))
    second = similarity(random, first + random.normal(0, 1, first.shape) * noise)[order]
    return second, np.argsort(order)


def make(kind, n, random):
    """The two sets of one kind, and the truth (None when there is none)."""
    spacing = 0.5 / np.sqrt(n)
    if kind == "related":
        first = random.random_sample((n, 2))
        return (first, *related(random, first, 0.1 * spacing))
    if kind == "unrelated":
        return random.random_sample((n, 2)), random.random_sample((n, 2)), None
    if kind == "identical":
        return np.full((n, 2), 0.5), np.full((n, 2), 0.5), None
    if kind == "collinear":
        return (np.c_[random.random_sample(n), np.zeros(n)], np.c_[random.random_sample(n), np.zeros(n)], None)
    if kind == "clustered":
        centres = random.random_sample((10, 2))
        first = centres[random.randint(0, 10, n)] + random.normal(0, 0.01, (n, 2))
        return (first, *related(random, first, 0.01 * spacing))
    if kind == "gridded":
        side = int(np.sqrt(n))
        first = np.stack(np.meshgrid(np.arange(side), np.arange(side)), -1).reshape(-1, 2).astype(float)
        return (first, *related(random, first, 0.01))
    if kind == "blob":
        first = random.random_sample((n, 2))
        inside = int(0.99 * n)
        first[:inside] = 0.5 + random.random_sample((inside, 2)) * 0.01
        return (first, *related(random, first, 0.001 * spacing))
    raise ValueError(kind)


KINDS = ["related", "unrelated", "identical", "collinear", "clustered", "gridded", "blob"]


class Result:
    def __init__(self, status, seconds=None, peak_mib=None, warnings=(), accuracy=None):
        self.status, self.seconds, self.peak_mib = status, seconds, peak_mib
        self.warnings, self.accuracy = list(warnings), accuracy


def run(pin, program, prefix, method, work, timeout, truth):
    output, report, errors = (os.path.join(work, name) for name in ("out.csv", "report.json", "err.txt"))
    for path in (output, report):
        if os.path.exists(path):
            os.remove(path)
    # GNU time, where there is one, reports the program's own peak: the
    # wait4 of a child forked from this interpreter counts its pages too.
    peak_path = os.path.join(work, "peak.txt")
    timer = ["/usr/bin/time", "-o", peak_path, "-f", "%M"] if os.access("/usr/bin/time", os.X_OK) else []
    argv = pin + timer + [program, "match", prefix + "-first.csv", prefix + "-second.csv", "-o", output,
                          "--report", report, "--method", method]
    finished, code, seconds, usage = pipeline_bench.timed_run(argv, errors, timeout)
    if not finished:
        return Result("timeout")
    peak = usage.ru_maxrss / 1024.0
    if timer:
        try:
            with open(peak_path) as f:
                peak = int(f.read().split()[-1]) / 1024.0
        except (OSError, ValueError, IndexError):
            pass
    if code != 0:
        return Result(f"exit {code}", seconds, peak)
    with open(report) as f:
        codes = [w["code"] for w in json.load(f)["warnings"]]
    accuracy = None
    if truth is not None:
        pairs = np.loadtxt(output, delimiter=",", skiprows=1, ndmin=2).astype(int)
        right = np.sum(truth[pairs[:, 0] - 1] == pairs[:, 1] - 1) if len(pairs) else 0
        accuracy = 100.0 * right / len(truth)
    return Result("ok", seconds, peak, sorted(set(codes)), accuracy)


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    pipeline_bench.add_program_options(parser)
    parser.add_argument("--sizes", default="2000,200000", help="points per set, comma-separated")
    parser.add_argument("--kinds", default=",".join(KINDS))
    parser.add_argument("--method", default="walk", choices=["walk", "power"])
    parser.add_argument("--timeout", type=float, default=900.0, help="seconds before a run is stopped")
    parser.add_argument("--cpu", type=int, help="CPU to run on (default: the last one allowed)")
    args = parser.parse_args(argv)

    new_program = os.path.abspath(args.new)
    cpu = args.cpu if args.cpu is not None else max(os.sched_getaffinity(0))
    pin = ["taskset", "-c", str(cpu)] if shutil.which("taskset") else []
    sizes = [int(s) for s in args.sizes.split(",")]
    kinds = args.kinds.split(",")
    work = tempfile.mkdtemp(prefix="graphmatch-hostile-")
    try:
        if args.previous:
            source = os.path.abspath(args.previous)
            old_name = source
            build = os.path.abspath(args.previous_build) if args.previous_build else os.path.join(work, "build")
        else:
            commit = pipeline_bench.git("rev-parse", "--verify", args.baseline + "^{commit}")
            old_name = f"{args.baseline} = {commit[:10]}"
            source = os.path.join(work, "source")
            os.makedirs(source)
            archive = subprocess.Popen(["git", "-C", pipeline_bench.ROOT, "archive", commit], stdout=subprocess.PIPE)
            subprocess.run(["tar", "-x", "-C", source], stdin=archive.stdout, check=True)
            archive.stdout.close()
            archive.wait()
            build = os.path.join(work, "build")
        pipeline_bench.log(f"building graphmatch of {old_name}...")
        old_program = pipeline_bench.build_graphmatch(args.cmake, source, build, args.jobs, old_name)

        rows = []
        for n in sizes:
            for seed, kind in enumerate(kinds):
                first, second, truth = make(kind, n, np.random.RandomState(1000 * seed + 7))
                prefix = os.path.join(work, f"{kind}{n}")
                np.savetxt(prefix + "-first.csv", first, delimiter=",", fmt="%.17g")
                np.savetxt(prefix + "-second.csv", second, delimiter=",", fmt="%.17g")
                results = {}
                for tree, program in (("old", old_program), ("new", new_program)):
                    results[tree] = run(pin, program, prefix, args.method, work, args.timeout, truth)
                    r = results[tree]
                    pipeline_bench.log(f"  {kind} {n} {tree}: {r.status}"
                                       + (f" {r.seconds:.2f} s {r.peak_mib:.0f} MiB" if r.seconds else ""))
                rows.append((n, kind, results))

        print(f"\n`graphmatch match FIRST.csv SECOND.csv -o OUT.csv --report R.json --method {args.method}`, one "
              f"process per run{' on CPU ' + str(cpu) if pin else ' (not pinned: no taskset)'}; time = wall time "
              "of the run; ÷ related = its ratio to the related pair of the same size and program; peak = largest "
              "resident memory; accuracy = share of set 1 matched to its true partner.")
        print(f"old: {old_name}\nnew: {args.new}\n")
        print("| points | kind | old s | new s | new / old | old ÷ related | new ÷ related | old peak MiB "
              "| new peak MiB | old warnings | new warnings | old accuracy | new accuracy |")
        print("|---|---|---|---|---|---|---|---|---|---|---|---|---|")
        reference = {(n, tree): results[tree].seconds for n, kind, results in rows if kind == "related"
                     for tree in ("old", "new")}
        for n, kind, results in rows:
            old, new = results["old"], results["new"]
            cells = [f"{r.seconds:.2f}" if r.status == "ok" else r.status for r in (old, new)]
            cells.append(f"{new.seconds / old.seconds:.2f}" if old.status == new.status == "ok" else "–")
            for tree, r in (("old", old), ("new", new)):
                base = reference.get((n, tree))
                cells.append(f"{r.seconds / base:.2f}" if r.status == "ok" and base else "–")
            cells += [f"{r.peak_mib:.0f}" if r.peak_mib else "–" for r in (old, new)]
            cells += [", ".join(r.warnings) or "none" if r.status == "ok" else "–" for r in (old, new)]
            cells += [f"{r.accuracy:.1f}%" if r.accuracy is not None else "–" for r in (old, new)]
            print(f"| {n:,} | {kind} | " + " | ".join(cells) + " |")
        return 1 if any(results["new"].status not in ("ok", "timeout") for _, _, results in rows) else 0
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
