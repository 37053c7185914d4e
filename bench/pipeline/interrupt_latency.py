#!/usr/bin/python3
"""How soon Ctrl-C ends a match: SIGINT sent at random moments of a
`match_points` call (the program's `match`, Octave's MEX file, Python's
module), and the time from the signal to the end of the call.

    python3 bench/pipeline/interrupt_latency.py --program build/graphmatch [--octave-mex build/octave]
        [--python build/venv/bin/python] [--points 30000] [--signals 50] [--seed 1]

Three kinds of sets of --points points each: a related pair (uniform points
and the same under a similarity with noise a tenth of the spacing),
unrelated uniform sets, and sets of one point repeated. For each host and
kind, one uninterrupted call gives its length D; then --signals calls are
each sent SIGINT at a moment drawn uniformly from the first nine tenths of
D, and the latency is the time from the signal to the end of the call (the
program's exit; the line an Octave or Python loop prints after the call
returns or raises). A host whose program or interpreter is not given (or
cannot load the module) is left out.
"""

import argparse
import os
import random
import select
import signal
import statistics
import subprocess
import sys
import tempfile
import time

import numpy as np

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))


def write_sets(folder, n, seed):
    rng = np.random.RandomState(seed)
    spacing = 0.5 / np.sqrt(n)
    angle = 0.7
    rotation = 0.9 * np.array([[np.cos(angle), -np.sin(angle)], [np.sin(angle), np.cos(angle)]])
    first = rng.random_sample((n, 2))
    second = (first + rng.normal(0, 0.1 * spacing, first.shape)) @ rotation.T + [0.3, -0.2]
    kinds = {
        "related": (first, second[rng.permutation(n)]),
        "unrelated": (rng.random_sample((n, 2)), rng.random_sample((n, 2))),
        "identical": (np.full((n, 2), 0.5), np.full((n, 2), 0.5)),
    }
    paths = {}
    for kind, (a, b) in kinds.items():
        pa, pb = os.path.join(folder, kind + "-1.csv"), os.path.join(folder, kind + "-2.csv")
        np.savetxt(pa, a, delimiter=",", fmt="%.17g")
        np.savetxt(pb, b, delimiter=",", fmt="%.17g")
        paths[kind] = (pa, pb)
    return paths


class ProgramHost:
    """`graphmatch match`, one process per call."""
    name = "program"

    def __init__(self, program, folder):
        self.program, self.output = program, os.path.join(folder, "out.csv")

    def call(self, files, signal_after=None):
        """The call's length, or (when signal_after is given) the time from
        the signal to its end; None when it ended before the signal."""
        start = time.monotonic()
        process = subprocess.Popen([self.program, "match", files[0], files[1], "-o", self.output],
                                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                   preexec_fn=lambda: signal.signal(signal.SIGINT, signal.SIG_DFL))
        if signal_after is None:
            process.wait()
            return time.monotonic() - start
        time.sleep(max(0.0, start + signal_after - time.monotonic()))
        if process.poll() is not None:
            return None
        sent = time.monotonic()
        process.send_signal(signal.SIGINT)
        process.wait()
        return time.monotonic() - sent

    def close(self):
        pass


class LoopHost:
    """An interpreter that runs calls on order: it loads every pair of sets,
    then for each call waits for the file `go` (Octave reads a pipe in
    blocks, so orders come as a file) holding the pair's number, removes it,
    prints "start", calls match_points on that pair and prints "done" or
    "ended" when the call returns or is interrupted. A signal that lands just
    after a call has returned interrupts the interpreter itself, which may
    end it (Octave's interrupt is no error a script can catch): it is then
    started again and the call counts as ended before the signal."""

    def __init__(self, command, name, go):
        self.command, self.name, self.go = command, name, go
        self.start()

    def start(self):
        self.process = subprocess.Popen(self.command, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                        stderr=subprocess.DEVNULL, text=True,
                                        preexec_fn=lambda: signal.signal(signal.SIGINT, signal.SIG_DFL))

    def line(self, timeout=None):
        """The next line, or None when none comes within `timeout` seconds."""
        if timeout is not None and not select.select([self.process.stdout], [], [], max(0.0, timeout))[0]:
            return None
        text = self.process.stdout.readline()
        if not text:
            raise RuntimeError(f"{self.name} ended early (exit {self.process.wait()})")
        return text.split()[0] if text.split() else ""

    def order(self, pair):
        with open(self.go + ".part", "w") as f:
            f.write(f"{pair}\n")
        os.rename(self.go + ".part", self.go)  # whole when it appears

    def call(self, pair, signal_after=None):
        self.order(pair)
        while self.line() != "start":
            pass
        start = time.monotonic()
        if signal_after is None:
            self.line()
            return time.monotonic() - start
        if self.line(start + signal_after - time.monotonic()) is not None:
            return None  # it ended first
        sent = time.monotonic()
        self.process.send_signal(signal.SIGINT)
        try:
            return time.monotonic() - sent if self.line() == "ended" else None
        except RuntimeError:
            self.start()
            return None

    def close(self):
        self.process.stdout.close()
        self.process.kill()
        self.process.wait()


