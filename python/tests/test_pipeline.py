"""match_points: the pipeline of the graphmatch program, its settings and
their checks."""
import json
import os
import subprocess
import warnings

import numpy as np
import pytest

import graphmatch
from conftest import DATA_DIR


def write_points(path, points):
    with open(path, "w") as file:
        file.write("x,y\n")
        for x, y in points:
            file.write(f"{x!r},{y!r}\n")


@pytest.mark.parametrize("method, seed, options, flags", [
    ("walk", 1, {}, []),
    ("power", 5, {}, []),
    ("walk", 2, {"neighbours": 5, "walk_alpha": 0.5, "walk_iterations": 20},
     ["--neighbours", "5", "--walk-alpha", "0.5", "--walk-iterations", "20"]),
    ("power", 3, {"power_mode": 0, "power_weighted": 0, "triangles_per_point": 10},
     ["--power-mode", "0", "--power-weighted", "0", "--triangles-per-point", "10"]),
    # The former names, in both.
    ("walk", 2, {"neighbours": 5, "alpha": 0.5, "iterations": 20},
     ["--neighbours", "5", "--alpha", "0.5", "--iterations", "20"]),
    ("power", 3, {"mode": 0, "weighted": 0, "triangles_per_point": 10},
     ["--mode", "0", "--weighted", "0", "--triangles-per-point", "10"]),
])
def test_same_matching_as_the_program(program, tmp_path, method, seed, options, flags):
    P1, P2, _ = graphmatch.synthetic_problem(inliers=14, outliers=4, noise=0.02, seed=seed)
    write_points(tmp_path / "first.csv", P1)
    write_points(tmp_path / "second.csv", P2)
    out = tmp_path / "out.csv"
    subprocess.run([program, "match", str(tmp_path / "first.csv"), str(tmp_path / "second.csv"), "-o", str(out),
                    "--method", method, "--seed", str(seed)] + flags, check=True)
    lines = out.read_text().splitlines()[1:]
    match, confidence = graphmatch.match_points(P1, P2, method, seed, **options)
    expected = [(i + 1, match[i] + 1, confidence[i]) for i in range(len(match)) if match[i] >= 0]
    assert len(lines) == len(expected)
    for line, (i, a, c) in zip(lines, expected):
        p1, p2, conf = line.split(",")
        assert (int(p1), int(p2)) == (i, a)
        assert float(conf) == float(f"{c:.6g}")


def test_finds_the_true_matching_without_noise():
    for method in ("walk", "power"):
        P1, P2, truth = graphmatch.synthetic_problem(inliers=20, seed=8)
        match, confidence = graphmatch.match_points(P1, P2, method)
        assert np.array_equal(match, truth), method
        assert match.dtype.kind == "i" and confidence.dtype == np.float64
        assert np.all((confidence > 0) & (confidence <= 1))


def test_defaults_are_the_programs():
    P1, P2, _ = graphmatch.synthetic_problem(inliers=12, outliers=3, noise=0.02, seed=2)
    explicit = dict(triangles_per_point=0, neighbours=0, scale=0.0, walk_iterations=100, walk_alpha=0.5,
                    power_mode=2, power_weighted=True, power_start=0.1, allow_mirror=False, refine=True, polish=True,
                    similarity_first=True,
                    transform_model="auto",
                    all_triples_max_points=250, sampled_descriptors=25e6, threads=0, progress=False)
    for method in ("walk", "power"):
        a = graphmatch.match_points(P1, P2, method, 4)
        b = graphmatch.match_points(P1, P2, method, 4, **explicit)
        assert np.array_equal(a[0], b[0]) and np.array_equal(a[1], b[1])
    assert set(graphmatch.PIPELINE_OPTIONS) == set(explicit)


