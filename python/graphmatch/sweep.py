"""Parameter sweeps: many synthetic matching problems, serially or on a Dask
cluster, with exactly the same results either way.

Each problem is a plain dict (noise, outliers, inliers, trial, seed, method
and the pipeline's options), and ``solve`` is a pure function of it: the seed
fixes the problem and the sampled triangles, so a problem gives the same bits
on any worker, and Dask may rerun it anywhere after a fault. Dask is needed
only by ``run_dask`` and ``check_workers`` (which take a client).

Example
-------
>>> from graphmatch import sweep
>>> problems = sweep.parameter_grid(noises=[0.0], outliers=[0], trials=2, inliers=10)
>>> [(p["method"], p["seed"]) for p in problems]
[('walk', 1), ('power', 1), ('walk', 2), ('power', 2)]
>>> [r["accuracy"] for r in sweep.run_serial(problems)]
[1.0, 1.0, 1.0, 1.0]
"""
import csv
import time

import numpy as np

from . import _core, match_points, synthetic_problem

#: The columns of a result row, in the order ``write_csv`` writes them:
#: the problem's setting, then its results (``partnered``: set 1's points
#: with a partner; ``precision``: the share of the pairs written that are
#: true ones).
COLUMNS = ("noise", "outliers", "inliers", "trial", "seed", "method", "points", "outliers_in", "overlap",
           "repeatability", "catalogue", "accuracy", "correct", "partnered", "precision", "seconds", "ceiling")
SETTING = COLUMNS[:11]
#: The problem generator's keywords (``synthetic_problem``) and their defaults.
FIELD = {"points": "uniform", "outliers_in": "both", "overlap": 1.0, "repeatability": 1.0, "catalogue": False}


def parameter_grid(noises=(0.0, 0.01, 0.02), outliers=(0, 5), trials=10, inliers=20,
                   methods=("walk", "power"), seed=1, *, points="uniform", outliers_in="both", overlap=1.0,
                   repeatability=1.0, catalogue=False, **options):
    """Every combination of noise, outlier count and trial, once per method.

    The problems of one (noise, outliers, trial) share a seed, so that the
    methods are compared on the same point sets; seeds count up from ``seed``.
    ``points``, ``outliers_in``, ``overlap``, ``repeatability`` and
    ``catalogue`` choose the problems as in ``synthetic_problem``;
    ``options`` are passed to ``match_points`` for every problem.

    Returns a list of dicts with the keys of ``SETTING`` and options.

    >>> grid = parameter_grid(noises=[0.0, 0.02], outliers=[0], trials=1, methods=["walk"], alpha=0.3)
    >>> [(p["noise"], p["seed"], p["options"]) for p in grid]
    [(0.0, 1, {'alpha': 0.3}), (0.02, 2, {'alpha': 0.3})]
    >>> [p["overlap"] for p in parameter_grid(noises=[0.0], outliers=[0], trials=1, overlap=0.5)]
    [0.5, 0.5]
    """
    field = {"points": points, "outliers_in": outliers_in, "overlap": float(overlap),
             "repeatability": float(repeatability), "catalogue": bool(catalogue)}
    _core.synthetic_ceiling(0, 0, 0.0, 1, field)  # refuses a field it cannot draw, before any problem runs
    problems = []
    next_seed = seed
    for noise in noises:
        for outlier_count in outliers:
            for trial in range(trials):
                for method in methods:
                    problems.append({"noise": float(noise), "outliers": int(outlier_count),
                                     "inliers": int(inliers), "trial": trial, "seed": next_seed,
                                     "method": method, **field, "options": dict(options)})
                next_seed += 1
    return problems


def solve(problem):
    """Makes and matches one problem; returns its row of results: the share
    of set 1's partnered points (the inliers, or for two views the points
    in both) matched to their true partner (``accuracy``), their number
    (``correct``) and that of the partnered points (``partnered``), the
    share of the pairs written that are true ones (``precision``), the time
    of the matching (``seconds``) and the accuracy of the optimal assignment
    under the true transformation (``ceiling``, the best a method that knew
    the transformation could do on average: noise makes a wrong partner the
    likelier one for some points).

    >>> row = solve(parameter_grid(noises=[0.01], outliers=[3], trials=1, inliers=15)[0])
    >>> sorted(row) == sorted(COLUMNS), row["method"], 0 <= row["correct"] <= 15
    (True, 'walk', True)
    """
    field = {key: problem.get(key, default) for key, default in FIELD.items()}
    P1, P2, truth = synthetic_problem(problem["inliers"], problem["outliers"], problem["noise"],
                                      problem["seed"], **field)
    start = time.perf_counter()
    match, _ = match_points(P1, P2, problem["method"], problem["seed"], **problem["options"])
    seconds = time.perf_counter() - start
    partnered = int(np.count_nonzero(truth >= 0))  # set 1 lists them first
    correct = int(np.count_nonzero(match[:partnered] == truth[:partnered]))
    written = match >= 0
    true_pairs = int(np.count_nonzero(match[written] == truth[written]))
    row = {key: problem[key] for key in COLUMNS[:6]}
    row.update(field)
    row.update(accuracy=correct / partnered if partnered else 1.0, correct=correct, partnered=partnered,
               precision=true_pairs / int(np.count_nonzero(written)) if written.any() else 1.0, seconds=seconds,
               ceiling=_core.synthetic_ceiling(problem["inliers"], problem["outliers"], problem["noise"],
                                               problem["seed"], field))
    return row


