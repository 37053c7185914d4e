#!/usr/bin/python3
"""Ctrl-C during a long call, from the outside: a child process is sent SIGINT
(or SIGTERM, SIGHUP) while it runs a call that would take hours, and must end
that call promptly and cleanly.

    sigint_test.py octave MEX_DIR      dravel and sunmere in one Octave session:
                                       each interrupted call raises
                                       graphmatch:interrupted, then the same
                                       session computes and prints a result
    sigint_test.py program GRAPHMATCH  `graphmatch match` (SIGINT, SIGTERM,
                                       SIGHUP) and `experiment` (SIGINT) exit
                                       128 + the signal with "graphmatch:
                                       interrupted", leaving no output and no
                                       temporary
    sigint_test.py outputs GRAPHMATCH  signals while `graphmatch match` holds
                                       its outputs' temporaries: once,
                                       repeated, forwarded by timeout, and
                                       while the outputs are put in place
    sigint_test.py killed GRAPHMATCH [POINTS]
                                       `graphmatch match -o OUT` on POINTS
                                       points (20000) killed (SIGKILL) at
                                       moments spread over its run and while
                                       its temporary is written: OUT is always
                                       the previous file or the whole new one,
                                       never a part

The child starts with SIGINT at its default disposition (a background job of
a non-interactive shell would have it ignored). Exit code 77: skipped.
"""
import fcntl
import os
import shutil
import signal
import subprocess
import stat
import sys
import tempfile
import termios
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


def interrupt(process, settle=1.0, sig=signal.SIGINT):
    """`sig` once the child is inside its call; the time until it ends."""
    time.sleep(settle)
    if process.poll() is not None:
        sys.exit("the child ended before the interrupt (exit %s)" % process.returncode)
    sent = time.monotonic()
    process.send_signal(sig)
    try:
        out, err = process.communicate(timeout=END_TIMEOUT)
    except subprocess.TimeoutExpired:
        process.kill()
        out, err = process.communicate()
        sys.exit("still running %.0f s after %s; errors:\n%s" % (END_TIMEOUT, sig.name, err))
    return time.monotonic() - sent, out, err


# What the program prints last on standard error, for each signal.
MESSAGES = {signal.SIGINT: "graphmatch: interrupted\n",
            signal.SIGTERM: "graphmatch: interrupted (SIGTERM)\n",
            signal.SIGHUP: "graphmatch: interrupted (SIGHUP)\n"}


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


def write_related_sets(first, second, count):
    """Two files of `count` points: uniform ones, and the same under a
    similarity with a little noise, in reverse order."""
    import random
    generator = random.Random(3)
    points = [(generator.uniform(0, 1000), generator.uniform(0, 1000)) for _ in range(count)]
    with open(first, "w") as f:
        f.write("".join("%.6f,%.6f\n" % p for p in points))
    with open(second, "w") as f:
        f.write("".join("%.6f,%.6f\n" % (0.6 * x - 0.8 * y + generator.gauss(0, 0.1),
                                          0.8 * x + 0.6 * y + generator.gauss(0, 0.1)) for x, y in reversed(points)))


