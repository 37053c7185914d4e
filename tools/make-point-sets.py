#!/usr/bin/python3
"""Writes a point-set matching problem for `graphmatch match`: two CSV files
of points ("x,y" per line, after an "x,y" header) and the true
correspondences.

Set 1 holds N points drawn uniformly from the unit square (or from N(0,1) in
each coordinate) and K1 extra points from the same distribution. Set 2 holds
the N points with Gaussian noise, under one random similarity (rotation
uniform in [0, 2 pi), scale uniform in [0.5, 1.5], shift uniform in
[-1, 1]^2), and K2 further points from the same distribution under the same
similarity, so that they cover the same area. Both sets are shuffled. The
noise is added in set 1's coordinates, before the similarity: --noise-spacing
F is F times the mean nearest-neighbour distance in either set.

The truth file lists "point1,point2" for every inlier, numbered from 1 as in
graphmatch's output. The same seed gives the same files (the generator is
numpy's legacy MT19937, whose streams do not change between versions).

    tools/make-point-sets.py --inliers 1000 --noise-spacing 0.1 --seed 3 -o /tmp/p1000
writes /tmp/p1000-first.csv, /tmp/p1000-second.csv and /tmp/p1000-truth.csv.
"""

import argparse
import math
import sys

import numpy as np


def _nearest_within_cells(points, queries, h):
    """Squared distance from each query (an index into points) to its nearest
    other point among the 3 x 3 grid cells of side h around it (inf if none).
    Every point within h of a query lies in those cells."""
    low = points.min(axis=0)
    cell = np.floor((points - low) / h).astype(np.int64)
    width = int(cell[:, 1].max()) + 3  # a border of empty cells on every side
    key = (cell[:, 0] + 1) * width + (cell[:, 1] + 1)
    order = np.argsort(key, kind="stable")
    sorted_key = key[order]
    best = np.full(len(queries), np.inf)
    pair_budget = 1 << 22  # pairs held at once
    for dx in (-1, 0, 1):
        for dy in (-1, 0, 1):
            target = key[queries] + dx * width + dy
            start = np.searchsorted(sorted_key, target, side="left")
            count = np.searchsorted(sorted_key, target, side="right") - start
            ends = np.cumsum(count)
            first = 0
            while first < len(queries):
                last = int(np.searchsorted(ends, ends[first] - count[first] + pair_budget, side="right"))
                last = max(last, first + 1)
                c, s = count[first:last], start[first:last]
                total = int(c.sum())
                if total:
                    heads = np.cumsum(c) - c
                    others = order[np.arange(total) - np.repeat(heads, c) + np.repeat(s, c)]
                    mine = np.repeat(queries[first:last], c)
                    d2 = ((points[mine] - points[others]) ** 2).sum(axis=1)
                    d2[mine == others] = np.inf
                    has = np.nonzero(c)[0]
                    best[first + has] = np.minimum(best[first + has], np.minimum.reduceat(d2, heads[has]))
                first = last
    return best


def mean_nearest_neighbour_distance(points):
    """Mean over the points of the distance to the nearest other point, exact.

    Points are bucketed in a grid of about four points per cell where they are
    uniform; a neighbour found no farther than the cell side is the nearest.
    The few points without one (the sparse tails of a Gaussian) are searched
    again in grids of four times coarser cells until each has its nearest.
    """
    n = len(points)
    if n < 2:
        raise ValueError("a nearest-neighbour distance needs at least two points")
    span = points.max(axis=0) - points.min(axis=0)
    if not span.max() > 0.0:  # all points equal
        return 0.0
    h = 2.0 * math.sqrt(max(span[0], span.max() / n) * max(span[1], span.max() / n) / n)
    best = np.empty(n)
    queries = np.arange(n)
    while len(queries):
        found = _nearest_within_cells(points, queries, h)
        best[queries] = found
        queries = queries[found > h * h]
        h *= 4.0
    return float(np.sqrt(best).mean())


