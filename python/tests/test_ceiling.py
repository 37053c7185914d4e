"""The accuracy ceiling of the sweep's rows: the optimal assignment under the
true transformation of the row's own problem."""
import re

import numpy as np
import pytest

import graphmatch

from graphmatch import _core, sweep


def test_exact_problems_have_ceiling_one_and_noise_lowers_it():
    for outliers in (0, 3, 10):
        assert _core.synthetic_ceiling(12, outliers, 0.0, 5) == 1.0
    # Uniform points, 20 inliers: at sigma 0.08 neighbours are often nearer
    # than the true partner's image, in some of ten problems at least.
    noisy = [_core.synthetic_ceiling(20, 4, 0.08, seed) for seed in range(1, 11)]
    assert min(noisy) < 1.0
    assert all(0.0 <= c <= 1.0 and (20 * c) == round(20 * c) for c in noisy)
    assert noisy == [_core.synthetic_ceiling(20, 4, 0.08, seed) for seed in range(1, 11)]


def test_rows_carry_their_problems_ceiling():
    problems = sweep.parameter_grid(noises=[0.0, 0.1], outliers=[2], trials=2, inliers=10, seed=3)
    rows = sweep.run_serial(problems)
    for problem, row in zip(problems, rows):
        assert row["ceiling"] == _core.synthetic_ceiling(10, 2, problem["noise"], problem["seed"])
        if problem["noise"] == 0.0:
            assert row["ceiling"] == 1.0
    # Both methods of one seed meet the same problem, so the same ceiling.
    by_seed = {}
    for row in rows:
        by_seed.setdefault(row["seed"], set()).add(row["ceiling"])
    assert all(len(values) == 1 for values in by_seed.values())


def test_negative_counts_are_refused():
    with pytest.raises(ValueError, match="must not be negative"):
        _core.synthetic_ceiling(-1, 0, 0.0, 1)


# Views, clusters and catalogues: the program's generators, drawn by keyword.
FIELDS = [
    dict(overlap=0.5, repeatability=0.6),
    dict(points="clustered", overlap=0.25, repeatability=0.6),
    dict(points="gaussian", outliers_in="second", catalogue=True),
]


def test_fields_hold_partnered_points_first_and_one_partner_each():
    for field in FIELDS:
        outliers = 300 if field.get("catalogue") else 0
        P1, P2, truth = graphmatch.synthetic_problem(200, outliers, 0.001, 4, **field)
        partnered = int((truth >= 0).sum())
        assert 0 < partnered <= 200 and (truth[:partnered] >= 0).all() and (truth[partnered:] < 0).all(), field
        assert len(set(truth[:partnered].tolist())) == partnered and truth.max() < len(P2), field
        assert P1.shape[1] == P2.shape[1] == 2
        if "overlap" in field:
            assert partnered < 0.4 * len(P1) + 20 and len(P2) != len(P1), field  # S R^2 of the window
        again = graphmatch.synthetic_problem(200, outliers, 0.001, 4, **field)
        assert all(np.array_equal(a, b) for a, b in zip((P1, P2, truth), again))


def test_rows_of_views_count_the_partnered_points_and_the_precision():
    problems = sweep.parameter_grid(noises=[0.002], outliers=[0], trials=1, inliers=300, methods=["walk"],
                                    overlap=0.5, repeatability=0.6, seed=5)
    (row,) = sweep.run_serial(problems)
    _, _, truth = graphmatch.synthetic_problem(300, 0, 0.002, 5, overlap=0.5, repeatability=0.6)
    assert row["partnered"] == (truth >= 0).sum() and row["overlap"] == 0.5 and row["points"] == "uniform"
    assert row["accuracy"] == row["correct"] / row["partnered"] and 0.0 <= row["precision"] <= 1.0
    assert row["accuracy"] >= 0.9 and row["precision"] >= 0.9
    assert row["ceiling"] == _core.synthetic_ceiling(300, 0, 0.002, 5, {"overlap": 0.5, "repeatability": 0.6})


@pytest.mark.parametrize("field, message", [
    (dict(points="lattice"), "points should be 'uniform', 'gaussian' or 'clustered', not 'lattice'"),
    (dict(overlap=0.0), "overlap should be a number above 0 and at most 1, not 0.0"),
    (dict(repeatability=float("nan")), "repeatability should be a number above 0 and at most 1"),
    (dict(outliers_in="first"), "outliers_in should be 'both' or 'second', not 'first'"),
    (dict(points="gaussian", overlap=0.5), "overlap: the windows are of a field in the unit square"),
    (dict(catalogue=True), "catalogue: the catalogue is set 2's outliers; give outliers_in='second'"),
    (dict(catalogue=True, outliers_in="second", points="clustered"), "catalogue: the catalogue is of uniform"),
])
def test_fields_it_cannot_draw_are_refused_before_any_problem_runs(field, message):
    with pytest.raises(ValueError, match=re.escape(message)):
        graphmatch.synthetic_problem(20, 5, 0.0, 1, **field)
    with pytest.raises(ValueError, match=re.escape(message)):
        sweep.parameter_grid(noises=[0.0], outliers=[0], trials=1, **field)
