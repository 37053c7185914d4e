#!/usr/bin/env bash
# The end of `make test`: one line for the suites when all passed, giving
# the count of tests that passed in each build folder's ctest run (its
# ctest-summary.log) or that its suite was skipped, and naming any test that
# passed only when run again. Otherwise it repeats what failed, so that the
# last lines of the run say it: each failing test's output (from ctest's
# LastTest.log), and the end of each suite that stopped before its tests
# (a configure or build that failed), from the run's own log.
#   test-summary.sh MAKE_LOG BUILD_DIR...
set -euo pipefail
make_log="$1"
shift
parts=()
problems=()
retried=()
total=0

# The last lines of one test's output in a LastTest.log.
test_output() {
    awk -v name="$2" '
        $0 ~ "^[0-9]+/[0-9]+ Test: " && substr($0, index($0, "Test: ") + 6) == name { inside = 1; next }
        inside && /^"[^"]*" end time:/ { inside = 0 }
        inside { print }' "$1" | tail -n 40
}

for dir in "$@"; do
    log="$dir/ctest-summary.log"
    name=${dir#build-}
    [ "$dir" = build ] && name=plain
    if [ -f "$log" ] && grep -q '^skipped: ' "$log"; then
        parts+=("$name skipped ($(sed -n 's/^skipped: //p' "$log" | head -n 1))")
        continue
    fi
    line=$( { grep -E 'tests passed, [0-9]+ tests failed out of [0-9]+' "$log" 2>/dev/null || true; } | tail -n 1)
    if [ -z "$line" ]; then
        problems+=("$name: the suite stopped before its tests ended (its configure or build failed?)")
        continue
    fi
    failed=$(sed -E 's/.*passed, ([0-9]+) tests failed.*/\1/' <<< "$line")
    count=$(sed -E 's/.*out of ([0-9]+).*/\1/' <<< "$line")
    if [ "$failed" != 0 ]; then
        problems+=("$name: $failed of $count tests failed")
        while read -r test; do
            echo "---- $name: $test failed; the end of its output:" >&2
            test_output "$dir/Testing/Temporary/LastTest.log" "$test" >&2 || true
        done < <(sed -n '/The following tests FAILED:/,$p' "$log" | sed -nE 's/^[[:space:]]+[0-9]+ - (.*) \([^()]*\)$/\1/p')
        continue
    fi
    # A test that failed once and then passed when run again.
    while read -r test; do
        retried+=("$name: $test")
    done < <(sed -nE 's/^ *[0-9]+\/[0-9]+ Test +#[0-9]+: ([^ ]+) .*\*\*\*(Failed|Timeout|Exception).*/\1/p' "$log" | sort -u)
    skipped=$(grep -c '\*\*\*Skipped' "$log" || true)
    if [ "$skipped" -gt 0 ]; then parts+=("$name $count, $skipped of them skipped"); else parts+=("$name $count"); fi
    total=$((total + count))
done

if [ "${#problems[@]}" -gt 0 ]; then
    # A suite that stopped early: the lines before each of make's own
    # failure messages, where the compiler or CMake said why.
    if [ -f "$make_log" ] && grep -q '^make\[[0-9]*\]: \*\*\* ' "$make_log"; then
        echo "---- the lines before each failure that make reported:" >&2
        grep -B 25 '^make\[[0-9]*\]: \*\*\* ' "$make_log" | grep -v 'Passed \+[0-9.]\+ sec$' | tail -n 80 >&2
    fi
    for problem in "${problems[@]}"; do echo "make test: $problem" >&2; done
    exit 1
fi
summary=$(printf '%s; ' "${parts[@]}")
summary=${summary%; }
echo "make test: all $total tests passed ($summary)"
if [ "${#retried[@]}" -gt 0 ]; then
    echo "make test: passed only when run again (an intermittent failure to look into): ${retried[*]}" >&2
fi