def draw(random, distribution, count):
    if distribution == "gaussian":
        return random.normal(0.0, 1.0, size=(count, 2))
    return random.uniform(0.0, 1.0, size=(count, 2))


def make_problem(inliers, distribution, outliers_first, outliers_second, noise, noise_spacing, seed):
    """Returns (first, second, truth, sigma): the two shuffled sets, the
    inliers' positions as rows (set-1 index, set-2 index) from 0, in set-1
    order, and the noise's standard deviation."""
    random = np.random.RandomState(seed)
    first = draw(random, distribution, inliers + outliers_first)
    angle = random.uniform(0.0, 2.0 * math.pi)
    scale = random.uniform(0.5, 1.5)
    shift = random.uniform(-1.0, 1.0, size=2)
    sigma = noise if noise_spacing is None else noise_spacing * mean_nearest_neighbour_distance(first)
    moved = np.concatenate([first[:inliers] + sigma * random.normal(0.0, 1.0, size=(inliers, 2)),
                            draw(random, distribution, outliers_second)])
    c, s = math.cos(angle), math.sin(angle)
    rotation = np.array([[c, -s], [s, c]])
    second = scale * moved @ rotation.T + shift

    order1 = random.permutation(len(first))  # set-1 position of each drawn point
    order2 = random.permutation(len(second))
    shuffled_first = np.empty_like(first)
    shuffled_first[order1] = first
    shuffled_second = np.empty_like(second)
    shuffled_second[order2] = second
    truth = np.stack([order1[:inliers], order2[:inliers]], axis=1)
    truth = truth[np.argsort(truth[:, 0])]
    return shuffled_first, shuffled_second, truth, sigma


def write_points(path, points):
    with open(path, "w") as out:
        out.write("x,y\n")
        np.savetxt(out, points, fmt="%.17g", delimiter=",")


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0],
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--inliers", type=int, required=True, help="points common to both sets (N)")
    parser.add_argument("--points", choices=["uniform", "gaussian"], default="uniform",
                        help="distribution: uniform in the unit square, or N(0,1) per coordinate")
    parser.add_argument("--outliers-first", type=int, default=0, metavar="K", help="extra points in set 1")
    parser.add_argument("--outliers-second", type=int, default=0, metavar="K", help="extra points in set 2")
    noise = parser.add_mutually_exclusive_group()
    noise.add_argument("--noise", type=float, default=0.0, metavar="S", help="noise standard deviation")
    noise.add_argument("--noise-spacing", type=float, metavar="F",
                       help="noise standard deviation as F times the mean nearest-neighbour distance of set 1")
    parser.add_argument("--seed", type=int, default=1, help="random seed (default 1)")
    parser.add_argument("-o", "--output", required=True, metavar="PREFIX",
                        help="writes PREFIX-first.csv, PREFIX-second.csv and PREFIX-truth.csv")
    args = parser.parse_args(argv)
    if args.inliers < 0 or args.outliers_first < 0 or args.outliers_second < 0:
        parser.error("point counts must not be negative")
    if args.inliers + args.outliers_first < 2:
        parser.error("set 1 needs at least two points")
    if not 0 <= args.seed < 2**32:
        parser.error("--seed must be in [0, 2^32)")
    spread = args.noise if args.noise_spacing is None else args.noise_spacing
    if not (math.isfinite(spread) and spread >= 0.0):
        parser.error("the noise must be finite and not negative")

    first, second, truth, sigma = make_problem(args.inliers, args.points, args.outliers_first,
                                               args.outliers_second, args.noise, args.noise_spacing, args.seed)
    write_points(args.output + "-first.csv", first)
    write_points(args.output + "-second.csv", second)
    with open(args.output + "-truth.csv", "w") as out:
        out.write("point1,point2\n")
        np.savetxt(out, truth + 1, fmt="%d", delimiter=",")
    print(f"{args.output}-first.csv ({len(first)} points), {args.output}-second.csv ({len(second)} points), "
          f"{args.output}-truth.csv ({len(truth)} pairs); noise sigma {sigma:.6g}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
