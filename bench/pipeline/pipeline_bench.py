#!/usr/bin/python3
"""End-to-end time and peak memory of `graphmatch match` on generated
problems of growing size, for the program of this tree (--new) and that of a
previous source tree, side by side in one run: with --cpus naming more than
one CPU, the new program also on one thread (--threads 1), so that the
curve shows both.

The previous tree is --previous DIR (built in --previous-build), or else the
commit --baseline (default HEAD) unpacked with `git archive` into a temporary
folder and built there; the folder is removed afterwards. Both programs run
the same files, pinned to one CPU (or to --cpus), old and new alternating, and each
(tree, method) run's output is scored against the truth. A run that the
program refuses (exit 3: a set too large for it), that exceeds --timeout or
that fails is named in the table; only a failure of the new program makes
the exit status non-zero.
"""

import argparse
import importlib.util
import os
import select
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
GENERATOR = os.path.join(ROOT, "tools", "make-point-sets.py")


def load_scorer():
    sys.dont_write_bytecode = True  # no __pycache__ in the source tree
    location = importlib.util.spec_from_file_location("score_matches", os.path.join(ROOT, "tools", "score-matches.py"))
    module = importlib.util.module_from_spec(location)
    location.loader.exec_module(module)
    return module


class Problem:
    def __init__(self, label, repetitions, arguments):
        self.label, self.repetitions, self.arguments = label, repetitions, arguments
        self.prefix = None


# Equal sets with noise of a tenth of the point spacing, and a few Gaussian
# inliers hidden among many outliers. Fewer runs of the large problems; the
# quick run keeps the small ones.
PROBLEMS = [
    Problem("100 / 100", 5, ["--inliers", "100", "--noise-spacing", "0.1", "--seed", "100"]),
    Problem("1,000 / 1,000", 3, ["--inliers", "1000", "--noise-spacing", "0.1", "--seed", "1000"]),
    Problem("10,000 / 10,000", 3, ["--inliers", "10000", "--noise-spacing", "0.1", "--seed", "10000"]),
    Problem("100,000 / 100,000", 1, ["--inliers", "100000", "--noise-spacing", "0.1", "--seed", "100000"]),
    Problem("10 / 10 + 200", 5, ["--inliers", "10", "--points", "gaussian", "--outliers-second", "200",
                                 "--noise", "0.01", "--seed", "10"]),
]
QUICK = {"100 / 100", "10 / 10 + 200"}
METHODS = ["walk", "power"]
ROW_SECONDS = 60.0  # a row stops repeating once its runs have taken this long


def log(text):
    print(text, file=sys.stderr, flush=True)


def git(*arguments):
    return subprocess.run(["git", "-C", ROOT, *arguments], check=True, capture_output=True, text=True).stdout.strip()


def build_graphmatch(cmake, source, build, jobs, name):
    """Configures and builds the graphmatch target of `source` in `build`;
    returns the program's path, or exits with the end of the build log."""
    cache = os.path.join(build, "CMakeCache.txt")
    if os.path.exists(cache):  # a build of another source tree: start afresh
        with open(cache) as lines:
            home = next((l.split("=", 1)[1].strip() for l in lines if l.startswith("CMAKE_HOME_DIRECTORY:")), "")
        if os.path.realpath(home) != os.path.realpath(source):
            shutil.rmtree(build)
    os.makedirs(build, exist_ok=True)
    log_path = os.path.join(build, "pipeline-bench-build.log")
    with open(log_path, "w") as out:
        steps = [[cmake, "-S", source, "-B", build, "-DCMAKE_BUILD_TYPE=Release", "-DGRAPHMATCH_TESTS=OFF",
                  "-DGRAPHMATCH_BENCHMARKS=OFF", "-DGRAPHMATCH_OCTAVE=OFF", "-DGRAPHMATCH_MATLAB=OFF"],
                 [cmake, "--build", build, "-j", str(jobs), "--target", "graphmatch"]]
        for step in steps:
            if subprocess.run(step, stdout=out, stderr=subprocess.STDOUT).returncode != 0:
                with open(log_path) as failed:
                    tail = failed.read().splitlines()[-25:]
                sys.exit("\n".join(tail) + f"\npipeline bench: building graphmatch of {name} failed (log above); "
                         "name another tree with PREVIOUS=<source tree> or BASELINE=<commit>")
    return os.path.join(build, "graphmatch")


