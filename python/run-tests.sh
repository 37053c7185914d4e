#!/usr/bin/env bash
# Installs the Python module into a throwaway virtual environment and runs its
# tests there.
#
#   run-tests.sh WORK_DIR [HOST_CASES.json] [GRAPHMATCH_PROGRAM]
#
# WORK_DIR receives a fresh folder per run, removed afterwards. PYTHON names
# the interpreter (default /usr/bin/python3, Debian's, which has numpy,
# pybind11 and distributed). Exit status 77 (skipped) when that Python lacks
# what the module needs, unless CI is set.
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
python="${PYTHON:-/usr/bin/python3}"
mkdir -p "$1"
work_root="$(cd "$1" && pwd)"
absolute() { if [ -n "$1" ]; then realpath -m "$1"; fi; }
export GRAPHMATCH_HOST_CASES="$(absolute "${2:-}")"
export GRAPHMATCH_PROGRAM="$(absolute "${3:-}")"

if ! "$python" -c "import venv, ensurepip, numpy, pybind11, pytest, setuptools" 2>/dev/null; then
    echo "python tests: $python lacks venv, numpy, pybind11, pytest or setuptools" >&2
    if [ -n "${CI:-}" ]; then exit 1; fi
    exit 77
fi

work="$(mktemp -d "$work_root/run.XXXXXX")"
trap 'rm -rf "$work"' EXIT

"$python" -m venv --system-site-packages "$work/venv"
GRAPHMATCH_PYTHON_BUILD="$work/build" "$work/venv/bin/pip" install --quiet --no-build-isolation "$here"

# Run from the work folder, so that the installed package is imported rather
# than the source folder of the same name.
cd "$work"
export PYTHONDONTWRITEBYTECODE=1
"$work/venv/bin/python" -m pytest -q -p no:cacheprovider "$here/tests"
