#!/usr/bin/python3
"""Accuracy, precision and time of `graphmatch match` on keypoints of real
pictures (scikit-image's bundled samples), beside astroalign (Debian
python3-astroalign: triangle invariants and RANSAC), and beside a previous
graphmatch program if one is given, in one run.

    /usr/bin/python3 bench/pipeline/real_pictures.py --program build/graphmatch
        [--previous-program PATH] [--points 500,1000] [--view-points 300,1000,3000]
        [--timeout 300] [--cpu N] [--seed 1] [--pictures camera,coins,...]

Two protocols, on each picture that loads (in grey, as floats in [0, 1]):

  warped copy: the picture, and a copy under a random similarity (rotation
    0-360 degrees, scale 0.7-1.3) on a canvas large enough to hold all of it,
    slightly blurred (Gaussian, sigma 0.5 px).
  two overlapping views: two crops of the picture, offset horizontally so
    that they share 60% of their area; the second is then put under a
    random similarity and blurred as above.

Keypoints are Harris corners (skimage.feature.corner_peaks of corner_harris),
found independently in each view, the strongest N by response, strongest
first; corners within 4 px of the edge of the warped picture are left out
(its border against the blank canvas is not the picture's). A size is
skipped for a picture where a view has fewer than N corners. A view-1
keypoint is partnered with the view-2 keypoint nearest its image under the
true similarity when that is within 1.5 px and the two are each other's
nearest; the other keypoints have no partner. Sets are written in pixels,
x (column) and y (row), one point per line.

graphmatch runs as a program on the two CSV files (`match A B -o out.csv
--report r.json`, its defaults otherwise); its time is the wall time of the
process. astroalign.find_transform(view 1, view 2, max_control_points=50)
runs in a child Python with the same timeout (PIXEL_TOL left at 2, the data
being in pixels); its time is that of find_transform inside the child. Its
similarity assigns each view-1 point the view-2 point nearest its image when
within 1.5 px and mutual. Accuracy is the right pairs over the partnered
points of view 1, precision the right pairs over the pairs written; a run
that fails or exceeds the timeout scores 0% on both (and counts at the
timeout in the median time). Draws use numpy's RandomState, seeded per
picture and protocol, so reruns give the same sets. Every child is pinned to
--cpu with taskset.
"""

import argparse
import json
import os
import select
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import time
import zlib

import numpy as np

PICTURES = "camera,astronaut,coins,moon,text,page,brick,grass,gravel,chelsea,coffee,rocket,retina"
MATCH_RADIUS = 1.5
BORDER = 4.0
BLUR = 0.5
OVERLAP = 0.6
THRESHOLD = 1e-7

ASTROALIGN_CHILD = r"""
import json, sys, time
import numpy as np
import astroalign
astroalign.PIXEL_TOL = 2.0  # pixels: the data are keypoints in pixels
data = np.load(sys.argv[1])
start = time.perf_counter()
try:
    transform, _ = astroalign.find_transform(data["first"], data["second"], max_control_points=50)
    result = {"matrix": np.asarray(transform.params).tolist()}
except Exception as error:  # no acceptable transformation found
    result = {"error": type(error).__name__ + ": " + str(error)}
result["seconds"] = time.perf_counter() - start
with open(sys.argv[2], "w") as f:
    json.dump(result, f)
"""


def grey(name):
    import skimage
    import skimage.data
    from skimage import color
    image = getattr(skimage.data, name)()
    if image.ndim == 3:
        if image.shape[2] == 4:
            image = color.rgba2rgb(image)
        image = color.rgb2gray(image)
    return skimage.img_as_float(image)


def keypoints(image, valid=None):
    """Harris corners as (x, y), strongest first; with a mask, only those
    at least BORDER px inside it."""
    from skimage import feature
    response = feature.corner_harris(image)
    if valid is not None:
        from scipy import ndimage
        # corner_peaks keeps responses above 0 only: this drops the blank
        # canvas (whose flat plateaus would also make it very slow).
        response[ndimage.distance_transform_edt(valid) <= BORDER] = 0.0
    peaks = feature.corner_peaks(response, threshold_rel=THRESHOLD)
    strength = response[peaks[:, 0], peaks[:, 1]]
    order = np.argsort(-strength, kind="stable")
    return peaks[order][:, ::-1].astype(float)