class Run:
    def __init__(self, status, seconds=None, peak_kib=None):
        self.status, self.seconds, self.peak_kib = status, seconds, peak_kib
        self.accuracy = None  # percent, for the first run of a row


def timed_run(argv, error_path, timeout):
    """Runs argv with standard error to error_path: whether it ended within
    `timeout` seconds, its exit code, its wall time and its resource usage
    (wait4's, so its own peak: taskset and GNU time exec or wait for the
    program). It runs in a session of its own, so that a run out of time is
    killed with every process it started."""
    with open(error_path, "wb") as errors:
        start = time.perf_counter()
        process = subprocess.Popen(argv, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=errors,
                                   start_new_session=True)
        finished = True
        try:
            handle = os.pidfd_open(process.pid)
            try:
                finished = bool(select.select([handle], [], [], timeout)[0])
            finally:
                os.close(handle)
        except (AttributeError, OSError):  # no pidfd: wait in short steps
            deadline = start + timeout
            while os.waitid(os.P_PID, process.pid, os.WEXITED | os.WNOHANG | os.WNOWAIT) is None:
                if time.perf_counter() > deadline:
                    finished = False
                    break
                time.sleep(0.001)
        if not finished:
            os.killpg(process.pid, signal.SIGKILL)
        _, status, usage = os.wait4(process.pid, 0)
        seconds = time.perf_counter() - start
    code = os.waitstatus_to_exitcode(status)
    process.returncode = code  # reaped here
    return finished, code, seconds, usage


def run_match(pin, program, problem, method, output, error_path, timeout, extra=()):
    """One `graphmatch match`: wall time from start to exit, and the peak
    resident memory of that process (taskset execs the program in place)."""
    argv = pin + [program, "match", problem.prefix + "-first.csv", problem.prefix + "-second.csv",
                  "-o", output, "--method", method, *extra]
    finished, code, seconds, usage = timed_run(argv, error_path, timeout)
    if not finished:
        return Run("timeout")
    if code == 3:
        return Run("refused")
    if code != 0:
        return Run(f"exit {code}" if code > 0 else f"signal {-code}")
    return Run("ok", seconds, usage.ru_maxrss)


