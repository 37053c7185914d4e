#!/usr/bin/env bash
# Builds the Octave package, installs it with `pkg install` into a temporary
# prefix (leaving the user's own packages alone), and calls every function
# and its help from the installed package. Exit 77 (skipped) without Octave,
# except under CI.
set -euo pipefail
root=$(cd "$(dirname "$0")/../../.." && pwd)
if ! command -v octave-cli >/dev/null 2>&1 || ! command -v mkoctfile >/dev/null 2>&1; then
    echo "Octave or mkoctfile not found: the package test is skipped"
    [ "${CI:-}" = "true" ] && exit 1
    exit 77
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
tarball=$(bash "$root/tools/make-octave-package.sh" "$work/dist" | tail -n 1)
# The manifest's functions, as an Octave cell array.
names=$(bash "$root/tools/manifest.sh" functions | sed "s/.*/'&'/" | paste -sd, -)

octave-cli --no-gui --norc --no-history --eval "
prefix = '$work/prefix';
mkdir(prefix);
pkg('prefix', prefix, prefix);
pkg('local_list', fullfile(prefix, 'octave_packages'));
pkg('install', '$tarball');
pkg('load', 'graphmatch');
described = pkg('describe', 'graphmatch');
assert(described{1}.name, 'graphmatch');
assert(exist('build_graphmatch', 'file') == 2, 'build_graphmatch is not shipped');
e1 = zeros(0, 1, 'int32'); e2 = zeros(0, 2, 'int32'); v = zeros(0, 1);
out = dravel(ones(2) / 4, e1, v, e2, v, int32([0 3 3]), 1, 10, 0.2);
assert(abs(sum(out(:)) - 1) < 1e-12);
[Xout, score] = sunmere(ones(2), e1, v, e2, v, int32([0 3 3]), 1, 0, 0, 0);
assert(size(Xout), [2 2]);
assert(tolbin(int32([0 1 2]), 2, [1 2 3]), 12);
[F1, F2] = ostrane([0 1 0; 0 0 1], [0 1; 0 0], int32([0; 1; 2]), []);
assert(F1, [-1; -1; -sqrt(2)] / sqrt(2), 1e-15);
assert(size(F2), [3 8]);
Q = [0 0; 1 0; 0 1; 1 1; 2 0.5; 0.4 2];
assert(match_points(Q, Q([3 1 2 6 4 5], :) * 2), [2; 3; 1; 5; 6; 4]);
points_file = [tempname() '.csv'];
fid = fopen(points_file, 'w'); fprintf(fid, 'p,0,0\nq,1,0.5\n'); fclose(fid);
[P, ids] = read_points(points_file, 'Ids', 1);
delete(points_file);
assert(P, [0 0; 1 0.5]);
assert(ids, {'p'; 'q'});
for name = {$names}
  where = which(name{1});
  assert(~isempty(strfind(where, prefix)), [name{1} ' is not the installed one: ' where]);
  assert(~isempty(strfind(evalc(['help ' name{1}]), 'Example')), ['no help for ' name{1}]);
end
try
  dravel(1);
  error('no error');
catch err
  assert(err.message, 'dravel: 9 input arguments required.');
end
pkg('uninstall', 'graphmatch');
disp('package installed, called and uninstalled');
"