def warp_similarity(image, random):
    """The image under a random similarity on a canvas that holds all of it,
    blurred; the transform (view coordinates to canvas coordinates, x/y) and
    the mask of the canvas the image covers."""
    from skimage import filters, transform
    angle, scale = random.uniform(0, 2 * np.pi), random.uniform(0.7, 1.3)
    turn = transform.SimilarityTransform(scale=scale, rotation=angle)
    h, w = image.shape
    corners = turn(np.array([[0, 0], [w - 1, 0], [0, h - 1], [w - 1, h - 1]], float))
    low = corners.min(axis=0)
    # A sub-pixel shift too, so that the grid of view 2 is not that of view 1.
    shift = -low + 2 + random.uniform(0, 1, 2)
    similarity = transform.SimilarityTransform(scale=scale, rotation=angle, translation=shift)
    size = np.ceil(corners.max(axis=0) + shift + 2).astype(int)
    shape = (int(size[1]), int(size[0]))
    warped = transform.warp(image, similarity.inverse, output_shape=shape, order=1, cval=0.0)
    valid = transform.warp(np.ones_like(image), similarity.inverse, output_shape=shape, order=0, cval=0.0) > 0.5
    return filters.gaussian(warped, sigma=BLUR), similarity, valid


def partners(first_mapped, second):
    """Set-2 row of each set-1 row (-1 for none): mutual nearest within
    MATCH_RADIUS, set 1 given already mapped into set 2's frame."""
    from scipy.spatial import cKDTree
    truth = np.full(len(first_mapped), -1)
    if len(first_mapped) == 0 or len(second) == 0:
        return truth
    d12, j = cKDTree(second).query(first_mapped)
    _, i_back = cKDTree(first_mapped).query(second)
    for i in range(len(first_mapped)):
        if d12[i] <= MATCH_RADIUS and i_back[j[i]] == i:
            truth[i] = j[i]
    return truth


def make_problems(name, image, seed, point_sizes, view_sizes):
    """Yield (protocol, n, first, second, truth, true similarity) for one
    picture (the similarity's scale and rotation are those of set 1 to set 2)."""
    random = np.random.RandomState([seed, zlib.crc32(name.encode()), 1])
    warped, similarity, valid = warp_similarity(image, random)
    points1 = keypoints(image)
    points2 = keypoints(warped, valid)
    for n in point_sizes:
        if len(points1) >= n and len(points2) >= n:
            first, second = points1[:n], points2[:n]
            yield "warped copy", n, first, second, partners(similarity(first), second), similarity
        else:
            yield "warped copy", n, None, None, (len(points1), len(points2)), None

    random = np.random.RandomState([seed, zlib.crc32(name.encode()), 2])
    h, w = image.shape
    crop = int(round(w / (2 - OVERLAP)))  # the windows [0, crop) and [w - crop, w) share OVERLAP of crop
    offset = w - crop
    view1 = image[:, :crop]
    warped, similarity, valid = warp_similarity(image[:, offset:offset + crop], random)
    points1 = keypoints(view1)
    points2 = keypoints(warped, valid)
    for n in view_sizes:
        if len(points1) >= n and len(points2) >= n:
            first, second = points1[:n], points2[:n]
            mapped = similarity(first - np.array([offset, 0.0]))
            yield "two overlapping views", n, first, second, partners(mapped, second), similarity
        else:
            yield "two overlapping views", n, None, None, (len(points1), len(points2)), None


class Result:
    def __init__(self, status, seconds=None, right=0, written=0, warnings=(), notes=()):
        self.status, self.seconds, self.right, self.written, self.warnings = status, seconds, right, written, warnings
        self.notes = list(notes)


def wait_or_kill(argv, timeout, stderr, env=None):
    """Run argv in its own session; (finished, return code, wall seconds)."""
    start = time.perf_counter()
    process = subprocess.Popen(argv, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=stderr,
                               start_new_session=True, env=env)
    handle = os.pidfd_open(process.pid)
    try:
        finished = bool(select.select([handle], [], [], timeout)[0])
    finally:
        os.close(handle)
    if not finished:
        os.killpg(process.pid, signal.SIGKILL)
    process.wait()
    return finished, process.returncode, time.perf_counter() - start


def score(pairs, truth):
    return int(sum(1 for i, j in pairs if truth[i] == j)), len(pairs)


