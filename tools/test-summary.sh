#!/usr/bin/env bash
# One line for the suites that `make test` ran: the count of tests that
# passed in each build folder's ctest run (its ctest-summary.log), or that
# the folder's suite was skipped.
#   test-summary.sh BUILD_DIR...
set -euo pipefail
parts=()
total=0
for dir in "$@"; do
    log="$dir/ctest-summary.log"
    name=${dir#build-}
    [ "$dir" = build ] && name=plain
    if [ ! -f "$log" ]; then
        parts+=("$name skipped")
        continue
    fi
    line=$(grep -E 'tests passed, [0-9]+ tests failed out of [0-9]+' "$log" | tail -n 1)
    failed=$(sed -E 's/.*passed, ([0-9]+) tests failed.*/\1/' <<< "$line")
    count=$(sed -E 's/.*out of ([0-9]+).*/\1/' <<< "$line")
    if [ "$failed" != 0 ]; then
        echo "make test: $name: $failed of $count tests failed" >&2
        exit 1
    fi
    skipped=$(grep -c '\*\*\*Skipped' "$log" || true)
    if [ "$skipped" -gt 0 ]; then parts+=("$name $count, $skipped of them skipped"); else parts+=("$name $count"); fi
    total=$((total + count))
done
summary=$(printf '%s; ' "${parts[@]}")
summary=${summary%; }
echo "make test: all $total tests passed ($summary)"
