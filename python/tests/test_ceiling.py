"""The accuracy ceiling of the sweep's rows: the optimal assignment under the
true transformation of the row's own problem."""
import pytest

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
