#!/usr/bin/env bash
# Runs every fuzz target for a time budget, starting from the committed seed
# corpus, and prints one summary line per target (calls made, findings).
#
#   run-fuzzers.sh BUILD_DIR SECONDS
# A finding (crash, sanitizer report, leak, hang past the timeout, wrong
# output shape, bad error text or changed input) is saved as
# BUILD_DIR/fuzz-findings/FUNCTION-* and makes the script fail.
set -uo pipefail
build=$1
seconds=$2
source_dir="$(cd "$(dirname "$0")/.." && pwd)"
findings="$build/fuzz-findings"
mkdir -p "$findings"
status=0
# The MEX functions, as the manifest lists them.
functions=$(sed -n 's/^\([A-Za-z_][A-Za-z0-9_]*\) *=.*/\1/p' "$source_dir/mex_functions.txt" | grep -vxE 'shared|headers|version|flags')
names=$(echo $functions | tr ' ' '|')
for function in $functions; do
    work="$build/fuzz-corpus/$function"
    mkdir -p "$work"
    log="$build/fuzz-$function.log"
    # The first folder collects new inputs; the committed seeds stay as they are.
    "$build/fuzz/fuzz_$function" -max_total_time="$seconds" -timeout=5 -rss_limit_mb=4096 \
        -print_final_stats=1 -artifact_prefix="$findings/$function-" \
        "$work" "$source_dir/fuzz/corpus/$function" >"$log" 2>&1
    result=$?
    calls=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
    if [ "$result" -eq 0 ]; then
        echo "fuzz $function: ${calls:-?} calls in ${seconds} s, no finding"
    else
        echo "fuzz $function: FINDING after ${calls:-?} calls (exit $result); see $log and $findings"
        grep -E "ERROR|SUMMARY|runtime error|^($names):|timeout" "$log" | head -5
        status=1
    fi
done
exit $status
