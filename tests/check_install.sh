#!/usr/bin/env bash
# Installs the build into a temporary prefix with `cmake --install` and uses
# what it put there: the program, the MEX files with their help texts, and,
# when Octave is present, the Octave toolbox folder from Octave itself.
#   check_install.sh BUILD_DIR MEX_EXTENSION
set -euo pipefail
build=$1
extension=$2
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" > /dev/null
# The MEX functions, as the manifest lists them.
functions=$(bash "$(dirname "$0")/../tools/manifest.sh" functions)

"$prefix/bin/graphmatch" --version | grep -q '^graphmatch '
for name in $functions; do
    test -f "$prefix/lib/graphmatch/mex/$name$extension" || { echo "missing lib/graphmatch/mex/$name$extension"; exit 1; }
    test -f "$prefix/lib/graphmatch/mex/$name.m" || { echo "missing lib/graphmatch/mex/$name.m"; exit 1; }
done
test -f "$prefix/share/doc/graphmatch/README.md"
test -f "$prefix/share/doc/graphmatch/doc/program.md"  # the reference the README links to

octave_dir="$prefix/share/graphmatch/octave"
if [ -d "$octave_dir" ]; then
    for name in $functions; do
        test -f "$octave_dir/$name.mex" -a -f "$octave_dir/$name.m" || { echo "missing $octave_dir/$name.mex or .m"; exit 1; }
    done
    octave-cli --no-gui --norc --no-history --eval "
addpath('$octave_dir');
assert(tolbin(int32([0 1 2]), 2, [1 2 3]), 12);
assert(strcmp(fileparts(which('ostrane')), '$octave_dir'));
assert(~isempty(strfind(evalc('help dravel'), 'Example')));
r = demo_graphmatch('inliers', 6, 'outliers', 0, 'noise', 0, 'quiet', true);
assert(numel(r) == 2);
exit(0);
"
fi
echo "installed into a temporary prefix and used"
