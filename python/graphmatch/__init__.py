"""Higher-order graph matching over numpy arrays.

The four functions of the MATLAB toolbox, with the same arguments and the same
results to the bit, and the point-set matching pipeline of the ``graphmatch``
program:

- ``dravel``: random-walk matcher over a third-order affinity list;
- ``sunmere``: power-iteration matcher over first-, second- and third-order lists;
- ``tolbin``: third-order score of an assignment;
- ``ostrane``: triangle descriptors (signed sines of the angles) of point triples;
- ``match_points``: match two 2-D point sets (triangles, affinities, a matcher
  and an optimal one-to-one assignment), with a report on the result
  (``MatchResult``) and its warnings (``MatchWarning``);
- ``synthetic_problem``: a random test problem with a known answer;
- ``read_points``: the points of a CSV-like file, read as the program reads them.

Conventions, as in MATLAB: an M x N assignment numbers its candidates
k = i + j*M (zero-based) whatever the memory order of the numpy array; an
affinity list of order d is a (count, d) integer array of candidate indices
and a column of count affinity values. "Reals" are floating point arrays
(float16, float32, float64) or plain Python numbers and lists of them; a
numpy integer array where MATLAB requires double is refused as MATLAB
refuses int32. Index arrays may have any integer dtype. A masked array
(``numpy.ma``) is refused with TypeError: fill or compress it first, since its
values under the mask would be read. A 1-D array of
length n is an n x 1 column, a scalar 1 x 1. Inputs are never written; the
interpreter lock is released while a core runs, so threads can run calls side
by side. ``graphmatch.sweep`` runs many matching problems, serially or on a
Dask cluster.
"""
import numbers
import os
import warnings
from importlib import metadata

import numpy as np

from . import _core

__all__ = ["dravel", "sunmere", "tolbin", "ostrane", "match_points", "MatchResult", "MatchWarning",
           "SimilarityTransform", "synthetic_problem", "read_points"]
# The version setup.py took from the toolbox's manifest.
__version__ = metadata.version("graphmatch")

#: Names of the settings that ``match_points`` takes as keyword arguments.
PIPELINE_OPTIONS = tuple(_core.pipeline_option_names())


def dravel(X, idx1, val1, idx2, val2, idx3, val3, maxIter, alpha):
    """Random-walk matching over a third-order affinity list.

    Parameters
    ----------
    X : (M, N) floating point array
        Initial assignment; candidate k = i + j*M is ``X[i, j]``.
    idx1 : (count1, 1) integer array, val1 : (count1,) reals
        First-order affinity list: checked, no effect.
    idx2 : (count2, 2) integer array, val2 : (count2,) reals
        Second-order affinity list: checked, no effect.
    idx3 : (count3, 3) integer array of candidate indices in 0 .. M*N-1
    val3 : (count3,) or (count3, 1) array of real affinities
    maxIter : number
        Iteration limit, truncated toward zero; 0 or less returns zeros.
    alpha : number
        Weight of the walk against the jump distribution.

    Returns
    -------
    (M, N) float64 array
        The final distribution over the candidates.

    Raises TypeError for a wrong class and ValueError for a wrong shape or an
    index out of range, with the words of the MEX file's messages.

    Example
    -------
    Two points in each set; the two triples favour the identity matching
    (candidates 0 and 3):

    >>> import numpy as np, graphmatch
    >>> X = np.full((2, 2), 0.25)
    >>> idx3 = np.array([[0, 3, 0], [3, 0, 3]])
    >>> out = graphmatch.dravel(X, np.zeros((0, 1), int), [], np.zeros((0, 2), int), [],
    ...                         idx3, [1.0, 1.0], 100, 0.2)
    >>> out.shape, bool(out[0, 0] > out[0, 1])
    ((2, 2), True)
    """
    return _core.dravel(X, idx1, val1, idx2, val2, idx3, val3, maxIter, alpha)

