#!/usr/bin/env bash
# Assembles the Octave package: OUTDIR/graphmatch-VERSION.tar.gz, which
# `pkg install` compiles on the user's machine.
#   make-octave-package.sh [OUTDIR]      (default: dist)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
outdir=$(mkdir -p "${1:-$root/dist}" && cd "${1:-$root/dist}" && pwd)
manifest="$root/mex_functions.txt"
version=$(bash "$root/tools/manifest.sh" value version)
[ -n "$version" ] || { echo "cannot read the version from $manifest" >&2; exit 1; }

stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
pkg="$stage/graphmatch"
mkdir -p "$pkg/inst" "$pkg/src"
sed -e "s/@VERSION@/$version/" -e "s/@DATE@/$(date -u +%Y-%m-%d)/" \
    "$root/packaging/octave/DESCRIPTION.in" > "$pkg/DESCRIPTION"
cp "$root/COPYING" "$pkg/COPYING"
cp "$root/packaging/octave/post_install.m" "$pkg/post_install.m"
# Every line but version and flags lists sources or headers; shared's and
# headers' are in no function's.
functions=$(bash "$root/tools/manifest.sh" functions)
sources=$(bash "$root/tools/manifest.sh" sources)
for name in $functions; do cp "$root/toolbox/$name.m" "$pkg/inst/"; done
[ -f "$root/toolbox/demo_graphmatch.m" ] && cp "$root/toolbox/demo_graphmatch.m" "$pkg/inst/"
# The help texts refer to the build script; it reports that an installed
# package holds no sources (pkg install has compiled them already).
cp "$root/toolbox/build_graphmatch.m" "$pkg/inst/"
cp "$root/packaging/octave/Makefile" "$pkg/src/Makefile"
cp "$manifest" "$pkg/src/mex_functions.txt"
# Each listed file's folder, with its headers and sources (cpu/ has headers only).
for dir in $(for source in $sources; do dirname "$source"; done | sort -u); do
    mkdir -p "$pkg/src/$dir"
    find "$root/$dir" -maxdepth 1 -type f \( -name '*.h' -o -name '*.cpp' \) -exec cp -t "$pkg/src/$dir/" {} +
done
# nanoflann, the header-only search-tree library of the pipeline, travels
# with the sources: the user's machine may not have it.
nanoflann=$(printf '#include <nanoflann.hpp>\n' | c++ -x c++ -E -M - 2>/dev/null | tr ' \\' '\n\n' | grep '/nanoflann.hpp$' | head -n 1)
[ -n "$nanoflann" ] || { echo "nanoflann.hpp not found (Debian: libnanoflann-dev)" >&2; exit 1; }
mkdir -p "$pkg/src/third_party"
cp "$nanoflann" "$pkg/src/third_party/"
tar -C "$stage" -czf "$outdir/graphmatch-$version.tar.gz" graphmatch
echo "$outdir/graphmatch-$version.tar.gz"