def run_graphmatch(pin, program, work, timeout, truth, similarity):
    first, second = os.path.join(work, "first.csv"), os.path.join(work, "second.csv")
    output, report, errors = (os.path.join(work, f) for f in ("out.csv", "report.json", "graphmatch-err.txt"))
    for path in (output, report):
        if os.path.exists(path):
            os.remove(path)
    with open(errors, "wb") as err:
        finished, code, seconds = wait_or_kill(
            pin + [program, "match", first, second, "-o", output, "--report", report], timeout, err)
    if not finished:
        return Result("timeout", timeout)
    if code != 0:
        return Result(f"exit {code}", seconds)
    try:
        with open(report) as f:
            report = json.load(f)
        codes = sorted({w["code"] for w in report.get("warnings", [])})
        rows = np.loadtxt(output, delimiter=",", skiprows=1, ndmin=2)
    except (OSError, ValueError, KeyError) as error:
        return Result(f"unreadable output ({error})", seconds)
    # What the report says beside the pairs: whether the polish was kept,
    # whether its similarity is the true one (scale within 1%, rotation
    # within 1 degree), and how many pairs only complete the matching.
    notes = [] if report.get("polished") else ["unpolished"]
    turn = (report["rotation"] - similarity.rotation + np.pi) % (2 * np.pi) - np.pi
    if abs(report["scale"] / similarity.scale - 1) > 0.01 or abs(np.degrees(turn)) > 1:
        notes.append(f"fit off (scale {report['scale']:.3g}, rotation {np.degrees(report['rotation']):.1f} deg)")
    fillers = int(np.sum(rows[:, 2] == 0)) if len(rows) else 0
    if fillers:
        notes.append(f"{fillers} at confidence 0")
    # Pairs are numbered from 1; a row without a partner (0 or negative) is not a pair.
    pairs = [(int(a) - 1, int(b) - 1) for a, b in rows[:, :2]] if len(rows) else []
    pairs = [(i, j) for i, j in pairs if i >= 0 and j >= 0]
    right, written = score(pairs, truth)
    return Result("ok", seconds, right, written, codes, notes)


def run_astroalign(pin, work, timeout, first, second, truth):
    problem, answer, errors = (os.path.join(work, f) for f in ("problem.npz", "astroalign.json", "aa-err.txt"))
    np.savez(problem, first=first, second=second)
    if os.path.exists(answer):
        os.remove(answer)
    env = dict(os.environ, OMP_NUM_THREADS="1", OPENBLAS_NUM_THREADS="1", PYTHONDONTWRITEBYTECODE="1")
    with open(errors, "wb") as err:
        finished, code, seconds = wait_or_kill(pin + [sys.executable, "-c", ASTROALIGN_CHILD, problem, answer],
                                               timeout, err, env)
    if not finished:
        return Result("timeout", timeout)
    if code != 0 or not os.path.exists(answer):
        return Result(f"exit {code}", seconds)
    with open(answer) as f:
        result = json.load(f)
    if "error" in result:
        return Result("no transform: " + result["error"].split(":")[0], result["seconds"])
    matrix = np.array(result["matrix"])
    mapped = first @ matrix[:2, :2].T + matrix[:2, 2]
    assigned = partners(mapped, second)
    pairs = [(i, int(j)) for i, j in enumerate(assigned) if j >= 0]
    right, written = score(pairs, truth)
    return Result("ok", result["seconds"], right, written)