def sunmere(X, idx1, val1, idx2, val2, idx3, val3, ignored, weighted, mode):
    """Power-iteration matching over affinities of order one, two and three.

    Exactly 100 rounds, each accumulating X plus the affinity contributions at
    the current iterate and rescaling to unit L2 norm.

    Parameters
    ----------
    X : (M, N) floating point array
        Initial assignment; candidate k = i + j*M is ``X[i, j]``.
    idx1, val1 : (count1, 1) integer array and (count1,) reals
        First-order list.
    idx2, val2 : (count2, 2) integer array and (count2,) reals
        Second-order list.
    idx3, val3 : (count3, 3) integer array and (count3,) reals
        Third-order list. Every index lies in 0 .. M*N-1.
    ignored : number
        Checked as a 1 x 1 real, no effect.
    weighted : number
        1 weights the contributions by the iterate (truncated toward zero).
    mode : number
        Normalisation: 0 global, 2 stripe sweeps, anything else one block pass.

    Returns
    -------
    (Xout, score) : ((M, N) float64 array, float)
        The final iterate and the score summed in the last round.

    Example
    -------
    >>> import numpy as np, graphmatch
    >>> Xout, score = graphmatch.sunmere(np.ones((2, 2)), [[0], [3]], [1.0, 1.0],
    ...                                  np.zeros((0, 2), int), [], np.zeros((0, 3), int), [],
    ...                                  0, 1, 0)
    >>> Xout.shape, isinstance(score, float), bool(Xout[0, 0] > Xout[0, 1])
    ((2, 2), True, True)
    """
    return _core.sunmere(X, idx1, val1, idx2, val2, idx3, val3, ignored, weighted, mode)

def tolbin(indices, values, assignment):
    """Third-order score of an assignment.

    The sum over the entries e of ``values[e] * x[i] * x[j] * x[k]``, where
    (i, j, k) are the first three columns of ``indices[e]`` and x is the
    assignment in column-major order; terms are added in entry order, and the
    four factors multiplied in the order of the MEX file of this word size.

    Parameters
    ----------
    indices : (count, 3) integer array (further columns are not read)
    values : array of at least count reals; the first count, column-major, are used
    assignment : array of reals, read in column-major order

    Returns
    -------
    float
        The score; 0.0 for an empty list, whose other arguments are not read.

    Example
    -------
    >>> import graphmatch
    >>> graphmatch.tolbin([[0, 1, 3]], [0.5], [[1.0, 4.0], [2.0, 3.0]])  # 0.5 * 1 * 2 * 3
    3.0
    """
    return _core.tolbin(indices, values, assignment)

def ostrane(P1, P2, T, fourth=None):
    """Triangle descriptors: the signed sines of a triangle's three angles.

    Parameters
    ----------
    P1 : (2, n1) array of reals
        Point set 1, one point per column (x in row 0, y in row 1).
    P2 : (2, n2) array of reals, n2 <= 1290
        Point set 2.
    T : (3, nT) integer array
        Triangles of set 1, each column three point indices in 0 .. n1-1.
    fourth : anything, optional
        Not read (the MEX file requires a fourth input and ignores it).

    Returns
    -------
    (F1, F2) : ((3, nT) float64 array, (3, n2**3) float64 array)
        F1[:, t] describes triangle t: the sines at its vertices b, c and a,
        negative when a -> b -> c runs counter-clockwise. F2[:, (j*n2 + k)*n2 + l]
        describes the ordered triple (j, k, l) of set 2; a triple with a
        repeated index gets -10 in all three places.

    Example
    -------
    >>> import numpy as np, graphmatch
    >>> P = np.array([[0.0, 1.0, 0.0], [0.0, 0.0, 1.0]])
    >>> F1, F2 = graphmatch.ostrane(P, P, [[0], [1], [2]])
    >>> np.round(F1[:, 0], 6).tolist(), F2.shape
    ([-0.707107, -0.707107, -1.0], (3, 27))
    """
    return _core.ostrane(P1, P2, T, fourth)

