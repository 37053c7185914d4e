#!/usr/bin/env bash
# Runs the Octave suite; exits 77 (reported as skipped) when Octave is not
# installed, except under CI, where a missing Octave is a failure.
#   run_suite.sh OCTAVE_MEX_DIR HOST_CASES_DIR
set -u
here=$(cd "$(dirname "$0")" && pwd)
skip() {
    echo "$1: the Octave suite is skipped"
    [ "${CI:-}" = "true" ] && exit 1
    exit 77
}
command -v octave-cli >/dev/null 2>&1 || skip "octave-cli not found"
[ -n "${1:-}" ] || skip "the Octave MEX files were not built (mkoctfile not found)"

exec octave-cli --no-gui --norc --no-history --eval \
    "addpath('$here'); exit(run_octave_suite('$1', '$2') > 0);"
