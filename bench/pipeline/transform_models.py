#!/usr/bin/python3
"""Accuracy of `graphmatch match` under each --transform-model on a tilted
plane: set 1 uniform in the unit square, set 2 its image under a homography
(the plane turned about a horizontal axis and seen in perspective), with
Gaussian noise, both in random order.

    bench/pipeline/transform_models.py build/graphmatch [--trials 20] [--tilt 0.8] [--noise 0.005]

Prints, per model, the share of points matched to their true partner (mean
and standard error over the trials) and how often each model was kept.
"""
import argparse
import collections
import csv
import json
import os
import subprocess
import tempfile

import numpy as np


def tilted_plane(points, tilt):
    # Camera looking at the plane z = 0 turned by `tilt` radians about the x
    # axis through the square's centre, from distance 2.
    x, y = points[:, 0] - 0.5, points[:, 1] - 0.5
    depth = 2.0 + y * np.sin(tilt)
    return np.column_stack([x / depth, y * np.cos(tilt) / depth])


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("program")
    parser.add_argument("--inliers", type=int, default=20)
    parser.add_argument("--trials", type=int, default=20)
    parser.add_argument("--tilt", type=float, default=0.8)
    parser.add_argument("--noise", type=float, default=0.002)
    parser.add_argument("--seed", type=int, default=1)
    args = parser.parse_args()
    models = ("similarity", "auto", "affine", "homography", "warp")
    right = {m: [] for m in models}
    kept = {m: collections.Counter() for m in models}
    random = np.random.default_rng(args.seed)
    with tempfile.TemporaryDirectory() as folder:
        first, second = os.path.join(folder, "first.csv"), os.path.join(folder, "second.csv")
        report = os.path.join(folder, "report.json")
        for _ in range(args.trials):
            one = random.uniform(0, 1, (args.inliers, 2))
            two = tilted_plane(one, args.tilt) + random.normal(0, args.noise, (args.inliers, 2))
            order = random.permutation(args.inliers)
            for path, points in ((first, one), (second, two[order])):
                np.savetxt(path, points, delimiter=",", header="x,y", comments="")
            partner = np.argsort(order)  # set-1 point i is set-2 point partner[i]
            for model in models:
                out = subprocess.run([args.program, "match", first, second, "--quiet", "--transform-model", model,
                                      "--report", report], capture_output=True, text=True, check=True).stdout
                pairs = list(csv.DictReader(out.splitlines()))
                hits = sum(int(p["point2"]) - 1 == partner[int(p["point1"]) - 1] for p in pairs)
                right[model].append(hits / args.inliers)
                with open(report, encoding="utf-8") as f:
                    kept[model][json.load(f)["model"]] += 1
    print(f"{args.inliers} inliers on a plane tilted by {args.tilt} rad, noise {args.noise}, {args.trials} trials")
    print(f"{'--transform-model':>18} {'accuracy %':>14}  models kept")
    for model in models:
        values = np.array(right[model])
        error = values.std(ddof=1) / np.sqrt(len(values)) if len(values) > 1 else 0.0
        counts = ", ".join(f"{k} {v}" for k, v in sorted(kept[model].items()))
        print(f"{model:>18} {100 * values.mean():8.1f} ± {100 * error:3.1f}  {counts}")


if __name__ == "__main__":
    main()