def match_points(P1, P2, method="walk", seed=1, **options):
    """Match two 2-D point sets, as ``graphmatch match`` does.

    The smaller set is matched into the larger (the result does not depend
    on the order the sets are given in); both are centred and scaled to unit
    spread (leaving out points over 1000 times as far from their set's median
    as is typical, which a warning names). While the smaller set holds at most 60 points, triangles of it
    are chosen (from a generator seeded with ``seed``), ``ostrane`` describes
    them and every triangle of the other set (a sample above 250 points),
    each triangle's nearest descriptors give third-order affinities
    exp(-d^2 / scale), the matcher (``dravel`` for ``"walk"``, ``sunmere``
    for ``"power"``) scores every candidate and an optimal one-to-one
    assignment picks the matching. Larger sets are matched from a seed of 30
    central points, grown outward, with the matcher run over the few
    candidates per point that the growth proposes. Where a similarity found
    first from codes of near neighbours places the smaller set (of up to 60
    points) far beyond chance, the matcher runs over the few candidates per
    point it proposes instead. Every point of the smaller set is paired but those that the polish finds without a partner
    (no free point of the other set near where the fitted similarity takes
    it: an outlier, a point outside the part the sets share).

    Parameters
    ----------
    P1 : (n1, 2) array of reals, 3 <= n1 <= 200000
        Set 1, one point per row.
    P2 : (n2, 2) array of reals, 3 <= n2 <= 200000
        Set 2, one point per row.
    method : "walk" or "power"
    seed : int
        Seed of the triangle sampling; the same seed gives the same result.
    **options
        The pipeline's settings (``PIPELINE_OPTIONS``), defaults as in the
        program: ``triangles_per_point=0`` and ``neighbours=0`` (0..1000; 0:
        chosen from the set sizes), ``scale=0`` (0: the mean d^2),
        ``walk_iterations=100`` (1..100000), ``walk_alpha=0.5`` (0..1),
        ``power_mode=1`` (0..3), ``power_weighted=1`` (0 or 1),
        ``power_start=0.1`` (above 0), ``threads=0`` (threads of the match,
        0: every processor the process may use; the result is the same
        whatever their number),
        ``allow_mirror=False`` (also try set 2 mirrored), ``refine=True``
        (False: the matcher's matching, without the search on the score),
        ``polish=True`` (False: the search's matching, without the
        reassignment under the similarity it implies),
        ``similarity_first=True`` (False: where the smaller set has up to 60
        points, every candidate, also where a similarity found first places
        it far beyond chance), ``progress=False``
        (True: a line on ``sys.stderr`` as each stage of the match starts,
        "graphmatch: describe", "graphmatch: matcher", ...; the result is the
        same). The former names
        ``iterations``, ``alpha``, ``mode`` and ``weighted`` are accepted.

    Returns
    -------
    MatchResult
        Unpacks as ``match, confidence``: ((n1,) integer array, (n1,)
        float64 array). ``match[i]`` is the 0-based row of set 2 matched to
        row i of set 1, or -1 where it has none: left without a partner by
        the polish, or, set 1 being the larger, taken by no point of set 2.
        ``confidence[i]`` says how clearly the match beats its alternatives,
        from 0 to 1 (0 where there is none). For a polished match
        (``polished``) it is tanh((d_next^2 - d^2) / (4 sigma^2)), d and
        d_next the distances from where the fitted similarity takes the point
        to its partner and to the nearest other point of set 2, sigma the
        noise the pairs show (0 where another point is nearer); otherwise
        1 - b/v, v being the matcher's value on the match and b the best
        other value in its row or column (each pair's support in the matching
        when the search on the score changed it; 0 for a point paired only to
        complete the matching). Its attributes report the similarity the
        pairs imply, its residual, the score and the warnings (see
        ``MatchResult``).

    Warns
    -----
    MatchWarning
        Each of the result's warnings is also issued with ``warnings.warn``
        (the program prints the same texts): degenerate or too few points,
        far outliers, a set that looks mirrored, a matching that is probably
        wrong. ``warnings.simplefilter("ignore", graphmatch.MatchWarning)``
        silences them, ``"error"`` turns them into exceptions.

    Example
    -------
    >>> import numpy as np, graphmatch
    >>> P1, P2, truth = graphmatch.synthetic_problem(inliers=12, seed=3)
    >>> match, confidence = graphmatch.match_points(P1, P2, method="walk", seed=3)
    >>> bool(np.all(match == truth)), confidence.shape
    (True, (12,))
    """
    match, confidence, report = _core.match_points(_points(P1, "P1"), _points(P2, "P2"), method, seed, options)
    report["warnings"] = [MatchWarning(code, text) for code, text in report["warnings"]]
    for warning in report["warnings"]:
        warnings.warn(warning, stacklevel=2)
    return MatchResult(match, confidence, **report)