def test_program(graphmatch):
    graphmatch = os.path.abspath(graphmatch)
    work = tempfile.mkdtemp(prefix="graphmatch-sigint-")
    try:
        # A large match: set 1 far beyond the small path, so the seed, the
        # growth and the sparse matcher all run, for many seconds.
        first, second = os.path.join(work, "a.csv"), os.path.join(work, "b.csv")
        write_related_sets(first, second, 100000)
        match = [graphmatch, "match", first, second, "-o", os.path.join(work, "out.csv"),
                 "--svg", os.path.join(work, "out.svg"), "--iterations", "100000"]
        runs = [("match", match, signal.SIGINT), ("match", match, signal.SIGTERM), ("match", match, signal.SIGHUP),
                ("experiment", [graphmatch, "experiment", "--trials", "10000", "--jobs", "2",
                                "--plot", os.path.join(work, "plot.svg")], signal.SIGINT)]
        failed = False
        for name, command, sig in runs:
            process = start(command, cwd=work)
            seconds, out, err = interrupt(process, settle=3.0, sig=sig)
            left = sorted(set(os.listdir(work)) - {"a.csv", "b.csv"})
            print("%s: %s to exit %.3f s, exit %d, stderr %r, files left %s"
                  % (name, sig.name, seconds, process.returncode, err.strip().splitlines()[-1:], left))
            if process.returncode != 128 + sig or not err.endswith(MESSAGES[sig]) or left:
                failed = True
                print("unexpected: exit %d\n%s\n%s" % (process.returncode, out, err))
        return 1 if failed else 0
    finally:
        shutil.rmtree(work, ignore_errors=True)


