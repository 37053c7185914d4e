#!/usr/bin/env bash
# Rejected calls of every MEX file in Octave under valgrind's memcheck: a
# complex argument, a lazy range of 3e9 elements. Run twice, 200 and 1,000
# rounds: no lost block was allocated below a mexFunction, and what Octave
# itself leaves unfreed does not grow with the rounds. Octave's own count
# varies by a block from run to run at the same number of rounds (60 or 61
# here), while a leak in any rejected call would add a block per round,
# 800 more: growth of more than 8 blocks fails. Exit 77 (skipped) without
# valgrind or Octave, except under CI.
#   rejected_calls_under_valgrind.sh MEX_DIR
set -euo pipefail
mex_dir=$(cd "${1:?usage: rejected_calls_under_valgrind.sh MEX_DIR}" && pwd)
if ! command -v valgrind >/dev/null 2>&1 || ! command -v octave-cli >/dev/null 2>&1; then
    echo "valgrind or octave-cli not found: skipped"
    [ -n "${CI:-}" ] && exit 1
    exit 77
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

lost_after() {
    cat > "$work/loop.m" <<OCTAVE
addpath('$mex_dir');
e1 = zeros(0, 1, 'int32'); e2 = zeros(0, 2, 'int32'); v = zeros(0, 1); X = rand(3);
for t = 1:$1
  try, dravel(X, e1, v, e2, v, int32([0 4 8]), 1, 5, 1i); catch, end
  try, [a, b] = sunmere(X, e1, v, e2, v, int32([0 4 8]), 1, 0, 1, 2i); catch, end
  try, tolbin(int32([0 4 8]), 1, X + 1i); catch, end
  try, [a, b] = ostrane([0 1; 0 0], [0 1; 0 1i], int32([0; 1; 1]), []); catch, end
  try, dravel(1:3e9, e1, v, e2, v, int32([0 4 8]), 1, 5, 1); catch, end
  try, tolbin(int32([0 1 2]), 1, 1:3e9); catch, end
  try, match_points([0 0; 1 0; 0 1i], [0 0; 1 0; 0 1]); catch, end
  try, match_points([0 0; 1 0; 0 1], [0 0; 1 0; 0 1], 'Alpha', 2); catch, end
end
OCTAVE
    valgrind --leak-check=full --show-leak-kinds=definite --num-callers=40 \
        octave-cli --no-gui --norc -q "$work/loop.m" > "$work/valgrind-$1.log" 2>&1
    if grep -q mexFunction "$work/valgrind-$1.log"; then
        echo "a block lost under a mexFunction after $1 rounds:"
        grep -B3 -A40 'definitely lost in' "$work/valgrind-$1.log" | grep -B20 -A5 mexFunction | head -60
        exit 1
    fi
    sed -n 's/.*definitely lost: \([0-9,]*\) bytes in \([0-9,]*\) blocks.*/\2/p' "$work/valgrind-$1.log" | tr -d ,
}

few=$(lost_after 200)
many=$(lost_after 1000)
echo "blocks Octave leaves lost: ${few:-0} after 200 rounds, ${many:-0} after 1000"
[ "${many:-0}" -le "$(( ${few:-0} + 8 ))" ] || { echo "the lost blocks grow with the number of rejected calls"; exit 1; }
