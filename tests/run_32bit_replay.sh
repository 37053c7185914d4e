#!/usr/bin/env bash
# Builds the MEX files, the embedded host and the replay program as 32-bit
# x86 Linux code (SSE2 arithmetic, as every 32-bit build) and replays the
# recorded table of calls, every function's reference vectors among them,
# on it. Exit 77 (skipped) when this compiler cannot build 32-bit programs,
# except under CI.
#   run_32bit_replay.sh CXX SOURCE_DIR BUILD_DIR HOST_CASES.json
set -u
cxx=$1 src=$2 build=$3 cases=$4
mkdir -p "$build"
if ! echo 'int main() { return 0; }' | "$cxx" -m32 -x c++ - -o "$build/probe32" 2> "$build/probe32.log"; then
    cat "$build/probe32.log"
    echo "no 32-bit toolchain (g++-multilib): the 32-bit replay is skipped"
    [ "${CI:-}" = "true" ] && exit 1
    exit 77
fi
cmake -S "$src" -B "$build" -DCMAKE_CXX_COMPILER="$cxx" -DCMAKE_CXX_FLAGS=-m32 -DCMAKE_BUILD_TYPE=Release \
    -DGRAPHMATCH_TESTS=OFF -DGRAPHMATCH_BENCHMARKS=OFF -DGRAPHMATCH_OCTAVE=OFF -DGRAPHMATCH_MATLAB=OFF \
    -DGRAPHMATCH_PIPELINE=OFF -DGRAPHMATCH_HOST_CASES="$cases" > "$build.log" 2>&1 &&
    cmake --build "$build" -j 4 >> "$build.log" 2>&1 || { cat "$build.log"; exit 1; }
exec ctest --test-dir "$build" --output-on-failure
