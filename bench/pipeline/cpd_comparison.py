#!/usr/bin/python3
"""graphmatch match beside Coherent Point Drift (pycpd, or probreg) on the
same draws of a non-rigid problem: share of points matched to their true
partner and wall time per problem, as a user runs each.

Each draw: N points N(0, 1) in each coordinate (set 1); set 2 is set 1
moved by a sinusoidal displacement, amplitude * sin(2 pi periods
(w . (x - c)) / extent + phase) along a random unit direction (w a random
unit vector, c the centre and extent the larger side of set 1's box, the
amplitude uniform from 10% to 20% of the extent, the phase uniform), then
a random similarity (rotation uniform, scale uniform from 0.5 to 1.5, a
shift N(0, 1)), then Gaussian noise of standard deviation 0.01, shuffled.
The draws of trial t of a setting come from numpy's generator seeded with
(seed, setting, t), so every method sees the same sets.

graphmatch runs as a program on the problem's CSV files with its defaults.
CPD is local: its rigid registration (with scale) runs from 12 starting
rotations of set 1 (multiples of 30 degrees about its centroid) and keeps
the one of least final variance sigma^2; its non-rigid registration starts
from that one's result. Each set-1 point is then paired with the set-2 point
nearest its registered position. The rigid row's time covers the 12 rigid
runs, the non-rigid row's those and the non-rigid run. "true map" pairs
each set-1 point with the set-2 point nearest its noise-free image: what
the noise alone leaves.

CPD comes from pycpd (RigidRegistration, DeformableRegistration, defaults)
where it is installed, otherwise from probreg (cpd.registration_cpd,
'rigid' then 'nonrigid', defaults). Neither is a Debian
package; where neither imports, graphmatch's side is printed with a note.

    bench/pipeline/cpd_comparison.py --graphmatch build/graphmatch --points 50 --trials 20
"""

import argparse
import os
import statistics
import subprocess
import sys
import tempfile
import time

import numpy as np

STARTS = 12  # starting rotations of the rigid registration


def draw_problem(points, periods, amplitude_range, noise, seed, setting, trial):
    """(first, second, truth, ideal): truth[i] is the set-2 index of set-1
    point i; ideal[i] the noise-free image of set-1 point i."""
    rng = np.random.default_rng([seed, setting, trial])
    first = rng.standard_normal((points, 2))
    lo, hi = first.min(axis=0), first.max(axis=0)
    extent, centre = float((hi - lo).max()), (lo + hi) / 2
    amplitude = rng.uniform(*amplitude_range) * extent
    wave_angle, move_angle, phase = rng.uniform(0, 2 * np.pi, 3)
    wave = np.array([np.cos(wave_angle), np.sin(wave_angle)])
    direction = np.array([np.cos(move_angle), np.sin(move_angle)])
    moves = amplitude * np.sin(2 * np.pi * periods * ((first - centre) @ wave) / extent + phase)
    displaced = first + moves[:, None] * direction
    angle, scale = rng.uniform(0, 2 * np.pi), rng.uniform(0.5, 1.5)
    rotation = np.array([[np.cos(angle), -np.sin(angle)], [np.sin(angle), np.cos(angle)]])
    ideal = scale * displaced @ rotation.T + rng.standard_normal(2)
    order = rng.permutation(points)  # set-2 position of point i
    second = np.empty_like(ideal)
    second[order] = ideal + noise * rng.standard_normal(ideal.shape)
    return first, second, order, ideal


def nearest(moved, second):
    d2 = ((moved[:, None, :] - second[None, :, :]) ** 2).sum(axis=2)
    return d2.argmin(axis=1)


def write_points(path, points):
    with open(path, "w") as out:
        out.write("x,y\n")
        np.savetxt(out, points, fmt="%.17g", delimiter=",")


def run_graphmatch(program, first, second, folder):
    first_csv, second_csv = os.path.join(folder, "first.csv"), os.path.join(folder, "second.csv")
    out = os.path.join(folder, "matches.csv")
    write_points(first_csv, first)
    write_points(second_csv, second)
    start = time.perf_counter()
    subprocess.run([program, "match", first_csv, second_csv, "-o", out], check=True, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL)
    seconds = time.perf_counter() - start
    match = np.full(len(first), -1)
    for p1, p2, _ in np.loadtxt(out, delimiter=",", skiprows=1, ndmin=2):
        match[int(p1) - 1] = int(p2) - 1
    return match, seconds


def started(first, k):
    """Set 1 turned by k / STARTS of a turn about its centroid."""
    angle = 2 * np.pi * k / STARTS
    turn = np.array([[np.cos(angle), -np.sin(angle)], [np.sin(angle), np.cos(angle)]])
    centroid = first.mean(axis=0)
    return (first - centroid) @ turn.T + centroid


class PyCPD:
    name = "pycpd"

    def __init__(self, module):
        self.module = module

    def rigid(self, source, target):
        registration = self.module.RigidRegistration(X=target, Y=source)
        moved, _ = registration.register()
        return moved, float(registration.sigma2)

    def nonrigid(self, source, target):
        moved, _ = self.module.DeformableRegistration(X=target, Y=source).register()
        return moved


