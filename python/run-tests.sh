#!/usr/bin/env bash
# Installs the Python module into a throwaway virtual environment and runs its
# tests there.
#
#   run-tests.sh WORK_DIR [HOST_CASES.json] [GRAPHMATCH_PROGRAM]
#       install into a fresh folder of WORK_DIR, run every test, remove it
#   run-tests.sh --install VENV_DIR
#       install into VENV_DIR alone (made afresh), for the form below
#   run-tests.sh --run VENV_DIR TEST_FILE... [--host-cases FILE] [--program FILE]
#       run those test files against the module installed in VENV_DIR
#
# PYTHON names the interpreter (default /usr/bin/python3, Debian's, which has
# numpy, pybind11 and distributed). Exit status 77 (skipped) when that Python
# lacks what the module needs, unless CI is set.
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
python="${PYTHON:-/usr/bin/python3}"
absolute() { if [ -n "$1" ]; then realpath -m "$1"; fi; }

if ! "$python" -c "import venv, ensurepip, numpy, pybind11, pytest, setuptools" 2>/dev/null; then
    echo "python tests: $python lacks venv, numpy, pybind11, pytest or setuptools" >&2
    if [ -n "${CI:-}" ]; then exit 1; fi
    exit 77
fi

install() {  # VENV_DIR BUILD_DIR
    rm -rf "$1"
    "$python" -m venv --system-site-packages "$1"
    GRAPHMATCH_PYTHON_BUILD="$2" "$1/bin/pip" install --quiet --no-build-isolation "$here"
}

# Folders removed on the way out.
cleanup=()
trap 'rm -rf "${cleanup[@]}"' EXIT

run() {  # VENV_DIR TEST_PATH...: from a folder of its own, so that the
         # installed package is imported rather than the source folder
    local venv=$1 folder
    shift
    folder="$(mktemp -d)"
    cleanup+=("$folder")
    cd "$folder"
    export PYTHONDONTWRITEBYTECODE=1
    "$venv/bin/python" -m pytest -q -p no:cacheprovider "$@"
}

case "${1:-}" in
    --install)
        venv="$(absolute "$2")"
        install "$venv" "$venv-build"
        ;;
    --run)
        venv="$(absolute "$2")"
        shift 2
        tests=()
        export GRAPHMATCH_HOST_CASES="" GRAPHMATCH_PROGRAM=""
        while [ $# -gt 0 ]; do
            case "$1" in
                --host-cases) GRAPHMATCH_HOST_CASES="$(absolute "$2")"; shift 2 ;;
                --program) GRAPHMATCH_PROGRAM="$(absolute "$2")"; shift 2 ;;
                *) tests+=("$here/tests/$1"); shift ;;
            esac
        done
        [ -x "$venv/bin/python" ] || { echo "run-tests.sh: no module installed in $venv" >&2; exit 1; }
        run "$venv" "${tests[@]}"
        ;;
    *)
        mkdir -p "$1"
        work_root="$(cd "$1" && pwd)"
        export GRAPHMATCH_HOST_CASES="$(absolute "${2:-}")"
        export GRAPHMATCH_PROGRAM="$(absolute "${3:-}")"
        work="$(mktemp -d "$work_root/run.XXXXXX")"
        cleanup+=("$work")
        install "$work/venv" "$work/build"
        run "$work/venv" "$here/tests"
        ;;
esac
