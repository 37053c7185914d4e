"""A batch of matching problems on a Dask cluster of worker processes gives
exactly the serial results; so does the example script."""
import csv
import io
import os
import subprocess
import sys

import pytest

from graphmatch import sweep

distributed = pytest.importorskip("distributed")

# Debian's tornado and distributed of one release disagree about event loops.
pytestmark = pytest.mark.filterwarnings("ignore:make_current is deprecated:DeprecationWarning")

EXAMPLE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "examples", "sweep_on_dask.py")


def without_time(rows):
    return [{k: v for k, v in row.items() if k != "seconds"} for row in rows]


def small_batch():
    return sweep.parameter_grid(noises=[0.0, 0.06], outliers=[0, 4], trials=2, inliers=12, seed=40)


def test_local_cluster_gives_the_serial_results():
    problems = small_batch()
    serial = sweep.run_serial(problems)
    seen = []
    with distributed.LocalCluster(n_workers=2, threads_per_worker=1, processes=True,
                                  dashboard_address=None) as cluster, distributed.Client(cluster) as client:
        rows = sweep.run_dask(problems, client, lambda done, total: seen.append((done, total)))
    assert without_time(rows) == without_time(serial)
    assert seen == [(k, len(problems)) for k in range(1, len(problems) + 1)]
    # Not every answer is perfect, so the comparison means something.
    assert {row["accuracy"] for row in serial} != {1.0}


def test_example_script_writes_the_table(tmp_path):
    out = tmp_path / "sweep.csv"
    subprocess.run([sys.executable, EXAMPLE, "--noise", "0,0.06", "--outliers", "0,4", "--trials", "2",
                    "--inliers", "12", "--seed", "40", "--workers", "2", "-o", str(out)],
                   check=True, cwd=tmp_path, capture_output=True)
    with open(out, newline="") as file:
        rows = list(csv.DictReader(file))
    expected = io.StringIO()
    sweep.write_csv(sweep.run_serial(small_batch()), expected)
    expected.seek(0)
    assert without_time(rows) == without_time(csv.DictReader(expected))
    assert list(rows[0]) == list(sweep.COLUMNS)