@pytest.mark.parametrize("mirrored", [False, True])
def test_the_transform_maps_set_one_onto_its_partners(mirrored):
    P1, _, _ = graphmatch.synthetic_problem(inliers=15, seed=4)
    angle, scale, shift = 0.7, 1.6, np.array([3.0, -1.0])
    R = np.array([[np.cos(angle), -np.sin(angle)], [np.sin(angle), np.cos(angle)]])
    source = P1 * [1, -1] if mirrored else P1
    P2 = scale * source @ R.T + shift
    result = graphmatch.match_points(P1, P2, allow_mirror=mirrored)
    assert result.mirrored == mirrored
    moved = result.transform(P1)
    assert np.allclose(moved, P2[result.match], atol=1e-9)
    assert np.allclose(result.transform.inverse(moved), P1, atol=1e-9)
    assert np.allclose(result.transform(P1[0]), moved[0])
    assert np.allclose(result.transform.matrix[:2, 2], shift)
    with pytest.raises(ValueError, match=r"points should be an \(n, 2\) array"):
        result.transform(np.zeros((4, 3)))


def test_same_result_whatever_the_threads():
    P1, P2, _ = graphmatch.synthetic_problem(inliers=16, outliers=6, noise=0.02, seed=9)
    for method in ("walk", "power"):
        one = graphmatch.match_points(P1, P2, method, 3, threads=1)
        for threads in (2, 0):
            many = graphmatch.match_points(P1, P2, method, 3, threads=threads)
            assert np.array_equal(one[0], many[0]) and one[1].tobytes() == many[1].tobytes(), (method, threads)


def test_every_setting_takes_effect():
    P1, P2, _ = graphmatch.synthetic_problem(inliers=12, outliers=3, noise=0.03, seed=6)
    # The matchers' settings are seen without the search on the score, which
    # can reach the same matching from different starts, and without the
    # polish, whose confidences come from distances alone.
    plain = dict(refine=False, polish=False)
    changed = {"triangles_per_point": 5, "neighbours": 3, "scale": 0.01, "iterations": 2, "alpha": 0.9}
    base = graphmatch.match_points(P1, P2, "walk", 1, **plain)[1]
    for name, value in changed.items():
        assert not np.array_equal(graphmatch.match_points(P1, P2, "walk", 1, **plain, **{name: value})[1], base), name
    base = graphmatch.match_points(P1, P2, "power", 1, **plain)[1]
    for name, value in {"mode": 0, "weighted": 0, "power_start": 2.0}.items():
        assert not np.array_equal(graphmatch.match_points(P1, P2, "power", 1, **plain, **{name: value})[1], base), name


