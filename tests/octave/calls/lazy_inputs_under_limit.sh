#!/usr/bin/env bash
# test_lazy_inputs.m under an address-space limit of 2 GB: the inputs it
# passes would take terabytes made whole, so a call that makes one whole fails
# at once instead of swapping or waking the kernel's out-of-memory killer.
# Exit 77 (skipped) without Octave, except under CI.
#   lazy_inputs_under_limit.sh MEX_DIR
set -u
here=$(cd "$(dirname "$0")" && pwd)
if ! command -v octave-cli >/dev/null 2>&1 || [ -z "${1:-}" ]; then
    echo "octave-cli or the Octave MEX files not found: skipped"
    [ "${CI:-}" = "true" ] && exit 1
    exit 77
fi
ulimit -v 2097152
exec octave-cli --no-gui --norc --no-history --eval \
    "addpath('$1'); addpath('$here'); addpath('$here/../helpers'); try, test_lazy_inputs(); disp('PASS test_lazy_inputs'); catch err, disp(['FAIL test_lazy_inputs: ' err.message]); exit(1); end"
