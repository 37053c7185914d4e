#!/usr/bin/python3
"""The benchmark's point-set tools: tools/make-point-sets.py writes problems
whose truth holds and whose noise is what was asked, the same files for the
same seed, that graphmatch reads; tools/score-matches.py counts right pairs.

    point_set_tools_test.py [GRAPHMATCH_PROGRAM]
Exit status 77 (skipped) without numpy, unless CI is set.
"""

import importlib.util
import os
import subprocess
import sys
import tempfile
import unittest

try:
    import numpy as np
except ImportError:
    print("point-set tools: this Python lacks numpy", file=sys.stderr)
    sys.exit(1 if os.environ.get("CI") else 77)

TOOLS = os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "tools")
GENERATOR = os.path.join(TOOLS, "make-point-sets.py")
SCORER = os.path.join(TOOLS, "score-matches.py")
PROGRAM = None


def load(path):
    sys.dont_write_bytecode = True  # no __pycache__ in the source tree
    location = importlib.util.spec_from_file_location(os.path.basename(path).replace("-", "_")[:-3], path)
    module = importlib.util.module_from_spec(location)
    location.loader.exec_module(module)
    return module


def read_csv(path):
    with open(path) as lines:
        header = lines.readline().strip()
    return header, np.loadtxt(path, delimiter=",", skiprows=1, ndmin=2)


def similarity_residuals(first, second):
    """Residuals of the least-squares similarity from first to second, in
    first's units (second = s R first + t)."""
    a = first - first.mean(axis=0)
    b = second - second.mean(axis=0)
    za, zb = a[:, 0] + 1j * a[:, 1], b[:, 0] + 1j * b[:, 1]
    factor = np.vdot(za, zb) / np.vdot(za, za)  # s e^{i theta}
    return np.abs(zb / factor - za)