SQUARE = np.array([[0.0, 0.0], [1.0, 0.0], [0.0, 1.0], [1.0, 1.0]])
REFUSED = [
    (dict(method="fast"), ValueError, "method should be 'walk' or 'power', not 'fast'"),
    (dict(colour=1), TypeError, "match_points() got an unexpected keyword argument 'colour'"),
    (dict(allowmirror=True), TypeError,
     "match_points() got an unexpected keyword argument 'allowmirror'; did you mean 'allow_mirror'?"),
    (dict(methd="walk"), TypeError,
     "match_points() got an unexpected keyword argument 'methd'; did you mean 'method'?"),
    (dict(iterations=0), ValueError, "iterations should be from 1 to 100000"),
    (dict(iterations=10.0), TypeError, "iterations should be an integer"),
    (dict(iterations=10**30), ValueError, "iterations should be from 1 to 100000"),
    (dict(alpha=1.5), ValueError, "alpha should be from 0 to 1"),
    (dict(alpha="0.5"), TypeError, "alpha should be a number"),
    (dict(scale=-1), ValueError, "scale should be a finite number at least 0"),
    (dict(scale=float("nan")), ValueError, "scale should be a finite number at least 0"),
    (dict(scale=float("inf")), ValueError, "scale should be a finite number at least 0"),
    (dict(P1=np.array([[0.0, 0.0], [1.0, 0.0], [np.nan, 1.0]])), ValueError, "P1: every coordinate must be a finite number"),
    (dict(P2=np.array([[0.0, 0.0], [1.0, np.inf], [0.0, 1.0]])), ValueError, "P2: every coordinate must be a finite number"),
    (dict(mode=4), ValueError, "mode should be from 0 to 3"),
    (dict(P1=SQUARE[:2]), ValueError, "P1: at least 3 points are needed"),
    (dict(P1=SQUARE * 1e300, P2=SQUARE * 1e-300), ValueError,
     "P1 and P2: set 2 is about 2^-1993 times the size of set 1, more than the scale of a similarity can hold in a "
     "double; give both sets in comparable units"),
    (dict(P2=np.zeros((200001, 2))), ValueError, "P2: at most 200000 points are supported in a set"),
    (dict(power_start=0.0), ValueError, "power_start should be a finite number above 0"),
    (dict(allow_mirror=1), TypeError, "allow_mirror should be True or False"),
    (dict(seed=-1), ValueError, "seed should be from 0 to 18446744073709551615, not -1"),
    (dict(seed=1.5), TypeError, "seed should be an integer, not float"),
    (dict(seed=2**64), ValueError, "seed should be from 0 to 18446744073709551615, not 18446744073709551616"),
    (dict(P1=SQUARE.T), ValueError, "P1 should be an (n, 2) array of points, not of shape (2, 4)."),
    (dict(P2=SQUARE.astype(complex)), TypeError, "P2 should not be complex."),
    # The values under the mask would be taken for points.
    (dict(P1=np.ma.masked_invalid(np.vstack([SQUARE, [[np.nan, 0.0]]]))), TypeError,
     "P1 should not be a masked array (numpy.ma): fill it (.filled(value)) or compress its rows "
     "(numpy.ma.compress_rows) first."),
]


@pytest.mark.parametrize("changes, error, message", REFUSED, ids=[r[2] for r in REFUSED])
def test_refused_settings(changes, error, message):
    args = {"P1": SQUARE, "P2": SQUARE}
    args.update(changes)
    with pytest.raises(error) as raised:
        graphmatch.match_points(**args)
    assert str(raised.value) == message


def point_set_shapes():
    """The rows of tests/data/point_set_shapes.tsv, a set of the wrong shape
    and its message in each front end, as (set, shape, Python's message)."""
    rows = []
    with open(os.path.join(DATA_DIR, "point_set_shapes.tsv"), encoding="utf-8") as table:
        for line in table:
            if line.startswith("#") or not line.strip():
                continue
            name, size, _, message = line.rstrip("\n").split("\t")
            rows.append((name, tuple(int(n) for n in size.split("-by-")), message))
    return rows


SHAPES = point_set_shapes()


@pytest.mark.parametrize("name, shape, message", SHAPES, ids=[f"{r[0]} {r[1]}" for r in SHAPES])
def test_a_set_of_the_wrong_shape_is_worded_as_in_matlab(name, shape, message):
    """Octave's suite checks the same rows' MATLAB wording."""
    args = {"P1": SQUARE, "P2": SQUARE, name: np.zeros(shape)}
    with pytest.raises(ValueError) as raised:
        graphmatch.match_points(**args)
    assert str(raised.value) == message


@pytest.mark.parametrize("points", [
    [[0.0, 0.0], [1.0, 0.0]],
    [[0.0, 0.0], [1.0, 0.0], [float("nan"), 1.0]],
    [[0.0, 0.0], [1.0, float("inf")], [0.0, 1.0]],
], ids=["two points", "NaN", "infinity"])
def test_refuses_the_sets_the_program_refuses(program, tmp_path, points):
    write_points(tmp_path / "bad.csv", points)
    write_points(tmp_path / "good.csv", SQUARE)
    run = subprocess.run([program, "match", str(tmp_path / "bad.csv"), str(tmp_path / "good.csv"),
                          "-o", str(tmp_path / "out.csv")], capture_output=True, text=True)
    assert run.returncode == 3, run.stderr
    with pytest.raises(ValueError) as raised:
        graphmatch.match_points(np.array(points), SQUARE)
    assert str(raised.value).startswith("P1: ")


