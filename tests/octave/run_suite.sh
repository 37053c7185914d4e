#!/usr/bin/env bash
# Runs the Octave suite, or the tests named after the folders; exits 77
# (reported as skipped) when Octave is not installed, except under CI, where
# a missing Octave is a failure.
#   run_suite.sh OCTAVE_MEX_DIR HOST_CASES_DIR [TEST_NAME...]
set -u
here=$(cd "$(dirname "$0")" && pwd)
skip() {
    echo "$1: the Octave suite is skipped"
    [ "${CI:-}" = "true" ] && exit 1
    exit 77
}
command -v octave-cli >/dev/null 2>&1 || skip "octave-cli not found"
[ -n "${1:-}" ] || skip "the Octave MEX files were not built (mkoctfile not found)"
mex_dir=$1 cases_dir=$2
shift 2
names=""
for name in "$@"; do
    [[ "$name" =~ ^test_[a-z0-9_]+$ ]] || { echo "run_suite.sh: not a test name: $name" >&2; exit 2; }
    names+="${names:+, }'$name'"
done
call="run_octave_suite('$mex_dir', '$cases_dir')"
[ -n "$names" ] && call="run_octave_suite('$mex_dir', '$cases_dir', {$names})"

exec octave-cli --no-gui --norc --no-history --eval "addpath('$here'); exit($call > 0);"