def run_serial(problems, on_result=None):
    """Solves the problems one after another in this process; returns their
    rows in order. ``on_result(done, total)`` is called after each.

    >>> rows = run_serial(parameter_grid(noises=[0.0], outliers=[0], trials=1, inliers=8))
    >>> [(r["method"], r["accuracy"]) for r in rows]
    [('walk', 1.0), ('power', 1.0)]
    """
    rows = []
    for problem in problems:
        rows.append(solve(problem))
        if on_result:
            on_result(len(rows), len(problems))
    return rows


class WorkerSetupError(RuntimeError):
    """Raised by ``run_dask`` and ``check_workers`` when the Dask workers
    cannot run the sweep's tasks: graphmatch cannot be imported there, or it
    is another version than this process's."""


#: What a worker without graphmatch needs, in the words of the error message.
INSTALL_HINT = ("install it on every worker, in the Python that runs the worker "
                "(pip install --no-build-isolation ./python from the toolbox's source), and restart them")


def check_workers(client):
    """Imports graphmatch on every worker of a ``distributed.Client``; returns
    ``{worker address: graphmatch version}``. Raises ``WorkerSetupError``
    naming the workers that cannot import it, or that have another version
    than this process (whose results could differ).
    """
    from . import __version__

    # A function local to this one is pickled by value, so that a worker can
    # run it without graphmatch; the import error is returned rather than
    # raised, which would log a traceback on every worker.
    def graphmatch_version():
        try:
            import graphmatch
        except Exception as error:  # ImportError, or a failing extension module
            return None, f"{type(error).__name__}: {error}"
        return graphmatch.__version__, ""

    answers = client.run(graphmatch_version)
    failed = {address: why for address, (_, why) in answers.items() if why}
    if failed:
        reasons = sorted(set(failed.values()))
        raise WorkerSetupError(f"the Dask workers {', '.join(sorted(failed))} cannot import graphmatch "
                               f"({'; '.join(reasons)}): {INSTALL_HINT}")
    versions = {address: version for address, (version, _) in answers.items()}
    others = sorted(address for address, version in versions.items() if version != __version__)
    if others:
        found = ", ".join(f"{address} has {versions[address]}" for address in others)
        raise WorkerSetupError(f"the Dask workers need graphmatch {__version__}, as here ({found}): "
                               f"{INSTALL_HINT}")
    return versions


def _is_graphmatch_import_error(error):
    name = getattr(error, "name", None) or ""
    return isinstance(error, ImportError) and (name == "graphmatch" or name.startswith("graphmatch.")
                                               or "'graphmatch" in str(error))


def run_dask(problems, client, on_result=None, retries=2):
    """Solves the problems as tasks of a ``distributed.Client``; the rows come
    back in the order of ``problems``. ``on_result(done, total)`` is called as
    each task finishes.

    The workers are checked first (``check_workers``): a worker that cannot
    import graphmatch fails the sweep with one ``WorkerSetupError``, as does a
    task that meets such a worker later. A task is a pure function of its
    problem, so running it again anywhere gives the same row: a task that
    raises is run again up to ``retries`` times, and the scheduler reruns by
    itself the tasks, running or finished, whose worker died (up to
    ``distributed.scheduler.allowed-failures`` deaths per task, then
    ``distributed.KilledWorker``). A sweep whose worker is killed thus gives
    the serial table.

    >>> from distributed import Client
    >>> problems = parameter_grid(noises=[0.0], outliers=[0, 2], trials=1, inliers=8)
    >>> with Client(processes=False, n_workers=1, dashboard_address=None) as client:
    ...     rows = run_dask(problems, client)
    >>> [r["correct"] for r in rows] == [r["correct"] for r in run_serial(problems)]
    True
    """
    from distributed import as_completed

    check_workers(client)
    futures = client.map(solve, problems, pure=False, retries=retries)
    try:
        for done, _ in enumerate(as_completed(futures), start=1):
            if on_result:
                on_result(done, len(futures))
        return client.gather(futures)
    except ImportError as error:
        if not _is_graphmatch_import_error(error):
            raise
        raise WorkerSetupError(f"a Dask worker cannot import graphmatch ({type(error).__name__}: {error}): "
                               f"{INSTALL_HINT}") from None
    finally:
        client.cancel(futures)


def write_csv(rows, file):
    """Writes result rows as CSV with a header line (``COLUMNS``) to an open
    text file.

    >>> import sys
    >>> write_csv([{"noise": 0.0, "outliers": 0, "inliers": 8, "trial": 0, "seed": 1, "method": "walk", **FIELD,
    ...             "accuracy": 1.0, "correct": 8, "partnered": 8, "precision": 1.0, "seconds": 0.5,
    ...             "ceiling": 1.0}], sys.stdout)
    noise,outliers,inliers,trial,seed,method,points,outliers_in,overlap,repeatability,catalogue,accuracy,correct,partnered,precision,seconds,ceiling
    0.0,0,8,0,1,walk,uniform,both,1.0,1.0,False,1.0,8,8,1.0,0.5,1.0
    """
    writer = csv.DictWriter(file, fieldnames=COLUMNS, lineterminator="\n")
    writer.writeheader()
    for row in rows:
        writer.writerow(row)
