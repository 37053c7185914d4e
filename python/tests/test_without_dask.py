"""Dask is optional: the module and serial sweeps work where it cannot be
imported."""
import subprocess
import sys

SCRIPT = """
import sys
sys.modules["distributed"] = None
sys.modules["dask"] = None
import graphmatch
from graphmatch import sweep
rows = sweep.run_serial(sweep.parameter_grid(noises=[0.0], outliers=[0], trials=1, inliers=8))
assert [r["accuracy"] for r in rows] == [1.0, 1.0], rows
"""


def test_module_and_serial_sweep_work_without_dask(tmp_path):
    subprocess.run([sys.executable, "-c", SCRIPT], check=True, cwd=tmp_path)
