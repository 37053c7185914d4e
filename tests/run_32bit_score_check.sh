#!/usr/bin/env bash
# Compiles the scorer as a 32-bit x86 program and checks its factor order.
# Exit 77 (skipped) when this compiler cannot build 32-bit programs, except
# under CI. SSE2 arithmetic, as in every 32-bit build of the toolbox: the x87
# unit would round products to 80 bits instead of to doubles.
#   run_32bit_score_check.sh CXX SOURCE_DIR WORK_DIR
set -u
cxx=$1 src=$2 work=$3
mkdir -p "$work"
# The compile flags of every build, from the list of MEX functions.
flags=$(bash "$src/tools/manifest.sh" value flags)
[ -n "$flags" ] || { echo "no flags line in $src/mex_functions.txt"; exit 1; }
# shellcheck disable=SC2086  # the flags are separate words
if ! "$cxx" -m32 -std=c++17 -msse2 -mfpmath=sse $flags -I"$src/score" -I"$src/cpu" \
        "$src/tests/score_target_order_check.cpp" "$src/score/third_order_score.cpp" \
        -o "$work/score_target_order_check32" 2> "$work/compile32.log"; then
    cat "$work/compile32.log"
    echo "no 32-bit toolchain (g++-multilib): the 32-bit check is skipped"
    [ "${CI:-}" = "true" ] && exit 1
    exit 77
fi
exec "$work/score_target_order_check32"