class ProbReg:
    name = "probreg"

    def __init__(self, module):
        self.module = module

    # registration_cpd returns (transformation, sigma2, q); its rigid and
    # non-rigid steps work in any dimension.
    def rigid(self, source, target):
        result = self.module.registration_cpd(source, target, tf_type_name="rigid")
        return np.asarray(result[0].transform(source)), float(result[1])

    def nonrigid(self, source, target):
        result = self.module.registration_cpd(source, target, tf_type_name="nonrigid")
        return np.asarray(result[0].transform(source))


def coherent_point_drift():
    """The CPD implementation that imports here, or None and the reason."""
    reasons = []
    try:
        import pycpd
        return PyCPD(pycpd), ""
    except ImportError as error:
        reasons.append(str(error))
    try:
        from probreg import cpd
        return ProbReg(cpd), ""
    except ImportError as error:
        reasons.append(str(error))
    return None, "; ".join(reasons)


def run_cpd(cpd, first, second):
    """(rigid match, non-rigid match, rigid seconds, all seconds): the best
    of STARTS rigid registrations, then the non-rigid one from its result."""
    start = time.perf_counter()
    best, best_sigma2 = None, np.inf
    for k in range(STARTS):
        try:
            moved, sigma2 = cpd.rigid(started(first, k), second)
        except Exception:  # a start that diverges counts for nothing
            continue
        if np.all(np.isfinite(moved)) and sigma2 < best_sigma2:
            best, best_sigma2 = moved, sigma2
    rigid_seconds = time.perf_counter() - start
    if best is None:
        return np.full(len(first), -1), np.full(len(first), -1), rigid_seconds, rigid_seconds
    rigid = nearest(best, second)
    try:
        deformed = nearest(cpd.nonrigid(best, second), second)
    except Exception:
        deformed = np.full(len(first), -1)
    return rigid, deformed, rigid_seconds, time.perf_counter() - start


def summary(values):
    mean = 100 * statistics.mean(values)
    error = 100 * statistics.stdev(values) / len(values) ** 0.5 if len(values) > 1 else 0.0
    return f"{mean:6.1f} ± {error:<4.1f}"


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--graphmatch", required=True, help="the graphmatch program")
    parser.add_argument("--points", type=int, default=50)
    parser.add_argument("--trials", type=int, default=20)
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--noise", type=float, default=0.01)
    parser.add_argument("--amplitude", default="0.1,0.2", help="range of the amplitude, as shares of the extent")
    parser.add_argument("--periods", default="1,0.5", help="periods across the set, one setting each")
    arguments = parser.parse_args(argv)
    amplitude_range = tuple(float(v) for v in arguments.amplitude.split(","))
    settings = [float(v) for v in arguments.periods.split(",")]

    cpd, missing = coherent_point_drift()
    print(f"{arguments.points} points N(0, 1) against the same under a sinusoidal displacement of "
          f"{100 * amplitude_range[0]:g}-{100 * amplitude_range[1]:g}% of the extent, a random similarity and noise "
          f"{arguments.noise:g}; {arguments.trials} draws per setting from seed {arguments.seed}")
    if cpd is None:
        print(f"NOTE: no CPD rows: neither pycpd nor probreg imports here ({missing}). Neither is a Debian "
              f"package; install one (pip install pycpd, or probreg) and rerun for CPD's rows. Only graphmatch's "
              f"side and the true map's are shown.")
    else:
        print(f"CPD from {cpd.name}: rigid from {STARTS} starting rotations (least sigma^2), then non-rigid from it")
    with tempfile.TemporaryDirectory() as folder:
        for setting, periods in enumerate(settings):
            results = {"graphmatch": ([], []), "true map (nearest)": ([], [])}
            if cpd is not None:
                results.update({f"CPD rigid ({cpd.name})": ([], []), f"CPD rigid + non-rigid ({cpd.name})": ([], [])})
            for trial in range(arguments.trials):
                first, second, truth, ideal = draw_problem(arguments.points, periods, amplitude_range,
                                                           arguments.noise, arguments.seed, setting, trial)
                match, seconds = run_graphmatch(arguments.graphmatch, first, second, folder)
                results["graphmatch"][0].append(float(np.mean(match == truth)))
                results["graphmatch"][1].append(seconds)
                results["true map (nearest)"][0].append(float(np.mean(nearest(ideal, second) == truth)))
                if cpd is not None:
                    rigid, deformed, rigid_seconds, all_seconds = run_cpd(cpd, first, second)
                    for name, found, seconds in ((f"CPD rigid ({cpd.name})", rigid, rigid_seconds),
                                                 (f"CPD rigid + non-rigid ({cpd.name})", deformed, all_seconds)):
                        results[name][0].append(float(np.mean(found == truth)))
                        results[name][1].append(seconds)
            print(f"\n{periods:g} period{'s' if periods != 1 else ''} across the set")
            print(f"{'method':<36} {'accuracy %':>13} {'median s':>9} {'time / graphmatch':>18}")
            reference = statistics.median(results["graphmatch"][1])
            for name, (accuracy, seconds) in results.items():
                if seconds:
                    median = statistics.median(seconds)
                    timing = f"{median:>9.3f} {median / reference:>18.2f}"
                else:
                    timing = f"{'-':>9} {'-':>18}"
                print(f"{name:<36} {summary(accuracy):>13} {timing}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