def add_program_options(parser):
    """The options that name this tree's program and the previous one."""
    parser.add_argument("--new", required=True, help="graphmatch program of this tree")
    parser.add_argument("--previous", default="", help="source tree of the previous program")
    parser.add_argument("--previous-build", help="build folder for --previous (default: a temporary one)")
    parser.add_argument("--baseline", default="HEAD", help="commit built when --previous is empty (default HEAD)")
    parser.add_argument("--cmake", default="cmake")
    parser.add_argument("--jobs", type=int, default=4, help="build jobs for the previous tree")


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    add_program_options(parser)
    parser.add_argument("--timeout", type=float, default=120.0, help="seconds before a run is stopped")
    parser.add_argument("--cpu", type=int, help="CPU to run on (default: the last one allowed)")
    parser.add_argument("--cpus", help="CPUs to run on instead, as taskset takes them (2-14), or all that "
                                      "are allowed: the new program then also runs on one thread")
    parser.add_argument("--quick", action="store_true", help="the small problems only")
    args = parser.parse_args(argv)

    new_program = os.path.abspath(args.new)
    if not os.access(new_program, os.X_OK):
        sys.exit(f"pipeline bench: {args.new} is not a program")
    allowed = sorted(os.sched_getaffinity(0))
    if args.cpus == "all":
        args.cpus = ",".join(map(str, allowed))
    cpu = args.cpus or str(args.cpu if args.cpu is not None else allowed[-1])
    pin = ["taskset", "-c", cpu] if shutil.which("taskset") else []
    several = bool(args.cpus) and ("," in args.cpus or "-" in args.cpus)
    scorer = load_scorer()
    problems = [p for p in PROBLEMS if not args.quick or p.label in QUICK]

    work = tempfile.mkdtemp(prefix="graphmatch-pipeline-bench-")
    try:
        if args.previous:
            source = os.path.abspath(args.previous)
            old_name = source
            build = os.path.abspath(args.previous_build) if args.previous_build else os.path.join(work, "build")
        else:
            commit = git("rev-parse", "--verify", args.baseline + "^{commit}")
            old_name = f"{args.baseline} = {commit[:10]}"
            source = os.path.join(work, "source")
            os.makedirs(source)
            log(f"unpacking {old_name} into {source}...")
            archive = subprocess.Popen(["git", "-C", ROOT, "archive", commit], stdout=subprocess.PIPE)
            subprocess.run(["tar", "-x", "-C", source], stdin=archive.stdout, check=True)
            archive.stdout.close()
            if archive.wait() != 0:
                sys.exit(f"pipeline bench: git archive {commit} failed")
            build = os.path.join(work, "build")
        log(f"building graphmatch of {old_name}...")
        old_program = build_graphmatch(args.cmake, source, build, args.jobs, old_name)

        problem_folder = os.path.join(work, "problems")
        os.makedirs(problem_folder)
        log("writing the problems:")
        for index, problem in enumerate(problems):
            problem.prefix = os.path.join(problem_folder, f"problem{index}")
            command = ["tools/make-point-sets.py", *problem.arguments]
            log("  " + " ".join(command))
            subprocess.run([sys.executable, GENERATOR, *problem.arguments, "-o", problem.prefix], check=True,
                           stdout=subprocess.DEVNULL)

        # (name, program, extra options): the old program with its defaults.
        trees = [("old", old_program, []), ("new", new_program, [])]
        if several:
            trees.append(("one", new_program, ["--threads", "1"]))
        rows = []
        for problem in problems:
            for method in METHODS:
                runs = {tree: [] for tree, _, _ in trees}
                status = {tree: "ok" for tree, _, _ in trees}
                row_start = time.perf_counter()
                for repetition in range(problem.repetitions):
                    if repetition > 0 and time.perf_counter() - row_start > ROW_SECONDS:
                        break
                    for tree, program, extra in trees:  # old, new, old, new, ...
                        if status[tree] != "ok":
                            continue
                        output = os.path.join(work, f"{tree}-out.csv")
                        run = run_match(pin, program, problem, method, output, os.path.join(work, f"{tree}-err.txt"),
                                        args.timeout, extra)
                        if run.status != "ok":
                            status[tree] = run.status
                            with open(os.path.join(work, f"{tree}-err.txt"), errors="replace") as errors:
                                message = errors.read().strip().splitlines()
                            log(f"  {tree} {problem.label} {method}: {run.status}"
                                + (f" ({message[-1][:200]})" if message else ""))
                            continue
                        runs[tree].append(run)
                        if len(runs[tree]) == 1:
                            right, inliers = scorer.score(output, problem.prefix + "-truth.csv")
                            runs[tree][0].accuracy = 100.0 * right / inliers
                row = {"problem": problem.label, "method": method}
                for tree, _, _ in trees:
                    done = runs[tree]
                    row[tree] = None if status[tree] != "ok" else (
                        statistics.median(r.seconds for r in done), max(r.peak_kib for r in done) / 1024.0,
                        done[0].accuracy, len(done))
                    row[tree + " status"] = status[tree]
                rows.append(row)
                log(f"  {problem.label} {method} done")

        print(f"\n`graphmatch match FIRST.csv SECOND.csv -o OUT.csv --method M`, end to end (reading, matching, "
              f"writing), one process per run{' on CPUs ' + cpu if pin else ' (not pinned: no taskset)'}, "
              "old and new alternating; time = median wall time over the runs (count in brackets), peak = "
              "largest resident memory; accuracy = share of set-1 inliers matched to their true partner.")
        print(f"old: {old_name}, with its defaults")
        print(f"new: {args.new}, built from {ROOT}, with its defaults (every CPU it may use)"
              + ("; one thread: the same with --threads 1" if several else "") + "\n")
        one_header = "| new one thread s " if several else ""
        print("| points (set 1 / set 2) | method | old s | new s " + one_header + "| new / old | old peak MiB "
              "| new peak MiB | old accuracy | new accuracy |")
        print("|---|---|---|---|---|---|---|---|---|" + ("---|" if several else ""))
        for row in rows:
            cells = []
            old, new = row["old"], row["new"]
            for tree in ("old", "new") + (("one",) if several else ()):
                cells.append(f"{row[tree][0]:.3f} ({row[tree][3]})" if row[tree] else row[tree + " status"])
            cells.append(f"{new[0] / old[0]:.3f}" if old and new else "–")
            for index, form in ((1, "{:.1f}"), (2, "{:.1f}%")):
                for tree in ("old", "new"):
                    cells.append(form.format(row[tree][index]) if row[tree] else row[tree + " status"])
            print(f"| {row['problem']} | {row['method']} | " + " | ".join(cells) + " |")
        failed_new = [r for r in rows if r["new status"] not in ("ok", "refused", "timeout")]
        return 1 if failed_new else 0
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