def percent(part, whole):
    return 100.0 * part / whole if whole else 0.0


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--program", required=True, help="the graphmatch program to measure")
    parser.add_argument("--previous-program", help="an older graphmatch program to run side by side")
    parser.add_argument("--points", default="500,1000", help="sizes of the warped-copy problems")
    parser.add_argument("--view-points", default="300,1000,3000", help="sizes of the overlapping-views problems")
    parser.add_argument("--pictures", default=PICTURES, help="names of skimage.data pictures")
    parser.add_argument("--timeout", type=float, default=300.0, help="seconds before a run is stopped")
    parser.add_argument("--cpu", type=int, default=None, help="pin every run to this CPU")
    parser.add_argument("--seed", type=int, default=1)
    arguments = parser.parse_args(argv)

    if arguments.cpu is not None:
        if not shutil.which("taskset"):
            parser.error("--cpu needs taskset (util-linux)")
        pin = ["taskset", "-c", str(arguments.cpu)]
        os.sched_setaffinity(0, {arguments.cpu})  # the point detection too, so it does not disturb other CPUs
    else:
        pin = []
    programs = [("graphmatch", os.path.abspath(arguments.program))]
    if arguments.previous_program:
        programs.append(("previous", os.path.abspath(arguments.previous_program)))
    point_sizes = [int(s) for s in arguments.points.split(",") if s]
    view_sizes = [int(s) for s in arguments.view_points.split(",") if s]
    methods = [name for name, _ in programs] + ["astroalign"]

    rows = []  # (protocol, n, picture, n1, n2, partnered, {method: Result})
    skipped = []
    work = tempfile.mkdtemp(prefix="real-pictures-")
    try:
        for name in arguments.pictures.split(","):
            try:
                image = grey(name)
            except Exception as error:  # a sample that needs a download, or is missing
                print(f"{name}: not loaded ({type(error).__name__}: {error})", file=sys.stderr, flush=True)
                skipped.append(f"{name} (not loaded)")
                continue
            for protocol, n, first, second, truth, similarity in make_problems(name, image, arguments.seed,
                                                                               point_sizes, view_sizes):
                if first is None:
                    skipped.append(f"{name} {protocol} N={n} (corners {truth[0]} / {truth[1]})")
                    continue
                np.savetxt(os.path.join(work, "first.csv"), first, delimiter=",", fmt="%.17g")
                np.savetxt(os.path.join(work, "second.csv"), second, delimiter=",", fmt="%.17g")
                results = {}
                for method, program in programs:
                    results[method] = run_graphmatch(pin, program, work, arguments.timeout, truth, similarity)
                results["astroalign"] = run_astroalign(pin, work, arguments.timeout, first, second, truth)
                partnered = int(np.sum(truth >= 0))
                # The pairs astroalign can see: those among the 50 strongest of both views.
                strongest = int(np.sum((truth[:50] >= 0) & (truth[:50] < 50)))
                rows.append((protocol, n, name, len(first), len(second), partnered, results, strongest))
                line = "; ".join(f"{m} {r.status} {r.right}/{partnered} right, {r.written} written, "
                                 f"{r.seconds if r.seconds is None else round(r.seconds, 3)} s"
                                 f"{' ' + ','.join(r.warnings) if r.warnings else ''}"
                                 f"{' (' + '; '.join(r.notes) + ')' if r.notes else ''}" for m, r in results.items())
                print(f"{name} {protocol} N={n}: {line}", file=sys.stderr, flush=True)
    finally:
        shutil.rmtree(work, ignore_errors=True)

    print(f"Keypoints: Harris corners, strongest N; partner: mutual nearest within {MATCH_RADIUS} px under "
          f"the true similarity. Accuracy: right pairs / partnered points of set 1; precision: right pairs / "
          f"pairs written. A failed or timed-out run scores 0%. Timeout {arguments.timeout:g} s"
          f"{', every run pinned to CPU ' + str(arguments.cpu) if pin else ''}; seed {arguments.seed}.\n")
    for protocol in ("warped copy", "two overlapping views"):
        for n in (point_sizes if protocol == "warped copy" else view_sizes):
            table = [r for r in rows if r[0] == protocol and r[1] == n]
            if not table:
                continue
            print(f"### {protocol}, N = {n}\n")
            header = "| picture | n1 | n2 | partnered | partnered in the 50 strongest |"
            rule = "|---|---|---|---|---|"
            for m in methods:
                header += f" {m} accuracy | {m} precision | {m} pairs | {m} time |"
                rule += "---|---|---|---|"
            if "previous" in methods:
                header += " time graphmatch / previous |"
                rule += "---|"
            header += " graphmatch warnings and report |"
            rule += "---|"
            print(header)
            print(rule)
            for _, _, name, n1, n2, partnered, results, strongest in table:
                line = f"| {name} | {n1} | {n2} | {partnered} | {strongest} |"
                for m in methods:
                    r = results[m]
                    note = "" if r.status == "ok" else f" ({r.status})"
                    line += (f" {percent(r.right, partnered):.1f}%{note} | {percent(r.right, r.written):.1f}% | "
                             f"{r.written} | {r.seconds:.2f} s |")
                if "previous" in methods:
                    line += f" {results['graphmatch'].seconds / results['previous'].seconds:.2f} |"
                line += f" {'; '.join(list(results['graphmatch'].warnings) + results['graphmatch'].notes) or '-'} |"
                print(line)
            line = (f"| **mean / median** | | | {statistics.mean(r[5] for r in table):.0f} | "
                    f"{statistics.mean(r[7] for r in table):.0f} |")
            for m in methods:
                acc = statistics.mean(percent(r[6][m].right, r[5]) for r in table)
                prec = statistics.mean(percent(r[6][m].right, r[6][m].written) for r in table)
                written = statistics.mean(r[6][m].written for r in table)
                median = statistics.median(r[6][m].seconds for r in table)
                line += f" **{acc:.1f}%** | **{prec:.1f}%** | {written:.0f} | **{median:.2f} s** |"
            if "previous" in methods:
                line += (f" {statistics.median(r[6]['graphmatch'].seconds / r[6]['previous'].seconds for r in table):.2f}"
                         " |")
            line += " |"
            print(line + "\n")
    if skipped:
        print("Skipped: " + "; ".join(skipped) + ".")


if __name__ == "__main__":
    main()
