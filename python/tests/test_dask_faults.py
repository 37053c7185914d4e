"""Faults on the Dask path: a worker killed in the middle of a sweep costs
only time (the table is the serial one), and workers that cannot import
graphmatch fail the sweep at once with one message saying what to install."""
import os
import signal
import subprocess
import sys
import threading

import pytest

from graphmatch import sweep

# CI installs Debian's python3-distributed (tools/install-dependencies.sh), so
# there these tests must run rather than be skipped.
distributed = __import__("distributed") if os.environ.get("CI") else pytest.importorskip("distributed")

# Debian's tornado and distributed of one release disagree about event loops.
pytestmark = pytest.mark.filterwarnings("ignore:make_current is deprecated:DeprecationWarning")

EXAMPLE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "examples", "sweep_on_dask.py")

# Generous: each sweep here takes a few seconds; the limit only turns a hang
# into a failure.
TIMEOUT = 240

# A worker preload that makes graphmatch unimportable in the worker process,
# as on a machine where it was never installed: the folders holding it leave
# sys.path, and a copy already imported (the worker process may have inherited
# it while starting) is forgotten.
WITHOUT_GRAPHMATCH = """
import os, sys
sys.path[:] = [p for p in sys.path if not os.path.isdir(os.path.join(p or os.curdir, "graphmatch"))]
for name in [m for m in sys.modules if m == "graphmatch" or m.startswith("graphmatch.")]:
    del sys.modules[name]
"""


def without_time(rows):
    return [{k: v for k, v in row.items() if k != "seconds"} for row in rows]


def within(seconds, function, *args):
    """function(*args), or a test failure when it has not returned after
    `seconds` (a hang), rather than a test run that never ends."""
    outcome = {}

    def call():
        try:
            outcome["value"] = function(*args)
        except BaseException as error:  # handed to the test's thread
            outcome["error"] = error

    thread = threading.Thread(target=call, daemon=True)
    thread.start()
    thread.join(seconds)
    if thread.is_alive():
        pytest.fail(f"{function.__name__} did not return within {seconds} s")
    if "error" in outcome:
        raise outcome["error"]
    return outcome["value"]


def local_cluster(**options):
    return distributed.LocalCluster(n_workers=2, threads_per_worker=1, processes=True,
                                    dashboard_address=None, **options)


def test_a_worker_killed_mid_sweep_leaves_the_serial_table():
    # 16 problems, each about a tenth of a second: the first result arrives
    # while both workers still hold tasks.
    problems = sweep.parameter_grid(noises=[0.0, 0.06], outliers=[0, 4], trials=2, inliers=12, seed=70)
    serial = sweep.run_serial(problems)
    killed = []
    with local_cluster() as cluster, distributed.Client(cluster) as client:
        def kill_a_busy_worker(done, total):
            if killed:
                return
            busy = sorted(address for address, keys in client.processing().items() if keys)
            if not busy:
                return
            pid = client.run(os.getpid, workers=busy[:1])[busy[0]]
            os.kill(pid, signal.SIGKILL)
            killed.append((pid, done, total))

        rows = within(TIMEOUT, sweep.run_dask, problems, client, kill_a_busy_worker)
        pids_after = set(client.run(os.getpid).values())
    assert killed, "no worker was busy when results came in"
    pid, done, total = killed[0]
    assert done < total and pid not in pids_after
    assert without_time(rows) == without_time(serial)
    assert {row["accuracy"] for row in serial} != {1.0}


@pytest.fixture
def cluster_without_graphmatch(tmp_path):
    preload = tmp_path / "without_graphmatch.py"
    preload.write_text(WITHOUT_GRAPHMATCH)
    with local_cluster(preload=[str(preload)]) as cluster:
        yield cluster


def test_workers_without_graphmatch_are_named_before_any_task(cluster_without_graphmatch):
    problems = sweep.parameter_grid(noises=[0.0], outliers=[0], trials=2, inliers=8)
    with distributed.Client(cluster_without_graphmatch) as client:
        workers = sorted(client.scheduler_info()["workers"])
        with pytest.raises(sweep.WorkerSetupError) as raised:
            within(TIMEOUT, sweep.run_dask, problems, client)
        # Nothing was submitted: the scheduler holds no task.
        assert client.run_on_scheduler(lambda dask_scheduler: len(dask_scheduler.tasks)) == 0
    message = str(raised.value)
    assert message.startswith(f"the Dask workers {', '.join(workers)} cannot import graphmatch "
                              "(ModuleNotFoundError: No module named 'graphmatch'): install it on every worker")
    assert "\n" not in message


def test_a_task_meeting_a_worker_without_graphmatch_fails_with_the_same_message(cluster_without_graphmatch,
                                                                                 monkeypatch):
    # As when such a worker joins after the check.
    monkeypatch.setattr(sweep, "check_workers", lambda client: {})
    problems = sweep.parameter_grid(noises=[0.0], outliers=[0], trials=2, inliers=8)
    with distributed.Client(cluster_without_graphmatch) as client:
        with pytest.raises(sweep.WorkerSetupError, match=r"^a Dask worker cannot import graphmatch "
                           r"\(ModuleNotFoundError: No module named 'graphmatch'\): install it on every worker"):
            within(TIMEOUT, sweep.run_dask, problems, client, None, 0)


def test_workers_with_another_version_are_refused(tmp_path):
    preload = tmp_path / "older_graphmatch.py"
    preload.write_text("import graphmatch\ngraphmatch.__version__ = '0.0.1'\n")
    with local_cluster(preload=[str(preload)]) as cluster, distributed.Client(cluster) as client:
        with pytest.raises(sweep.WorkerSetupError,
                           match=r"^the Dask workers need graphmatch \S+, as here \(tcp://\S+ has 0\.0\.1, "
                                 r"tcp://\S+ has 0\.0\.1\): install it"):
            within(TIMEOUT, sweep.check_workers, client)


def test_example_script_reports_workers_without_graphmatch_in_one_line(cluster_without_graphmatch, tmp_path):
    run = subprocess.run([sys.executable, EXAMPLE, "--trials", "1", "--scheduler",
                          cluster_without_graphmatch.scheduler_address, "-o", str(tmp_path / "sweep.csv")],
                         cwd=tmp_path, capture_output=True, text=True, timeout=TIMEOUT)
    assert run.returncode == 1
    assert run.stderr.count("\n") == 1 and "Traceback" not in run.stderr, run.stderr
    assert "cannot import graphmatch" in run.stderr and "install it on every worker" in run.stderr
    assert not (tmp_path / "sweep.csv").exists()
