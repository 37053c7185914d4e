#!/usr/bin/python3
"""Ctrl-C during a long call, from the outside: a child process is sent SIGINT
while it runs a call that would take hours, and must end that call promptly
and cleanly.

    sigint_test.py octave MEX_DIR      dravel and sunmere in one Octave session:
                                       each interrupted call raises
                                       graphmatch:interrupted, then the same
                                       session computes and prints a result
    sigint_test.py program GRAPHMATCH  `graphmatch match` and `experiment`
                                       exit 130 with "graphmatch: interrupted",
                                       leaving no output and no temporary
    sigint_test.py killed GRAPHMATCH   `graphmatch match -o OUT` killed
                                       (SIGKILL) at moments spread over its
                                       run: OUT is always the previous file or
                                       the whole new one, never a part

The child starts with SIGINT at its default disposition (a background job of
a non-interactive shell would have it ignored). Exit code 77: skipped.
"""
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

# Generous: the call ends within milliseconds of the signal on an idle machine.
START_TIMEOUT = 120.0
END_TIMEOUT = 60.0


def start(command, **kwargs):
    return subprocess.Popen(command, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True,
                            preexec_fn=lambda: signal.signal(signal.SIGINT, signal.SIG_DFL), **kwargs)


def wait_for_line(process, marker):
    """Reads the child's standard output up to a line holding `marker`."""
    deadline = time.monotonic() + START_TIMEOUT
    seen = []
    while time.monotonic() < deadline:
        line = process.stdout.readline()
        if not line:
            break
        seen.append(line)
        if marker in line:
            return seen
    process.kill()
    out, err = process.communicate()
    sys.exit("never saw %r; output:\n%s%s\nerrors:\n%s" % (marker, "".join(seen), out, err))


def interrupt(process, settle=1.0):
    """SIGINT once the child is inside its call; the time until it ends."""
    time.sleep(settle)
    if process.poll() is not None:
        sys.exit("the child ended before the interrupt (exit %s)" % process.returncode)
    sent = time.monotonic()
    process.send_signal(signal.SIGINT)
    try:
        out, err = process.communicate(timeout=END_TIMEOUT)
    except subprocess.TimeoutExpired:
        process.kill()
        out, err = process.communicate()
        sys.exit("still running %.0f s after SIGINT; errors:\n%s" % (END_TIMEOUT, err))
    return time.monotonic() - sent, out, err


OCTAVE_SCRIPT = r"""
rand('seed', 7);
M = 150; N = 150; n = 3e5;
X = ones(M, N) / (M * N);
idx3 = int32(floor(rand(n, 3) * (M * N)));
val3 = rand(n, 1);
e1 = zeros(0, 1, 'int32'); v1 = zeros(0, 1);
e2 = zeros(0, 2, 'int32'); v2 = zeros(0, 1);
calls = {@() dravel(X, e1, v1, e2, v2, idx3, val3, 1e9, 4.5625), ...
         @() sunmere_forever(X, e1, v1, e2, v2, idx3, val3)};
names = {'dravel', 'sunmere'};
for c = 1:numel(calls)
  printf('calling %s\n', names{c}); fflush(stdout);
  try
    y = calls{c}();
    printf('%s returned\n', names{c});
  catch err
    printf('caught %s [%s]\n', err.message, err.identifier);
  end
  fflush(stdout);
  % The session goes on: a small call computes its result.
  out = dravel(ones(2, 2) / 4, e1, v1, e2, v2, int32([0 1 3]), 1, 5, 0.5);
  printf('after %s: %.17g\n', names{c}, sum(out(:))); fflush(stdout);
end
"""

# sunmere runs 100 rounds: repeated calls on a large list stand for a long one.
SUNMERE_FOREVER = r"""
function y = sunmere_forever(X, e1, v1, e2, v2, idx3, val3)
  idx = repmat(idx3, 20, 1); val = repmat(val3, 20, 1);
  while true
    [y, score] = sunmere(X, e1, v1, e2, v2, idx, val, 0, 1, 2);
  end
end
"""


def test_octave(mex_dir):
    octave = shutil.which("octave-cli")
    if not octave or not mex_dir or not os.path.exists(os.path.join(mex_dir, "dravel.mex")):
        print("octave-cli or the Octave MEX files not found: skipped")
        return 77
    work = tempfile.mkdtemp(prefix="graphmatch-sigint-")
    try:
        with open(os.path.join(work, "sunmere_forever.m"), "w") as f:
            f.write(SUNMERE_FOREVER)
        with open(os.path.join(work, "script.m"), "w") as f:
            f.write(OCTAVE_SCRIPT)
        process = start([octave, "--no-gui", "--norc", "--no-history", "--quiet",
                         "--eval", "addpath('%s'); addpath('%s'); script" % (os.path.abspath(mex_dir), work)], cwd=work)
        for name in ("dravel", "sunmere"):
            wait_for_line(process, "calling " + name)
            time.sleep(1.0)
            sent = time.monotonic()
            process.send_signal(signal.SIGINT)
            lines = wait_for_line(process, "after " + name)
            print("%s: SIGINT to the next result of the session %.3f s" % (name, time.monotonic() - sent))
            text = "".join(lines)
            expected = "caught %s: interrupted [graphmatch:interrupted]" % name
            if expected not in text or "after %s: 1\n" % name not in text:
                process.kill()
                sys.exit("unexpected output for %s:\n%s" % (name, text))
        out, err = process.communicate(timeout=END_TIMEOUT)
        if process.returncode != 0:
            sys.exit("Octave exited with %d:\n%s" % (process.returncode, err))
        print("Octave: both calls interrupted, the session went on and ended normally")
        return 0
    finally:
        shutil.rmtree(work, ignore_errors=True)


