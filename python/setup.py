"""Builds the graphmatch extension module from the toolbox's own C++ sources.

`make python` (python/build-wheel.sh) builds the wheel offline with Debian's
pip, setuptools, wheel and pybind11; `pip install` puts it into any virtual
environment with numpy. Or install from the source into an environment that
sees Debian's numpy and pybind11:

    /usr/bin/python3 -m venv --system-site-packages VENV
    VENV/bin/pip install --no-build-isolation ./python
"""
import os

from pybind11.setup_helpers import ParallelCompile, Pybind11Extension
from setuptools import setup

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)


def read_manifest():
    """The list of MEX functions that every build reads: each line
    `NAME = ENTRY_POINT CORE_SOURCES...`; the line `shared` holds the MEX
    argument checks, which this module does not use; the lines `version` and
    `flags` hold the toolbox's version and the cores' compile flags."""
    sources, settings = [], {}
    with open(os.path.join(ROOT, "mex_functions.txt"), encoding="utf-8") as manifest:
        for line in manifest:
            name, _, rest = line.split("#", 1)[0].partition("=")
            name = name.strip()
            if not rest.strip():
                continue
            if name in ("version", "flags"):
                settings[name] = rest.strip()
            elif name not in ("shared", "headers"):
                sources += rest.split()[1:]
    return sources, settings["version"], settings["flags"].split()


# The cores, and the pipeline over them (every source under matching/).
CORE_SOURCES, VERSION, COMPILE_FLAGS = read_manifest()
PIPELINE_SOURCES = sorted(
    os.path.relpath(os.path.join(folder, name), ROOT)
    for folder, _, names in os.walk(os.path.join(ROOT, "matching"))
    for name in names
    if name.endswith(".cpp")
)
INCLUDE_DIRS = ["gateway", "cpu", "interrupt", "walk", "power", "score", "triangles", "matching"]
# A kept build folder compiles again when one of these is newer than the
# module: every header it may include, the manifest and this file (the flags).
DEPENDS = [os.path.join(ROOT, "mex_functions.txt"), os.path.abspath(__file__)] + sorted(
    os.path.join(folder, name)
    for top in INCLUDE_DIRS + ["python/src"]
    for folder, _, names in os.walk(os.path.join(ROOT, top))
    for name in names
    if name.endswith(".h")
)

ParallelCompile("GRAPHMATCH_BUILD_JOBS", default=4).install()

extension = Pybind11Extension(
    "graphmatch._core",
    sources=[os.path.join(HERE, "src", "core_module.cpp")]
    # A function over the pipeline lists pipeline and core sources again.
    + [os.path.join(ROOT, path) for path in sorted(set(CORE_SOURCES + PIPELINE_SOURCES))],
    include_dirs=[os.path.join(ROOT, folder) for folder in INCLUDE_DIRS],
    depends=DEPENDS,
    cxx_std=17,
    # The manifest's flags come last, after Python's own -O2 (the last -O
    # wins): exact numerics, no fused multiply-add, at the C++ build's level.
    extra_compile_args=["-Wall", "-Wextra"] + COMPILE_FLAGS,
)

# Build files stay out of the source tree when GRAPHMATCH_PYTHON_BUILD names
# a folder (make python and the test suite build there).
options = {}
if os.environ.get("GRAPHMATCH_PYTHON_BUILD"):
    build_base = os.path.abspath(os.environ["GRAPHMATCH_PYTHON_BUILD"])
    os.makedirs(build_base, exist_ok=True)
    options["build"] = {"build_base": build_base}
    options["egg_info"] = {"egg_base": build_base}

setup(
    name="graphmatch",
    version=VERSION,
    description="Higher-order graph matching: random-walk and power-iteration matchers, "
    "third-order scores and triangle descriptors over numpy arrays",
    license="BSD-3-Clause",
    packages=["graphmatch"],
    ext_modules=[extension],
    install_requires=["numpy"],
    extras_require={"dask": ["distributed"]},
    python_requires=">=3.9",
    options=options,
    zip_safe=False,
)