def test_killed(graphmatch, points="20000"):
    graphmatch = os.path.abspath(graphmatch)
    count = int(points)
    work = tempfile.mkdtemp(prefix="graphmatch-killed-")
    try:
        import random
        first, second = os.path.join(work, "a.csv"), os.path.join(work, "b.csv")
        generator = random.Random(5)
        field = [(generator.uniform(0, 1), generator.uniform(0, 1)) for _ in range(count)]
        with open(first, "w") as f:
            f.write("".join("%.9f,%.9f\n" % p for p in field))
        with open(second, "w") as f:
            f.write("".join("%.9f,%.9f\n" % (0.8 * x + 0.1, 0.8 * y - 0.2) for x, y in reversed(field)))
        target = os.path.join(work, "out.csv")
        command = [graphmatch, "match", first, second, "-o", target]

        def temporary():
            return any(name.startswith(".out.csv.") for name in os.listdir(work))

        def wait_while(condition, process):
            """Polls until `condition` fails or the process ends; the time then."""
            deadline = time.monotonic() + START_TIMEOUT
            while condition() and process.poll() is None and time.monotonic() < deadline:
                time.sleep(0.0002)
            return time.monotonic()

        # The reference run, watched: when the temporary beside OUT appears
        # and when it is renamed over OUT.
        started = time.monotonic()
        process = subprocess.Popen(command, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
        appeared = wait_while(lambda: not temporary(), process) - started
        renamed = wait_while(temporary, process) - started
        _, err = process.communicate(timeout=START_TIMEOUT)
        if process.returncode != 0:
            sys.exit("the reference run failed: %s" % err)
        with open(target) as f:
            complete = f.read()
        previous = "the previous contents\n"
        outcomes = {"previous": 0, "complete": 0}
        failed = False

        # Kills at moments each run observes, so that a slow or loaded
        # machine kills at the same stages: four before the temporary
        # appears, six while it is written (after it appears, at shares of
        # the reference run's write), two once it has been renamed over OUT.
        write = max(renamed - appeared, 0.0)
        moments = [("at %.2f of the time before the write" % (0.2 * k), "start", 0.2 * k * appeared)
                   for k in range(1, 5)]
        moments += [("at %.2f of the write" % (0.15 * k), "appeared", 0.15 * k * write) for k in range(6)]
        moments += [("%.1f ms after the rename" % (0.5 * k), "renamed", 0.0005 * k) for k in range(2)]
        for moment, stage, delay in moments:
            with open(target, "w") as f:
                f.write(previous)
            process = subprocess.Popen(command, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            if stage != "start":
                wait_while(lambda: not temporary(), process)
            if stage == "renamed":
                wait_while(temporary, process)
            time.sleep(delay)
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
                print("killed %s: OUT holds %d bytes, neither the previous file nor the whole new one"
                      % (moment, len(now)))
            for name in os.listdir(work):  # a temporary a kill left behind
                if name not in ("a.csv", "b.csv", "out.csv"):
                    os.remove(os.path.join(work, name))
        print("%d points: the temporary appears after %.2f s and is renamed over OUT after %.3f s more; killed "
              "%d times: previous file %d, whole new file %d"
              % (count, appeared, write, len(moments), outcomes["previous"], outcomes["complete"]))
        return 1 if failed else 0
    finally:
        shutil.rmtree(work, ignore_errors=True)


def pending(pid, sig):
    """Whether `sig` waits to be delivered to process `pid` (False once it is gone)."""
    try:
        with open("/proc/%d/status" % pid) as f:
            masks = [int(line.split()[1], 16) for line in f if line.startswith(("SigPnd:", "ShdPnd:"))]
    except OSError:
        return False
    return any(mask & (1 << (sig - 1)) for mask in masks)


def send(process, sig, how):
    """`sig` to the process once; or a second time once the first has been
    delivered (a repeated Ctrl-C). Sent to timeout, it reaches the child
    twice at once: forwarded, and sent to timeout's process group."""
    os.kill(process.pid, sig)
    if how != "repeated":
        return
    deadline = time.monotonic() + START_TIMEOUT
    while pending(process.pid, sig) and time.monotonic() < deadline:
        time.sleep(0.001)
    try:
        os.kill(process.pid, sig)
    except ProcessLookupError:
        pass  # the first one had already ended it


def wait_until(condition, what, process):
    """Polls `condition` while the child runs (no time limit but START_TIMEOUT)."""
    deadline = time.monotonic() + START_TIMEOUT
    while not condition():
        if process.poll() is not None or time.monotonic() > deadline:
            process.kill()
            out, err = process.communicate()
            sys.exit("never saw %s (exit %s); errors:\n%s" % (what, process.returncode, err))
        time.sleep(0.002)


def test_outputs(graphmatch):
    graphmatch = os.path.abspath(graphmatch)
    timeout = shutil.which("timeout")
    work = tempfile.mkdtemp(prefix="graphmatch-outputs-")
    try:
        import random
        # Few points, a quick match, and a picture larger than a page.
        generator = random.Random(11)
        points = [(generator.uniform(0, 1), generator.uniform(0, 1)) for _ in range(10)]
        first, second = os.path.join(work, "a.csv"), os.path.join(work, "b.csv")
        with open(first, "w") as f:
            f.write("".join("%.9f,%.9f\n" % p for p in points))
        with open(second, "w") as f:
            f.write("".join("%.9f,%.9f\n" % (2 * y + 1, -2 * x) for x, y in reversed(points)))
        csv, svg, report, fifo = (os.path.join(work, name) for name in ("out.csv", "out.svg", "out.json", "fifo"))
        reference = subprocess.run([graphmatch, "match", first, second, "-o", csv, "--svg", svg, "--report", report],
                                   capture_output=True, text=True, timeout=START_TIMEOUT)
        if reference.returncode != 0:
            sys.exit("the reference run failed: %s" % reference.stderr)
        complete = {}
        for path in (csv, svg, report):
            with open(path) as f:
                complete[path] = f.read()
        previous = "the previous contents\n"

        def prepare():
            for name in os.listdir(work):  # what a failed case left
                if name.startswith("."):
                    os.remove(os.path.join(work, name))
            for path in (csv, svg, report):
                with open(path, "w") as f:
                    f.write(previous)
            if os.path.exists(fifo):
                os.remove(fifo)
            os.mkfifo(fifo)

        def temporaries():
            return sorted(name for name in os.listdir(work) if name.startswith("."))

        failed = False

        def judge(case, process, err, status, message, kept, replaced):
            nonlocal failed
            wrong = []
            if process.returncode != status:
                wrong.append("exit %s, not %s" % (process.returncode, status))
            if message and not err.endswith(message):
                wrong.append("standard error does not end with %r: %r" % (message, err[-200:]))
            for path in kept + replaced:
                with open(path) as f:
                    text = f.read()
                if text != (previous if path in kept else complete[path]):
                    wrong.append("%s is not the %s one" % (os.path.basename(path),
                                                           "previous" if path in kept else "whole new"))
            if temporaries():
                wrong.append("temporaries left: %s" % temporaries())
            if not stat.S_ISFIFO(os.lstat(fifo).st_mode):
                wrong.append("the FIFO is no longer one")
            print("%s: exit %s%s" % (case, process.returncode, "; " + "; ".join(wrong) if wrong else ""))
            failed = failed or bool(wrong)

        # The picture's temporary exists while the program waits for a reader
        # of its third output, a FIFO: a signal ends it there, however sent,
        # with the files as they were.
        hows = ["once", "repeated"] + (["forwarded by timeout"] if timeout else [])
        for sig in (signal.SIGINT, signal.SIGTERM, signal.SIGHUP):
            for how in hows:
                prepare()
                command = [graphmatch, "match", first, second, "-o", csv, "--svg", svg, "--report", fifo]
                if how == "forwarded by timeout":
                    command = [timeout, "1000"] + command
                process = start(command, cwd=work)
                wait_until(lambda: any(n.startswith(".out.svg.") for n in os.listdir(work)),
                           "the picture's temporary", process)
                send(process, sig, how)
                out, err = process.communicate(timeout=END_TIMEOUT)
                judge("%s %s while the temporaries wait" % (sig.name, how), process, err, 128 + sig,
                      MESSAGES[sig], [csv, svg, report], [])

        # While the outputs are put in place: the picture goes to a FIFO whose
        # reader has not read yet and whose pipe holds less than the picture;
        # the files wait in their temporaries. One signal lets the outputs
        # finish (all new, exit 0); a repeated one ends the program there (the
        # files keep their previous contents; the FIFO keeps what it was given).
        for how in ("once", "repeated"):
            prepare()
            reader = os.open(fifo, os.O_RDONLY | os.O_NONBLOCK)
            fcntl.fcntl(reader, fcntl.F_SETPIPE_SZ, 4096)
            capacity = fcntl.fcntl(reader, fcntl.F_GETPIPE_SZ)
            if len(complete[svg]) <= capacity:
                sys.exit("the picture (%d bytes) fits in the pipe (%d)" % (len(complete[svg]), capacity))
            process = start([graphmatch, "match", first, second, "-o", csv, "--svg", fifo, "--report", report],
                            cwd=work)

            def full():
                waiting = bytearray(4)
                fcntl.ioctl(reader, termios.FIONREAD, waiting)
                return int.from_bytes(waiting, sys.byteorder) >= capacity

            wait_until(full, "the FIFO full", process)
            held = [name.rsplit(".", 1)[0] for name in temporaries()]
            if held != [".out.csv", ".out.json"]:
                print("while the FIFO is full, the temporaries are %s" % temporaries())
                failed = True
            send(process, signal.SIGTERM, how)
            given = b""
            if how == "once":
                os.set_blocking(reader, True)
                for chunk in iter(lambda: os.read(reader, 65536), b""):
                    given += chunk
            out, err = process.communicate(timeout=END_TIMEOUT)
            os.close(reader)
            if how == "once":
                judge("SIGTERM once while the outputs are put in place", process, err, 0, None, [], [csv, report])
                if given.decode() != complete[svg]:
                    print("the FIFO got %d bytes, not the whole picture" % len(given))
                    failed = True
            else:
                judge("SIGTERM repeated while the outputs are put in place", process, err, 128 + signal.SIGTERM,
                      MESSAGES[signal.SIGTERM], [csv, report], [])
        return 1 if failed else 0
    finally:
        shutil.rmtree(work, ignore_errors=True)


def main():
    tests = {"octave": test_octave, "program": test_program, "killed": test_killed, "outputs": test_outputs}
    if len(sys.argv) < 3 or sys.argv[1] not in tests:
        sys.exit(__doc__)
    sys.exit(tests[sys.argv[1]](*sys.argv[2:]))


if __name__ == "__main__":
    main()