class MatchWarning(UserWarning):
    """A warning about a ``match_points`` result, which the result's
    ``warnings`` lists and ``match_points`` issues with ``warnings.warn``.

    ``code`` names the kind, ``text`` (also ``str(warning)``) says what is
    wrong and what to do:

    - ``"degenerate"``: a set with fewer than 3 distinct points, with
      repeated points, or on a line (no wider than the residual);
    - ``"few-points"``: so few points placed among many, at this noise, that
      chance placements fit them as well;
    - ``"far-outliers"``: points over 1000 times as far from their set's
      median as is typical, left out of its centring and scaling;
    - ``"mirrored"``: set 2 matched as its mirror image scores higher and
      fits; pass ``allow_mirror=True``;
    - ``"low-confidence"``: most confidences below 0.1 and most pairs away
      from where the fitted similarity takes them;
    - ``"poor-fit"``: most pairs away from the fit, whatever the confidences.

    Example
    -------
    >>> import warnings, numpy as np, graphmatch
    >>> P1, _, _ = graphmatch.synthetic_problem(inliers=20, seed=2)
    >>> with warnings.catch_warnings():
    ...     warnings.simplefilter("ignore", graphmatch.MatchWarning)
    ...     result = graphmatch.match_points(P1, P1 * [1, -1])
    >>> [w.code for w in result.warnings]
    ['mirrored']
    """

    def __init__(self, code, text):
        super().__init__(code, text)
        self.code = code
        self.text = text

    def __str__(self):
        return self.text


