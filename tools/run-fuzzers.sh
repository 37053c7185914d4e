#!/usr/bin/env bash
# Runs every fuzz target for a time budget, starting from the committed seed
# corpus, and prints one summary line per target and shape mode (calls made),
# with the finding where there is one.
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
functions=$(bash "$source_dir/tools/manifest.sh" functions)
names=$(echo $functions | tr ' ' '|')
# Each target runs twice from its committed seeds: two thirds of the time from
# the small-shape seeds, a third from the large-shape ones (fuzz/corpus/*/large-*).
# A large call costs about a hundred small ones: run from one pool, the large
# seeds' mutations would take nearly all of the time. Each run decodes every
# input in its own mode (GRAPHMATCH_FUZZ_SHAPES), whatever its flags byte.
large_seconds=$(( seconds / 3 > 0 ? seconds / 3 : 1 ))
small_seconds=$(( seconds - large_seconds > 0 ? seconds - large_seconds : 1 ))
for function in $functions; do
    for mode in small large; do
        work="$build/fuzz-corpus/$function-$mode"
        seeds="$build/fuzz-seeds/$function-$mode"
        rm -rf "$seeds"
        mkdir -p "$work" "$seeds"
        if [ "$mode" = large ]; then
            budget=$large_seconds
            cp "$source_dir/fuzz/corpus/$function"/large-* "$seeds"/ 2>/dev/null
        else
            budget=$small_seconds
            find "$source_dir/fuzz/corpus/$function" -maxdepth 1 -type f ! -name 'large-*' -exec cp {} "$seeds"/ \;
        fi
        log="$build/fuzz-$function-$mode.log"
        # The first folder collects new inputs; the committed seeds stay as they are.
        GRAPHMATCH_FUZZ_SHAPES=$mode "$build/fuzz/fuzz_$function" -max_total_time="$budget" -timeout=5 -rss_limit_mb=4096 \
            -print_final_stats=1 -artifact_prefix="$findings/$function-" \
            "$work" "$seeds" >"$log" 2>&1
        result=$?
        calls=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
        if [ "$result" -ne 0 ]; then
            echo "fuzz $function ($mode shapes): FINDING after ${calls:-?} calls (exit $result); see $log and $findings"
            grep -E "ERROR|SUMMARY|runtime error|^($names):|timeout" "$log" | head -5
            status=1
        fi
        echo "fuzz $function: ${calls:-?} calls from the $mode-shape seeds in ${budget} s"
    done
done
exit $status