class Generator(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.TemporaryDirectory()
        self.addCleanup(self.folder.cleanup)

    def generate(self, name, *arguments):
        prefix = os.path.join(self.folder.name, name)
        subprocess.run([sys.executable, GENERATOR, *arguments, "-o", prefix], check=True, stdout=subprocess.DEVNULL)
        return prefix

    def score(self, matches, truth):
        return subprocess.run([sys.executable, SCORER, matches, truth], check=True, capture_output=True,
                              text=True).stdout.strip()

    def test_truth_pairs_are_the_same_points_under_one_similarity(self):
        for distribution in ("uniform", "gaussian"):
            prefix = self.generate("exact-" + distribution, "--inliers", "40", "--points", distribution,
                                   "--outliers-first", "7", "--outliers-second", "11", "--seed", "5")
            header1, first = read_csv(prefix + "-first.csv")
            header2, second = read_csv(prefix + "-second.csv")
            header3, truth = read_csv(prefix + "-truth.csv")
            self.assertEqual((header1, header2, header3), ("x,y", "x,y", "point1,point2"))
            self.assertEqual((len(first), len(second), len(truth)), (47, 51, 40))
            truth = truth.astype(int) - 1
            self.assertEqual(len(set(truth[:, 0])), 40)
            self.assertEqual(len(set(truth[:, 1])), 40)
            residuals = similarity_residuals(first[truth[:, 0]], second[truth[:, 1]])
            self.assertLess(residuals.max(), 1e-12, distribution)
            # The outliers are not part of it: one swapped in breaks the fit.
            outlier = sorted(set(range(47)) - set(truth[:, 0]))[0]
            swapped = truth[:, 0].copy()
            swapped[0] = outlier
            self.assertGreater(similarity_residuals(first[swapped], second[truth[:, 1]]).max(), 1e-6)

    def test_noise_is_the_asked_share_of_the_spacing_in_set_one_units(self):
        generator = load(GENERATOR)
        # Seed 16 draws a scale of 0.52, so noise measured in set 2's units would be off by half.
        prefix = self.generate("noisy", "--inliers", "3000", "--noise-spacing", "0.1", "--seed", "16")
        _, first = read_csv(prefix + "-first.csv")
        _, second = read_csv(prefix + "-second.csv")
        _, truth = read_csv(prefix + "-truth.csv")
        truth = truth.astype(int) - 1
        spacing = generator.mean_nearest_neighbour_distance(first)
        residuals = similarity_residuals(first[truth[:, 0]], second[truth[:, 1]])
        sigma = np.sqrt((residuals ** 2).mean() / 2.0)  # per coordinate
        self.assertAlmostEqual(sigma / spacing, 0.1, delta=0.005)

    def test_mean_nearest_neighbour_distance_is_exact(self):
        generator = load(GENERATOR)
        random = np.random.RandomState(3)
        line = np.column_stack([random.uniform(size=500), np.full(500, 0.25)])
        repeated = random.uniform(size=(300, 2))
        cases = {
            "uniform": random.uniform(size=(2000, 2)),
            "gaussian, sparse tails": random.normal(size=(2000, 2)),
            "on a line": line,
            "every point twice": np.concatenate([repeated, repeated]),
            "two points": np.array([[0.0, 0.0], [3.0, 4.0]]),
            "a far cluster": np.concatenate([random.uniform(size=(400, 2)) * 1e-3, [[50.0, -20.0]]]),
        }
        for name, points in cases.items():
            d2 = ((points[:, None, :] - points[None, :, :]) ** 2).sum(axis=2)
            np.fill_diagonal(d2, np.inf)
            expected = np.sqrt(d2.min(axis=1)).mean()
            self.assertAlmostEqual(generator.mean_nearest_neighbour_distance(points), expected, delta=1e-12 * expected,
                                   msg=name)

    def test_same_seed_same_files_other_seed_other_files(self):
        arguments = ["--inliers", "30", "--outliers-second", "5", "--noise-spacing", "0.2"]
        one = self.generate("one", *arguments, "--seed", "7")
        again = self.generate("again", *arguments, "--seed", "7")
        other = self.generate("other", *arguments, "--seed", "8")
        for suffix in ("-first.csv", "-second.csv", "-truth.csv"):
            with open(one + suffix) as a, open(again + suffix) as b:
                self.assertEqual(a.read(), b.read(), suffix)
        with open(one + "-second.csv") as a, open(other + "-second.csv") as b:
            self.assertNotEqual(a.read(), b.read())

    def test_scorer_counts_true_partners(self):
        prefix = self.generate("scored", "--inliers", "12", "--outliers-first", "3", "--outliers-second", "4",
                               "--seed", "2")
        _, truth = read_csv(prefix + "-truth.csv")
        pairs = [(int(a), int(b)) for a, b in truth]
        outlier = sorted(set(range(1, 16)) - {a for a, _ in pairs})[0]
        cases = [
            ("the truth itself", pairs, "12/12 set-1 inliers matched to their true partner (100.0%)"),
            ("the truth and a matched outlier", pairs + [(outlier, 1)], "12/12"),
            ("one pair left out", pairs[1:], "11/12"),
            ("two partners swapped", [(pairs[0][0], pairs[1][1]), (pairs[1][0], pairs[0][1])] + pairs[2:], "10/12"),
        ]
        for name, matches, expected in cases:
            path = os.path.join(self.folder.name, "matches.csv")
            with open(path, "w") as out:
                out.write("point1,point2,confidence\n")
                out.writelines(f"{a},{b},0.5\n" for a, b in matches)
            self.assertTrue(self.score(path, prefix + "-truth.csv").startswith(expected), name)

    def test_graphmatch_reads_the_files_and_the_scorer_reads_its_output(self):
        if PROGRAM is None:
            self.skipTest("no graphmatch program given")
        prefix = self.generate("matched", "--inliers", "15", "--outliers-second", "3", "--noise", "0.001",
                               "--seed", "4")
        output = os.path.join(self.folder.name, "out.csv")
        subprocess.run([PROGRAM, "match", prefix + "-first.csv", prefix + "-second.csv", "-o", output], check=True)
        self.assertRegex(self.score(output, prefix + "-truth.csv"), r"^\d+/15 set-1 inliers matched")


if __name__ == "__main__":
    if len(sys.argv) > 1:
        PROGRAM = os.path.abspath(sys.argv.pop(1))
    unittest.main(verbosity=1)
