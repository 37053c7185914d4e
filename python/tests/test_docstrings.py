"""Every public function has a docstring whose example runs."""
import doctest

import pytest

import graphmatch
from graphmatch import sweep


@pytest.mark.parametrize("module", [graphmatch, sweep], ids=lambda m: m.__name__)
def test_examples_run(module):
    failures, attempts = doctest.testmod(module, optionflags=doctest.ELLIPSIS)
    assert failures == 0 and attempts > 0


@pytest.mark.parametrize("name", graphmatch.__all__)
def test_every_function_is_documented(name):
    doc = getattr(graphmatch, name).__doc__
    assert doc and "Example" in doc and ">>>" in doc
