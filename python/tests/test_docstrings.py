"""Every public function has a docstring whose example runs."""
import doctest

import pytest

import graphmatch
from graphmatch import sweep

PUBLIC = [(graphmatch, name) for name in graphmatch.__all__] + [
    (sweep, name) for name in ("parameter_grid", "solve", "run_serial", "run_dask", "write_csv")]


@pytest.mark.filterwarnings("ignore:make_current is deprecated:DeprecationWarning")
@pytest.mark.parametrize("module", [graphmatch, sweep], ids=lambda m: m.__name__)
def test_examples_run(module):
    failures, attempts = doctest.testmod(module, optionflags=doctest.ELLIPSIS)
    assert failures == 0 and attempts > 0


@pytest.mark.parametrize("module, name", PUBLIC, ids=[f"{m.__name__}.{n}" for m, n in PUBLIC])
def test_every_function_is_documented_with_an_example(module, name):
    doc = getattr(module, name).__doc__
    assert doc and ">>>" in doc