def test_numpy_scalars_are_taken_as_their_values():
    P1, P2, _ = graphmatch.synthetic_problem(inliers=10, seed=np.int64(12))
    plain = graphmatch.match_points(P1, P2, "walk", 3, neighbours=5, alpha=0.25, allow_mirror=True)
    scalars = graphmatch.match_points(P1, P2, "walk", np.uint32(3), neighbours=np.int16(5),
                                      alpha=np.float32(0.25), allow_mirror=np.bool_(True))
    assert np.array_equal(plain.match, scalars.match) and np.array_equal(plain.confidence, scalars.confidence)


def test_point_arrays_in_any_layout():
    P1, P2, truth = graphmatch.synthetic_problem(inliers=10, seed=12)
    expected = graphmatch.match_points(P1, P2)
    for first, second in [(np.asfortranarray(P1), P2), (P1.tolist(), P2.tolist()),
                          (P1[::-1][::-1], np.repeat(P2, 2, axis=0)[::2])]:
        got = graphmatch.match_points(first, second)
        assert np.array_equal(got[0], expected[0]) and np.array_equal(got[1], expected[1])


def test_synthetic_problem_is_the_programs():
    P1, P2, truth = graphmatch.synthetic_problem(inliers=6, outliers=2, noise=0.01, seed=3)
    assert P1.shape == P2.shape == (8, 2) and list(truth[6:]) == [-1, -1]
    assert sorted(truth[:6]) == sorted(set(truth[:6])) and truth[:6].min() >= 0
    again = graphmatch.synthetic_problem(inliers=6, outliers=2, noise=0.01, seed=3)
    assert all(np.array_equal(a, b) for a, b in zip((P1, P2, truth), again))
    with pytest.raises(ValueError):
        graphmatch.synthetic_problem(inliers=-1)


def test_version_is_the_manifests():
    import os
    manifest = os.path.join(os.path.dirname(__file__), "..", "..", "mex_functions.txt")
    with open(manifest) as lines:
        version = next(line.split("=", 1)[1].strip() for line in lines if line.split("=")[0].strip() == "version")
    assert graphmatch.__version__ == version


def moved(points, scale=1.7, angle=0.7, shift=(3.0, -2.0), mirrored=False):
    """Set 2: scale * R(angle) * (x, y or -y) + shift, listed in reverse."""
    xy = points * [1.0, -1.0] if mirrored else points
    c, s = np.cos(angle), np.sin(angle)
    return (scale * xy @ np.array([[c, s], [-s, c]]) + shift)[::-1].copy()


def test_result_unpacks_as_before_and_holds_the_report():
    P1, _, _ = graphmatch.synthetic_problem(inliers=20, seed=4)
    result = graphmatch.match_points(P1, moved(P1))
    match, confidence = result
    assert len(result) == 2 and result.match is match and result.confidence is confidence
    assert np.array_equal(match, np.arange(20)[::-1])
    assert result.scale == pytest.approx(1.7, rel=1e-12) and result.rotation == pytest.approx(0.7, abs=1e-12)
    assert result.translation == pytest.approx((3.0, -2.0), abs=1e-12)
    assert result.mirrored is False and result.residual < 1e-12 and result.pairs_fitted == 20
    assert isinstance(result.score, float) and result.score > 0
    assert result.warnings == []


