#!/usr/bin/env bash
# The Octave column of `make bench`: builds the MEX files (mkoctfile, the
# manifest's sources and flags, as the Octave package does) and the plain
# transcriptions as literal_NAME.mex into WORK_DIR, then times each pair in
# one Octave run (bench/cores/octave_ratios.m). Skipped with a message when
# mkoctfile or octave-cli is missing.
#   octave_bench.sh WORK_DIR [--quick]
set -euo pipefail
work=$1
quick=false
[ "${2:-}" = "--quick" ] && quick=true
root="$(cd "$(dirname "$0")/../.." && pwd)"
if ! command -v mkoctfile > /dev/null || ! command -v octave-cli > /dev/null; then
    echo "octave bench: mkoctfile or octave-cli not found, skipped"
    exit 0
fi
value() { bash "$root/tools/manifest.sh" value "$1"; }
flags="$(mkoctfile -p CXXFLAGS) -std=c++17 $(value flags)"
shared=$(value shared)
includes=""
for folder in $(for f in $shared $(value headers) $(value dravel) $(value sunmere) $(value tolbin) $(value ostrane); do dirname "$f"; done | sort -u); do
    includes="$includes -I$root/$folder"
done
mkdir -p "$work/mex" "$work/literal" "$work/objects"
number=0
for name in dravel sunmere tolbin ostrane; do
    number=$((number + 1))
    sources=""
    for f in $(value "$name") $shared; do sources="$sources $root/$f"; done
    (cd "$work/objects" && CXXFLAGS="$flags" mkoctfile --mex $includes -o "$work/mex/$name.mex" $sources > /dev/null)
    (cd "$work/objects" && CXXFLAGS="$flags -DLITERAL_FUNCTION=$number" mkoctfile --mex -I"$root/bench/cores" \
        -o "$work/literal/literal_$name.mex" "$root/bench/cores/literal_mex.cpp" "$root/bench/cores/literal_cores.cpp" > /dev/null)
done
cd "$work"
octave-cli --no-gui --norc --no-history --eval \
    "addpath('$work/literal'); addpath('$work/mex'); addpath('$root/bench/cores'); octave_ratios($quick)" 2>&1 |
    grep -v 'ignoring const execution_exception'
