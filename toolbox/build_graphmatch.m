function build_graphmatch(outdir)
%BUILD_GRAPHMATCH Compile the toolbox's MEX files with the host's own MEX command.
%   BUILD_GRAPHMATCH() compiles DRAVEL, SUNMERE, TOLBIN and OSTRANE into the
%   folder that holds this file, so that they sit beside their help texts.
%   BUILD_GRAPHMATCH(OUTDIR) puts them in OUTDIR instead.
%
%   The same call works in MATLAB and in GNU Octave. In MATLAB the files are
%   built with the 32-bit-dimension compatibility interface the functions
%   were written for (-compatibleArrayDims). Both hosts compile with
%   -ffp-contract=off so that no product is fused into a multiply-add and
%   the results are the documented ones to the last bit.
%
%   See also DRAVEL, SUNMERE, TOLBIN, OSTRANE.

here = fileparts(mfilename('fullpath'));
if nargin < 1 || isempty(outdir)
    outdir = here;
end
root = graphmatch_source_root(here);

targets = {
    'dravel',  {'walk/dravel_mex.cpp', 'walk/random_walk.cpp'}
    'sunmere', {'power/sunmere_mex.cpp', 'power/power_iteration.cpp'}
    'tolbin',  {'score/tolbin_mex.cpp', 'score/third_order_score.cpp'}
    'ostrane', {'triangles/ostrane_mex.cpp', 'triangles/triangle_descriptors.cpp'}
};
gateway = {'gateway/argument_checks.cpp', 'gateway/input_limits.cpp', 'gateway/messages.cpp'};
includes = {['-I' fullfile(root, 'gateway')], ['-I' fullfile(root, 'walk')], ...
            ['-I' fullfile(root, 'power')], ['-I' fullfile(root, 'score')], ...
            ['-I' fullfile(root, 'triangles')]};

if ~exist(outdir, 'dir')
    mkdir(outdir);
end

in_octave = exist('OCTAVE_VERSION', 'builtin') ~= 0;
if in_octave
    old_flags = getenv('CXXFLAGS');
    setenv('CXXFLAGS', [strtrim(mkoctfile('-p', 'CXXFLAGS')) ' -std=c++17 -ffp-contract=off']);
    restore = onCleanup(@() setenv('CXXFLAGS', old_flags));
    host_flags = {};
else
    host_flags = {'-compatibleArrayDims', 'CXXFLAGS=$CXXFLAGS -std=c++17 -ffp-contract=off'};
end

for t = 1:size(targets, 1)
    name = targets{t, 1};
    sources = cellfun(@(f) fullfile(root, f), [targets{t, 2}, gateway], 'UniformOutput', false);
    if in_octave
        args = [includes, sources, {'-o', fullfile(outdir, [name '.' mexext()])}];
    else
        args = [host_flags, includes, sources, {'-outdir', outdir, '-output', name}];
    end
    mex(args{:});
end

% The host lists a folder's files once; without a rescan it would keep
% calling the help files in place of the MEX files just built beside them.
rehash();
clear('dravel', 'sunmere', 'tolbin', 'ostrane');
end

function root = graphmatch_source_root(here)
% The sources sit beside this folder in a checkout, or in it in a package.
candidates = {fullfile(here, '..'), here, fullfile(here, 'src')};
for k = 1:numel(candidates)
    if exist(fullfile(candidates{k}, 'gateway', 'argument_checks.cpp'), 'file')
        root = candidates{k};
        return;
    end
end
error('build_graphmatch:sources', ['cannot find the toolbox sources next to %s; ' ...
      'an installed package needs no build (pkg install compiled its MEX files)'], here);
end