def test_report_is_the_programs(program, tmp_path):
    """Python's result and the program's --report hold the same numbers to
    the bit and the same warnings; only the option a text names differs."""
    P1, P2, _ = graphmatch.synthetic_problem(inliers=14, outliers=4, noise=0.02, seed=5)
    Q1, _, _ = graphmatch.synthetic_problem(inliers=20, seed=6)
    far = np.vstack([Q1, [[1e20, 1e20]]])
    for first, second, options, flags in [(P1, P2, {}, []), (Q1, moved(Q1, mirrored=True), {}, []),
                                          (Q1, moved(Q1, mirrored=True), {"allow_mirror": True},
                                           ["--allow-mirror"]),
                                          (far, moved(Q1), {"method": "power"}, ["--method", "power"])]:
        write_points(tmp_path / "first.csv", first)
        write_points(tmp_path / "second.csv", second)
        subprocess.run([program, "match", str(tmp_path / "first.csv"), str(tmp_path / "second.csv"),
                        "-o", str(tmp_path / "out.csv"), "--report", str(tmp_path / "report.json")] + flags,
                       check=True, capture_output=True)
        with open(tmp_path / "report.json") as file:
            report = json.load(file)
        with warnings.catch_warnings():
            warnings.simplefilter("ignore", graphmatch.MatchWarning)
            result = graphmatch.match_points(first, second, **options)
        assert (result.scale, result.rotation) == (report["scale"], report["rotation"])
        assert list(result.translation) == report["translation"]
        assert (result.mirrored, result.polished, result.residual, result.pairs_fitted, result.score) == (
            report["mirrored"], report["polished"], report["residual"], report["pairs_fitted"], report["score"])
        assert [(w.code, w.text.replace("allow_mirror=True", "--allow-mirror")) for w in result.warnings] == [
            (w["code"], w["text"]) for w in report["warnings"]]
        assert (report["n1"], report["n2"]) == (len(first), len(second))
        assert (result.model, result.matched, list(result.unmatched)) == (
            report["model"], report["matched"], report["unmatched"])
        assert "true_score" not in report


def test_warnings_are_issued_and_kept():
    P1, _, _ = graphmatch.synthetic_problem(inliers=20, seed=6)
    with pytest.warns(graphmatch.MatchWarning, match=r"mirror image of set 1.*allow_mirror=True\.$") as caught:
        result = graphmatch.match_points(P1, moved(P1, mirrored=True))
    assert [w.code for w in result.warnings] == ["mirrored"]
    assert [w.message for w in caught] == result.warnings
    assert isinstance(result.warnings[0], graphmatch.MatchWarning)
    assert str(result.warnings[0]) == result.warnings[0].text
    # With the option the warning names, the same sets match right and quietly.
    with warnings.catch_warnings():
        warnings.simplefilter("error", graphmatch.MatchWarning)
        again = graphmatch.match_points(P1, moved(P1, mirrored=True), allow_mirror=True)
    assert again.mirrored is True and np.array_equal(again.match, np.arange(20)[::-1])
    # One point at 1e20 among 30 no longer ruins the others, and is named.
    Q1, _, _ = graphmatch.synthetic_problem(inliers=30, seed=2)
    with pytest.warns(graphmatch.MatchWarning, match=r"set 1 has 1 point more than 1000 times as far"):
        far = graphmatch.match_points(np.vstack([Q1, [[1e20, 1e20]]]), moved(Q1))
    assert np.array_equal(far.match[:30], np.arange(30)[::-1])
    assert [w.code for w in far.warnings] == ["far-outliers"]


def test_result_survives_pickling():
    """Results cross process boundaries (multiprocessing, Dask) whole."""
    import pickle

    P1, _, _ = graphmatch.synthetic_problem(inliers=20, seed=6)
    with warnings.catch_warnings():
        warnings.simplefilter("ignore", graphmatch.MatchWarning)
        result = graphmatch.match_points(P1, moved(P1, mirrored=True))
    copy = pickle.loads(pickle.dumps(result))
    assert type(copy) is graphmatch.MatchResult
    assert np.array_equal(copy.match, result.match) and np.array_equal(copy.confidence, result.confidence)
    assert (copy.scale, copy.translation, copy.score) == (result.scale, result.translation, result.score)
    assert [(w.code, w.text) for w in copy.warnings] == [(w.code, w.text) for w in result.warnings]