class MatchResult(tuple):
    """The result of ``match_points``: a pair ``(match, confidence)`` that
    unpacks as before, with the report on it as attributes, the same as the
    program's ``--report`` and MATLAB's ``info``:

    - ``match``, ``confidence``: the two arrays (items 0 and 1);
    - ``scale``, ``rotation`` (radians), ``translation`` ((tx, ty)) and
      ``mirrored``: the similarity the pairs imply, set-2 point ~ scale *
      R(rotation) * (set-1 point, y negated first when mirrored) +
      translation, fitted to the pairs and trimmed of those it explains worst;
    - ``residual``: the RMS distance of the pairs the fit kept, in set 2's
      units, and ``pairs_fitted``, their number;
    - ``score``: the matching's third-order score;
    - ``model``: the model the matching was reassigned under (the
      ``transform_model`` option): ``"similarity"``, ``"affine"``,
      ``"homography"`` or ``"warp"``; ``model_matrix``, an affine map's or
      homography's 3 x 3 matrix on (x, y, 1) in the callers' coordinates (None
      for the others); ``warp_largest`` and ``warp_median``, a warp's largest
      and median displacement beyond the similarity; ``model_residual``, the
      RMS distance of the pairs under the model;
    - ``matched``: the pairs in ``match`` (its entries that are not -1),
      and ``unmatched``: ``(points of set 1, points of set 2)`` without a
      partner;
    - ``polished``: whether the geometric polish (the matching reassigned
      under the similarity it implies) replaced the search's matching;
    - ``warnings``: a list of ``MatchWarning`` (empty when nothing is amiss);
    - ``transform(points)``: set-1 points taken where the fitted similarity
      puts them in set 2's coordinates, and ``transform.inverse(points)``
      the way back;
    - ``matrix``: the 3 x 3 matrix of ``transform`` in homogeneous
      coordinates (``transform.matrix``).

    Example
    -------
    >>> import numpy as np, graphmatch
    >>> P1, _, _ = graphmatch.synthetic_problem(inliers=12, seed=3)
    >>> result = graphmatch.match_points(P1, 2 * P1 + [1, 0])
    >>> match, confidence = result
    >>> round(result.scale, 6), round(result.rotation, 6), np.round(result.translation, 6).tolist()
    (2.0, 0.0, [1.0, 0.0])
    >>> result.pairs_fitted, result.matched, result.unmatched, result.warnings
    (12, 12, (0, 0), [])
    >>> np.round(result.transform([[1.0, 1.0]]), 6).tolist()
    [[3.0, 2.0]]
    >>> np.allclose(result.matrix, [[2, 0, 1], [0, 2, 0], [0, 0, 1]])
    True
    """

    def __new__(cls, match, confidence, scale=1.0, rotation=0.0, translation=(0.0, 0.0), mirrored=False,
                residual=0.0, pairs_fitted=0, score=0.0, warnings=(), polished=False, model="similarity",
                matched=0, unmatched=(0, 0), model_matrix=None, warp_largest=0.0, warp_median=0.0,
                model_residual=0.0):
        result = super().__new__(cls, (match, confidence))
        result.scale, result.rotation, result.translation = scale, rotation, tuple(translation)
        result.mirrored, result.residual, result.pairs_fitted = mirrored, residual, pairs_fitted
        result.score, result.warnings, result.polished = score, list(warnings), polished
        result.model, result.matched, result.unmatched = model, matched, tuple(unmatched)
        result.model_matrix, result.warp_largest, result.warp_median = model_matrix, warp_largest, warp_median
        result.model_residual = model_residual
        return result

    @property
    def match(self):
        return self[0]

    @property
    def confidence(self):
        return self[1]

    @property
    def transform(self):
        """The fitted similarity as a callable on (n, 2) points (and one
        point as a length-2 sequence), with ``.inverse``."""
        return SimilarityTransform(self.scale, self.rotation, self.translation, self.mirrored)

    @property
    def matrix(self):
        """The 3 x 3 matrix of ``transform`` in homogeneous coordinates."""
        return self.transform.matrix

    def __reduce__(self):
        return (MatchResult, (self[0], self[1]), dict(self.__dict__))

    def __repr__(self):
        fields = ", ".join(f"{name}={value!r}" for name, value in self.__dict__.items())
        return f"MatchResult(match={self[0]!r}, confidence={self[1]!r}, {fields})"




