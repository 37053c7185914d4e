#!/usr/bin/python3
"""Scores `graphmatch match` output against a problem's truth file (as
tools/make-point-sets.py writes it): prints the share of set-1 inliers
matched to their true partner.

    tools/score-matches.py OUT.csv PREFIX-truth.csv
prints e.g. "97/100 set-1 inliers matched to their true partner (97.0%)".
Points are numbered from 1 in both files; the first line of each is a header.
A set-1 point that the matches leave out or pair with another point counts
as wrong.
"""

import argparse
import sys


def read_pairs(path, columns):
    """The (point1, point2) pairs of a CSV file whose first line is a header
    and whose lines have `columns` fields, the first two point numbers."""
    pairs = []
    with open(path) as lines:
        for number, line in enumerate(lines, start=1):
            text = line.strip()
            if number == 1 or not text:
                continue
            fields = text.split(",")
            try:
                if len(fields) != columns:
                    raise ValueError
                first, second = int(fields[0]), int(fields[1])
                if first < 1 or second < 1:
                    raise ValueError
            except ValueError:
                raise SystemExit(f"{path}:{number}: expected {columns} fields starting with two point numbers "
                                 f"(from 1), found {text[:60]!r}")
            pairs.append((first, second))
    return pairs


def score(matches_path, truth_path):
    """(right, inliers): how many set-1 inliers the matches pair with their
    true partner, and how many inliers the truth lists."""
    found = {}
    for first, second in read_pairs(matches_path, 3):
        if first in found:
            raise SystemExit(f"{matches_path}: set-1 point {first} is matched twice")
        found[first] = second
    truth = read_pairs(truth_path, 2)
    right = sum(1 for first, second in truth if found.get(first) == second)
    return right, len(truth)


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("matches", help="graphmatch match output: point1,point2,confidence")
    parser.add_argument("truth", help="truth file: point1,point2")
    args = parser.parse_args(argv)
    right, inliers = score(args.matches, args.truth)
    share = 100.0 * right / inliers if inliers else 100.0
    print(f"{right}/{inliers} set-1 inliers matched to their true partner ({share:.1f}%)")
    return 0


if __name__ == "__main__":
    sys.exit(main())