OCTAVE_LOOP = r"""
addpath('{toolbox}'); addpath('{mex}');
files = {{{files}}};
sets = cell(numel(files), 2);
for k = 1:numel(files)
  sets{{k, 1}} = dlmread(files{{k}}{{1}}, ','); sets{{k, 2}} = dlmread(files{{k}}{{2}}, ',');
end
printf('ready\n'); fflush(stdout);
while true
  while ~exist('{go}', 'file'), pause(0.005); end
  k = str2double(fileread('{go}')); delete('{go}');
  printf('start\n'); fflush(stdout);
  try
    match_points(sets{{k, 1}}, sets{{k, 2}});
    printf('done\n');
  catch err
    printf('ended %s\n', err.identifier);
  end
  fflush(stdout);
end
"""

PYTHON_LOOP = r"""
import os, signal, time
import numpy as np
import graphmatch
signal.signal(signal.SIGINT, signal.default_int_handler)
sets = [(np.loadtxt(a, delimiter=","), np.loadtxt(b, delimiter=",")) for a, b in {files!r}]
print("ready", flush=True)
while True:
    try:
        while not os.path.exists({go!r}):
            time.sleep(0.005)
        with open({go!r}) as f:
            k = int(f.read()) - 1
        os.remove({go!r})
        print("start", flush=True)
        try:
            graphmatch.match_points(*sets[k])
            print("done", flush=True)
        except KeyboardInterrupt:
            print("ended", flush=True)
    except KeyboardInterrupt:  # a signal after the call: it ended anyway
        print("done", flush=True)
"""


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--program", help="the graphmatch program")
    parser.add_argument("--octave-mex", help="the folder of the Octave MEX files (make octave: build/octave)")
    parser.add_argument("--python", help="a Python that imports graphmatch (make python VENV=build/venv: build/venv/bin/python)")
    parser.add_argument("--points", type=int, default=30000)
    parser.add_argument("--signals", type=int, default=50)
    parser.add_argument("--seed", type=int, default=1)
    args = parser.parse_args(argv)
    draw = random.Random(args.seed)

    work = tempfile.mkdtemp(prefix="graphmatch-latency-")
    paths = write_sets(work, args.points, args.seed)
    kinds = list(paths)
    hosts = []
    if args.program:
        hosts.append(ProgramHost(os.path.abspath(args.program), work))
    pairs = [paths[k] for k in kinds]
    if args.octave_mex:
        files = ", ".join("{'%s', '%s'}" % pair for pair in pairs)
        go = os.path.join(work, "go-octave")
        loop = OCTAVE_LOOP.format(toolbox=os.path.join(ROOT, "toolbox"), mex=os.path.abspath(args.octave_mex),
                                  files=files, go=go)
        hosts.append(LoopHost(["octave-cli", "--no-gui", "--quiet", "--eval", loop], "Octave", go))
    if args.python:
        go = os.path.join(work, "go-python")
        hosts.append(LoopHost([args.python, "-c", PYTHON_LOOP.format(files=pairs, go=go)], "Python", go))
    if not hosts:
        sys.exit("interrupt latency: give --program, --octave-mex or --python")

    print(f"SIGINT at random moments of a match_points call on {args.points:,} points per set, "
          f"{args.signals} signals per row; latency = from the signal to the end of the call\n")
    print("| host | sets | call (s) | signals in the call | median latency (ms) | worst latency (ms) |")
    print("|---|---|---|---|---|---|")
    try:
        for host in hosts:
            for kind in kinds:
                # The program is started for each call; a loop host is told
                # the pair's number (1 for the first kind).
                what = paths[kind] if isinstance(host, ProgramHost) else kinds.index(kind) + 1
                call = lambda after=None, what=what: host.call(what, after)
                length = call()
                latencies = []
                for _ in range(args.signals):
                    latency = call(draw.uniform(0.0, 0.9 * length))
                    if latency is not None:
                        latencies.append(latency)
                median = f"{1000 * statistics.median(latencies):.1f}" if latencies else "–"
                worst = f"{1000 * max(latencies):.1f}" if latencies else "–"
                print(f"| {host.name} | {kind} | {length:.2f} | {len(latencies)} | {median} | {worst} |", flush=True)
    finally:
        for host in hosts:
            host.close()
        for name in os.listdir(work):
            os.remove(os.path.join(work, name))
        os.rmdir(work)


if __name__ == "__main__":
    main()