class SimilarityTransform:
    """x -> scale * R(rotation) * x' + translation, x' being x with its y
    negated when ``mirrored``: what a match found between the two sets
    (``MatchResult.transform``).

    Example
    -------
    >>> import numpy as np, graphmatch
    >>> t = graphmatch.SimilarityTransform(2.0, np.pi / 2, (1.0, 0.0))
    >>> np.round(t([[1.0, 0.0], [0.0, 1.0]]), 6).tolist()
    [[1.0, 2.0], [-1.0, 0.0]]
    >>> np.round(t.inverse([1.0, 2.0]), 6).tolist()
    [1.0, 0.0]
    """

    def __init__(self, scale, rotation, translation, mirrored=False):
        self.scale, self.rotation = float(scale), float(rotation)
        self.translation, self.mirrored = np.asarray(translation, dtype=float), bool(mirrored)

    @property
    def matrix(self):
        """The 3 x 3 matrix of the map in homogeneous coordinates."""
        c, s = self.scale * np.cos(self.rotation), self.scale * np.sin(self.rotation)
        flip = -1.0 if self.mirrored else 1.0
        return np.array([[c, -s * flip, self.translation[0]], [s, c * flip, self.translation[1]], [0.0, 0.0, 1.0]])

    @staticmethod
    def _mapped(points, linear, shift):
        """linear @ x + shift for each point, in the shape given: (n, 2), or
        one point as a length-2 sequence."""
        xy = np.asarray(points, dtype=float)
        one = xy.ndim == 1
        xy = np.atleast_2d(xy)
        if xy.shape[1] != 2:
            raise ValueError(f"points should be an (n, 2) array, not of shape {np.shape(points)}")
        moved = xy @ linear.T + shift
        return moved[0] if one else moved

    def __call__(self, points):
        return self._mapped(points, self.matrix[:2, :2], self.matrix[:2, 2])

    def inverse(self, points):
        """Set-2 points taken back to set 1's coordinates."""
        back = np.linalg.inv(self.matrix[:2, :2])
        return self._mapped(points, back, -back @ self.matrix[:2, 2])

    def __repr__(self):
        return (f"SimilarityTransform(scale={self.scale!r}, rotation={self.rotation!r}, "
                f"translation={tuple(self.translation)!r}, mirrored={self.mirrored!r})")


def read_points(path, columns=None, ids=None):
    """The points of a text file, read as ``graphmatch match`` reads it.

    One point per line. The separator is ',', ';', a tab or blanks (runs of
    spaces and tabs, as Octave's ``save -ascii`` writes), taken from the
    first data line and then required on every line. A first line whose x
    and y fields are not numbers (``x,y``, ``id;x;y``) is a header and is
    skipped; a file without one keeps its first point. Blank lines and
    lines starting with '#' are skipped, fields may be quoted as
    spreadsheets quote them, and numbers are decimal: nothing but the
    number in a field (``156o0`` is refused, not read as 156), '.' as the
    decimal separator, no NaN or infinity.

    Parameters
    ----------
    path : str, bytes or os.PathLike
        The file (``"-"`` is a file of that name, not standard input).
    columns : (x, y) pair of int, optional
        The columns of x and y, numbered from 1, in files with more than two
        columns: ``(2, 3)`` for ``id,x,y``. Without it every line holds
        exactly x and y (and the ids, with ``ids``).
    ids : int, optional
        A column, numbered from 1, whose text names each point: none empty,
        no two the same. Without ``columns`` a line then holds exactly three
        columns, x and y the two besides the ids in their order (``ids=1``
        for ``id,x,y``).

    Returns
    -------
    (n, 2) float64 array
        One point per row, in the order of the file; with ``ids`` the pair
        ``(points, ids)``, ``ids`` a list of n str (bytes that are no UTF-8
        kept as surrogates, as in file names).

    Raises OSError when the file cannot be opened, TypeError for columns
    or ids that are no whole numbers, and ValueError with the program's
    message for options it refuses and for a malformed file, which names
    the file and the line (``pts.csv:2: expected a finite number in column 1,
    found "156o0,410.0"``).

    Example
    -------
    >>> import os, tempfile, graphmatch
    >>> folder = tempfile.mkdtemp()
    >>> path = os.path.join(folder, "stars.csv")
    >>> _ = open(path, "w").write("name,x,y\\nvega,1.5,2\\ndeneb,3,-4e-1\\n")
    >>> points, names = graphmatch.read_points(path, columns=(2, 3), ids=1)
    >>> points.tolist(), names
    ([[1.5, 2.0], [3.0, -0.4]], ['vega', 'deneb'])
    >>> _ = open(path, "w").write("1,2\\n156o0,410.0\\n")
    >>> graphmatch.read_points(path)
    Traceback (most recent call last):
    ...
    ValueError: ...stars.csv:2: expected a finite number in column 1, found "156o0,410.0"
    """
    path = os.fsencode(os.fspath(path))  # the file system's bytes, whatever their encoding
    if columns is not None:
        pair = isinstance(columns, (tuple, list, np.ndarray)) and len(columns) == 2
        if not pair or not all(_whole(c) for c in columns):
            raise TypeError(f"columns should be a pair of whole numbers (x, y), such as (2, 3), not {columns!r}")
        columns = (_column(columns[0]), _column(columns[1]))
    if ids is not None:
        if not _whole(ids):
            raise TypeError(f"ids should be a whole number, a column numbered from 1, not {ids!r}")
        ids = _column(ids)
    return _core.read_points(path, columns, ids)


