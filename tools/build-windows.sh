#!/usr/bin/env bash
# Cross-builds the Windows MEX files (and the embedded host's libmx.dll,
# libmex.dll and replay program) with Debian's MinGW-w64 toolchain.
#   build-windows.sh x86_64|i686 BUILD_DIR [HOST_CASES.json]
# With HOST_CASES.json (the table that record_host_cases writes) the build's
# tests replay it; run them with ctest in BUILD_DIR (under Wine). The replay
# program reads it with nlohmann/json (nlohmann-json3-dev).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
arch=${1:?usage: build-windows.sh x86_64|i686 BUILD_DIR [HOST_CASES.json]}
build=${2:?usage: build-windows.sh x86_64|i686 BUILD_DIR [HOST_CASES.json]}
cases=${3:-}
case $arch in
x86_64) modes="throw;longjump" ;;
# A C++ exception cannot leave a 32-bit DLL whose runtime is linked in
# statically: there the host leaves the call by a long jump only.
i686) modes="longjump" ;;
*) echo "unknown Windows target $arch" >&2; exit 2 ;;
esac
cmake -S "$root" -B "$build" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchains/mingw-$arch.cmake" \
    -DCMAKE_BUILD_TYPE=Release -DGRAPHMATCH_TESTS=OFF -DGRAPHMATCH_BENCHMARKS=OFF \
    -DGRAPHMATCH_OCTAVE=OFF -DGRAPHMATCH_MATLAB=OFF -DGRAPHMATCH_PIPELINE=OFF \
    -DGRAPHMATCH_HOST_CASES="$cases" -DGRAPHMATCH_REPLAY_MODES="$modes" > "$build.configure.log" \
    || { cat "$build.configure.log"; exit 1; }
cmake --build "$build" -j "${JOBS:-4}"