@pytest.mark.parametrize("inliers, outliers", [(12, 3), (80, 10)], ids=["small path", "large path"])
def test_progress_prints_a_line_per_stage_and_changes_nothing(capsys, inliers, outliers):
    P1, P2, _ = graphmatch.synthetic_problem(inliers=inliers, outliers=outliers, noise=0.01, seed=4)
    with warnings.catch_warnings():
        warnings.simplefilter("ignore", graphmatch.MatchWarning)
        plain = graphmatch.match_points(P1, P2, threads=2)
        assert capsys.readouterr().err == ""
        told = graphmatch.match_points(P1, P2, threads=2, progress=True)
    lines = capsys.readouterr().err.splitlines()
    stages = ["describe", "matcher", "polish", "report"] if inliers <= 60 else [
        "describe", "seed", "growth", "candidates", "matcher", "polish", "report"]
    assert all(line.startswith("graphmatch: ") for line in lines), lines
    named = [line[len("graphmatch: "):] for line in lines]
    assert [stage for stage in named if stage in stages][0] == "describe" and named[-1] == "report", named
    assert set(stages) <= set(named), named
    assert np.array_equal(plain[0], told[0]) and plain[1].tobytes() == told[1].tobytes()
    assert (plain.scale, plain.rotation, plain.translation, plain.score, plain.residual) == (
        told.scale, told.rotation, told.translation, told.score, told.residual)
    with pytest.raises(TypeError, match="progress should be True or False"):
        graphmatch.match_points(P1, P2, progress=1)


def test_result_counts_the_pairs_and_the_points_left_unmatched():
    P1, P2, _ = graphmatch.synthetic_problem(inliers=15, outliers=3, noise=0.01, seed=2)
    extra = np.vstack([P2, [[5.0, 5.0], [6.0, -5.0]]])
    result = graphmatch.match_points(P1, extra)
    paired = int(np.count_nonzero(result.match >= 0))
    assert result.model == "similarity"
    assert (result.matched, result.unmatched) == (paired, (len(P1) - paired, len(extra) - paired))


def _grid():
    x, y = np.meshgrid(np.arange(6.0) - 2.5, np.arange(6.0) - 2.5)
    P1 = np.column_stack([x.ravel(), y.ravel()])
    return P1 + np.random.default_rng(5).uniform(-0.25, 0.25, P1.shape)


def test_transform_model_is_reported():
    P1 = _grid()
    A = np.array([[1.2, 0.3, 1.0], [-0.1, 0.8, 3.0], [0.0, 0.0, 1.0]])
    result = graphmatch.match_points(P1, P1 @ A[:2, :2].T + A[:2, 2], transform_model="affine")
    assert np.array_equal(result.match, np.arange(len(P1)))
    assert result.model == "affine" and result.model_matrix.shape == (3, 3)
    assert np.allclose(result.model_matrix, A, atol=1e-6)
    assert result.model_residual < 1e-6 < 0.1 < result.residual
    warped = graphmatch.match_points(P1, P1 + 0.9 * np.sin(0.5 * P1[:, ::-1]), transform_model="warp")
    assert warped.model == "warp" and warped.model_matrix is None
    assert 0 < warped.warp_median <= warped.warp_largest and warped.warp_largest > 0.3
    # Similar sets: the similarity kept by default, the same bits as named.
    S = 1.5 * P1 @ np.array([[0.8, 0.6], [-0.6, 0.8]]) + [2, -1]
    plain, named = graphmatch.match_points(P1, S), graphmatch.match_points(P1, S, transform_model="similarity")
    assert plain.model == "similarity" and plain.model_matrix is None and plain.model_residual == plain.residual
    assert np.array_equal(plain[0], named[0]) and np.array_equal(plain[1], named[1])
    with pytest.raises(ValueError, match="transform_model should be 'similarity', 'affine', 'homography', 'warp' or 'auto'"):
        graphmatch.match_points(P1, S, transform_model="rigid")
    with pytest.raises(TypeError, match="transform_model should be"):
        graphmatch.match_points(P1, S, transform_model=1)