def _whole(value):
    return isinstance(value, numbers.Integral) and not isinstance(value, bool)


def _column(value):
    """A column number as a C int: one beyond that range is refused in the reader's words all the same."""
    return min(max(int(value), -2**31), 2**31 - 1)


def _points(value, name):
    """An (n, 2) array of 2-D points, one point per row, as C-ordered float64."""
    if isinstance(value, np.ma.MaskedArray):
        # np.asarray would keep the values under the mask as points.
        raise TypeError(f"{name} should not be a masked array (numpy.ma): fill it (.filled(value)) or compress "
                        f"its rows (numpy.ma.compress_rows) first.")
    array = np.asarray(value)
    if array.ndim != 2 or array.shape[1] != 2:
        raise ValueError(f"{name} should be an (n, 2) array of points, not of shape {array.shape}.")
    if array.dtype.kind == "c":
        raise TypeError(f"{name} should not be complex.")  # as MATLAB and Octave say it
    if array.dtype.kind not in "fiu" or array.dtype.itemsize > 8:
        raise TypeError(f"{name} should hold real numbers, not {array.dtype}.")
    return np.ascontiguousarray(array, dtype=np.float64)


def synthetic_problem(inliers=20, outliers=0, noise=0.0, seed=1, *, points="uniform", outliers_in="both",
                      overlap=1.0, repeatability=1.0, catalogue=False):
    """A random matching problem with a known answer.

    Set 1: ``inliers`` then ``outliers`` points, uniform in the unit square.
    Set 2: the inliers under a random rotation and scale plus Gaussian noise
    of standard deviation ``noise``, its own outliers, all shuffled: the
    problem of ``graphmatch example --seed SEED`` (a 64-bit Mersenne Twister
    seeded with ``seed``).

    The keywords draw the problems of ``graphmatch experiment``'s options
    of the same names: ``points`` ``"uniform"``, ``"gaussian"`` (N(0, 1)) or
    ``"clustered"`` (clusters that cover about half of the unit square);
    ``outliers_in`` ``"both"`` or ``"second"`` (set 2 only); ``overlap`` and
    ``repeatability`` (below 1: two views of one field, windows sharing
    that share of their area, each point kept in each view with that
    probability; the points in both are the partnered ones);
    ``catalogue`` (set 2's outliers, ``outliers_in="second"``, as dense as
    the inliers around them over an area outliers / inliers times theirs).

    Returns
    -------
    (P1, P2, truth) : ((n1, 2) float64, (n2, 2) float64, (n1,) integer array)
        ``truth[i]`` is the set-2 index of point i of set 1, or -1 for a
        point without a partner; the partnered points come first. Without
        the keywords n1 = n2 = inliers + outliers.

    Example
    -------
    >>> import graphmatch
    >>> P1, P2, truth = graphmatch.synthetic_problem(inliers=5, outliers=2, seed=7)
    >>> P1.shape, P2.shape, truth.tolist()[-2:]
    ((7, 2), (7, 2), [-1, -1])
    >>> Q1, Q2, partners = graphmatch.synthetic_problem(inliers=200, overlap=0.5, repeatability=0.6, seed=7)
    >>> bool((partners >= 0).sum() < 100), Q2.shape[0] > 100
    (True, True)
    """
    field = {"points": points, "outliers_in": outliers_in, "overlap": float(overlap),
             "repeatability": float(repeatability), "catalogue": bool(catalogue)}
    return _core.synthetic_problem(inliers, outliers, float(noise), seed, field)
