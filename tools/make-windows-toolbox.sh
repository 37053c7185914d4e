#!/usr/bin/env bash
# Cross-builds the Windows MEX files of every function for both word sizes
# and puts them, with their help texts and the demo, in one folder that a
# Windows MATLAB user puts on the path. With --zip, also writes
# ZIPDIR/graphmatch-VERSION-windows.zip holding that folder as graphmatch/.
#   make-windows-toolbox.sh OUTDIR [--zip ZIPDIR]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
outdir=${1:?usage: make-windows-toolbox.sh OUTDIR [--zip ZIPDIR]}
zipdir=
[ "${2:-}" = "--zip" ] && zipdir=${3:?usage: make-windows-toolbox.sh OUTDIR [--zip ZIPDIR]}
for arch in x86_64 i686; do
    command -v "$arch-w64-mingw32-g++-posix" >/dev/null 2>&1 || {
        echo "$arch-w64-mingw32-g++-posix not found (tools/install-dependencies.sh installs it):" \
             "the Windows MEX files are not built" >&2
        exit 1
    }
done

functions=$(bash "$root/tools/manifest.sh" functions)
build=$root/build
mkdir -p "$build"
bash "$root/tools/build-windows.sh" x86_64 "$build/windows-x86_64"
bash "$root/tools/build-windows.sh" i686 "$build/windows-i686"

rm -rf "$outdir"
mkdir -p "$outdir"
for name in $functions; do
    cp "$build/windows-x86_64/mex/$name.mexw64" "$build/windows-i686/mex/$name.mexw32" \
       "$root/toolbox/$name.m" "$outdir/"
done
cp "$root/toolbox/demo_graphmatch.m" "$root/COPYING" "$outdir/"
version=$(bash "$root/tools/manifest.sh" value version)
[ -n "$version" ] || { echo "cannot read the version from $root/mex_functions.txt" >&2; exit 1; }
# What a user who unpacks the zip reads first.
sed "s/@VERSION@/$version/g" "$root/packaging/windows/README.txt" > "$outdir/README.txt"
echo "$outdir"

if [ -n "$zipdir" ]; then
    mkdir -p "$zipdir"
    zipdir=$(cd "$zipdir" && pwd)
    stage=$(mktemp -d)
    trap 'rm -rf "$stage"' EXIT
    cp -r "$outdir" "$stage/graphmatch"
    rm -f "$zipdir/graphmatch-$version-windows.zip"
    (cd "$stage" && zip -q -r "$zipdir/graphmatch-$version-windows.zip" graphmatch)
    echo "$zipdir/graphmatch-$version-windows.zip"
fi
