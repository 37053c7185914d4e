#!/usr/bin/python3
"""The progress bar of `graphmatch match`, seen from the outside.

    stage_bar_test.py GRAPHMATCH

On a terminal (a pseudo-terminal as standard error) a match of sets large
enough to show the bar from the start draws it, each stage's name on a line
that carriage returns rewrite, and takes it off before the summary line;
--quiet shows neither. With standard error on a pipe there is no bar, only
the summary line. The matches are the same in all three runs.
"""
import os
import pty
import random
import subprocess
import sys
import tempfile

# At least the program's kBarAtOncePoints (cli/stage_bar.h): the bar shows
# from the start, whatever the machine's speed.
POINTS = 10000


def write_sets(folder):
    rng = random.Random(5)
    first = [(rng.uniform(0, 100), rng.uniform(0, 100)) for _ in range(POINTS)]
    # Set 1 turned, scaled and shifted, with a little noise, in another order.
    second = [(0.8 * x - 0.6 * y + 12 + rng.gauss(0, 0.01), 0.6 * x + 0.8 * y - 3 + rng.gauss(0, 0.01))
              for x, y in first]
    rng.shuffle(second)
    paths = []
    for name, points in (("a.csv", first), ("b.csv", second)):
        path = os.path.join(folder, name)
        with open(path, "w") as f:
            f.writelines(f"{x!r},{y!r}\n" for x, y in points)
        paths.append(path)
    return paths


def on_terminal(command):
    """Standard error on a pseudo-terminal; what the program wrote there, and its exit status."""
    pid, fd = pty.fork()
    if pid == 0:
        devnull = os.open(os.devnull, os.O_RDONLY)
        os.dup2(devnull, 0)
        os.execv(command[0], command)
    seen = b""
    while True:
        try:
            chunk = os.read(fd, 65536)
        except OSError:  # the child has closed the terminal
            break
        if not chunk:
            break
        seen += chunk
    _, status = os.waitpid(pid, 0)
    os.close(fd)
    # The terminal writes each newline as a carriage return and a newline.
    return seen.decode().replace("\r\n", "\n"), os.waitstatus_to_exitcode(status)


def main():
    program = sys.argv[1]
    failures = []

    def check(condition, what, shown):
        if not condition:
            failures.append(f"{what}:\n{shown!r}")

    with tempfile.TemporaryDirectory() as folder:
        a, b = write_sets(folder)
        outputs = {name: os.path.join(folder, name + ".csv") for name in ("terminal", "quiet", "pipe")}

        seen, status = on_terminal([program, "match", a, b, "-o", outputs["terminal"]])
        check(status == 0, "terminal run's status", seen)
        bar, _, rest = seen.rpartition("\r")
        for stage in ("describe", "seed", "growth", "matcher", "polish", "report"):
            check(f"\rgraphmatch: {stage}" in seen, f"the bar names the stage {stage}", seen)
        check("100%" in seen and "[" in seen, "the bar has a bar", seen)
        check(bar.endswith(" "), "the bar is cleared before the summary", seen[-300:])
        check(rest.startswith(f"graphmatch: {POINTS} pairs written to {outputs['terminal']}, "),
              "the summary follows the bar", rest)

        seen, status = on_terminal([program, "match", a, b, "-o", outputs["quiet"], "--quiet"])
        check(status == 0 and seen == "", "--quiet on a terminal: nothing on standard error", seen)

        piped = subprocess.run([program, "match", a, b, "-o", outputs["pipe"]], stdin=subprocess.DEVNULL,
                               stderr=subprocess.PIPE, text=True)
        check(piped.returncode == 0, "piped run's status", piped.stderr)
        check("\r" not in piped.stderr and piped.stderr.startswith(f"graphmatch: {POINTS} pairs written"),
              "standard error on a pipe: the summary alone", piped.stderr)

        matches = {name: open(path).read() for name, path in outputs.items()}
        check(matches["terminal"] == matches["quiet"] == matches["pipe"], "the same matches in every run", "")

    for failure in failures:
        print("FAIL", failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
