#!/usr/bin/env bash
# Builds the Python module as a wheel, offline, with the Python it is for:
#
#   build-wheel.sh OUT_DIR BUILD_DIR
#       OUT_DIR    receives graphmatch-VERSION-TAGS.whl (replacing an older one)
#       BUILD_DIR  setuptools' build folder, kept so that a rebuild compiles
#                  only when a source changed; its build-wheel.log holds every
#                  compile line
#
# PYTHON names the interpreter (default /usr/bin/python3, Debian's). Its own
# pip, setuptools, wheel and pybind11 build the wheel (Debian's python3-pip,
# python3-setuptools, python3-wheel, python3-pybind11): nothing is fetched.
# The wheel installs with pip into any virtual environment of that Python's
# version that has numpy. GRAPHMATCH_BUILD_JOBS compilers run at once (4 by
# default).
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
python="${PYTHON:-/usr/bin/python3}"
if [ $# -ne 2 ]; then
    echo "usage: $0 OUT_DIR BUILD_DIR" >&2
    exit 2
fi
if ! "$python" -c "import setuptools, pip, wheel, pybind11" 2>/dev/null; then
    echo "build-wheel: $python lacks pip, setuptools, wheel or pybind11" \
         "(on Debian: bash tools/install-dependencies.sh --missing build)" >&2
    exit 1
fi

mkdir -p "$1" "$2"
out="$(cd "$1" && pwd)"
build="$(cd "$2" && pwd)"
log="$build/build-wheel.log"
rm -f "$out"/graphmatch-*.whl
echo "build-wheel: building the Python module with $python (log: $log)"
# --no-build-isolation: the build uses the interpreter's own packages instead
# of fetching them; setup.py puts the manifest's compile flags last.
if ! GRAPHMATCH_PYTHON_BUILD="$build" "$python" -m pip wheel --verbose --no-build-isolation --no-deps \
        --no-index --wheel-dir "$out" "$here" > "$log" 2>&1; then
    cat "$log" >&2
    echo "build-wheel: the build failed (its log: $log)" >&2
    exit 1
fi
ls "$out"/graphmatch-*.whl