def test_program(graphmatch):
    graphmatch = os.path.abspath(graphmatch)
    work = tempfile.mkdtemp(prefix="graphmatch-sigint-")
    try:
        # A large match: set 1 beyond the small path, so the seed, the growth
        # and the sparse matcher all run; many iterations keep it going.
        first, second = os.path.join(work, "a.csv"), os.path.join(work, "b.csv")
        import random
        # Two unrelated sets: no similarity explains them, so the large path
        # searches for minutes.
        for seed, path in ((3, first), (4, second)):
            generator = random.Random(seed)
            with open(path, "w") as f:
                f.write("".join("%.6f,%.6f\n" % (generator.uniform(0, 1000), generator.uniform(0, 1000))
                                for _ in range(30000)))
        runs = {
            "match": ([graphmatch, "match", first, second, "-o", os.path.join(work, "out.csv"),
                       "--svg", os.path.join(work, "out.svg"), "--iterations", "100000"],
                      ["out.csv", "out.svg"]),
            "experiment": ([graphmatch, "experiment", "--trials", "10000", "--jobs", "2",
                            "--plot", os.path.join(work, "plot.svg")], ["plot.svg"]),
        }
        failed = False
        for name, (command, outputs) in runs.items():
            process = start(command, cwd=work)
            seconds, out, err = interrupt(process, settle=3.0)
            left = sorted(set(os.listdir(work)) - {"a.csv", "b.csv"})
            print("%s: SIGINT to exit %.3f s, exit %d, stderr %r, files left %s"
                  % (name, seconds, process.returncode, err.strip().splitlines()[-1:], left))
            if process.returncode != 130 or not err.endswith("graphmatch: interrupted\n") or left:
                failed = True
                print("unexpected: exit %d\n%s\n%s" % (process.returncode, out, err))
        return 1 if failed else 0
    finally:
        shutil.rmtree(work, ignore_errors=True)


def test_killed(graphmatch):
    graphmatch = os.path.abspath(graphmatch)
    work = tempfile.mkdtemp(prefix="graphmatch-killed-")
    try:
        import random
        first, second = os.path.join(work, "a.csv"), os.path.join(work, "b.csv")
        generator = random.Random(5)
        points = [(generator.uniform(0, 1), generator.uniform(0, 1)) for _ in range(20000)]
        with open(first, "w") as f:
            f.write("".join("%.9f,%.9f\n" % p for p in points))
        with open(second, "w") as f:
            f.write("".join("%.9f,%.9f\n" % (0.8 * x + 0.1, 0.8 * y - 0.2) for x, y in reversed(points)))
        target = os.path.join(work, "out.csv")
        command = [graphmatch, "match", first, second, "-o", target]
        reference = subprocess.run(command, capture_output=True, text=True, timeout=START_TIMEOUT)
        if reference.returncode != 0:
            sys.exit("the reference run failed: %s" % reference.stderr)
        with open(target) as f:
            complete = f.read()
        started = time.monotonic()
        subprocess.run(command, capture_output=True, timeout=START_TIMEOUT)
        duration = time.monotonic() - started
        previous = "the previous contents\n"
        outcomes = {"previous": 0, "complete": 0}
        failed = False
        for k in range(12):
            with open(target, "w") as f:
                f.write(previous)
            process = subprocess.Popen(command, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            # From the start to past the end of a run, the write included.
            time.sleep(duration * (0.3 + 0.07 * k))
            process.kill()
            process.wait(timeout=END_TIMEOUT)
            with open(target) as f:
                now = f.read()
            if now == previous:
                outcomes["previous"] += 1
            elif now == complete:
                outcomes["complete"] += 1
            else:
                failed = True
                print("killed at %.2f of a run: OUT holds %d bytes, neither the previous file nor the whole "
                      "new one" % (0.3 + 0.07 * k, len(now)))
            for name in os.listdir(work):  # a temporary a kill left behind
                if name not in ("a.csv", "b.csv", "out.csv"):
                    os.remove(os.path.join(work, name))
        print("a run takes %.2f s; killed 12 times: previous file %d, whole new file %d"
              % (duration, outcomes["previous"], outcomes["complete"]))
        return 1 if failed else 0
    finally:
        shutil.rmtree(work, ignore_errors=True)


def main():
    tests = {"octave": test_octave, "program": test_program, "killed": test_killed}
    if len(sys.argv) != 3 or sys.argv[1] not in tests:
        sys.exit(__doc__)
    sys.exit(tests[sys.argv[1]](sys.argv[2]))


if __name__ == "__main__":
    main()
