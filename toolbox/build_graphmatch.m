function build_graphmatch(outdir)
%BUILD_GRAPHMATCH Compile the toolbox's MEX files with the host's own MEX command.
%   BUILD_GRAPHMATCH() compiles DRAVEL, SUNMERE, TOLBIN, OSTRANE,
%   MATCH_POINTS and READ_POINTS into the folder that holds this file, so
%   that they sit beside their help texts.
%   BUILD_GRAPHMATCH(OUTDIR) puts them in OUTDIR instead.
%
%   The same call works in MATLAB and in GNU Octave. In MATLAB the files are
%   built with the 32-bit-dimension compatibility interface the functions
%   were written for (-compatibleArrayDims). The compiler is told to round
%   every product before the next operation, so that the results are the
%   documented ones to the last bit: GCC, MinGW and Clang get the flags line
%   of mex_functions.txt (no fused multiply-add, no fast math), after the
%   host's own optimisation flags (and -msse2 -mfpmath=sse for 32-bit
%   Windows, so that doubles are not computed in the x87 unit's 80 bits),
%   Microsoft Visual C++ gets /fp:precise in COMPFLAGS.
%
%   The functions, their sources and the flags are listed in mex_functions.txt.
%
%   See also DRAVEL, SUNMERE, TOLBIN, OSTRANE, MATCH_POINTS, READ_POINTS.

here = fileparts(mfilename('fullpath'));
if nargin < 1 || isempty(outdir)
    outdir = here;
end
root = graphmatch_source_root(here);

[targets, shared, headers, settings] = read_manifest(fullfile(root, 'mex_functions.txt'));
folders = unique(cellfun(@fileparts, [targets{:, 2}, shared, headers], 'UniformOutput', false));
% third_party/ may hold nanoflann.hpp (the pipeline's search trees) where
% the compiler does not find it on its own.
if exist(fullfile(root, 'third_party'), 'dir')
    folders{end + 1} = 'third_party';
end
includes = cellfun(@(f) ['-I' fullfile(root, f)], folders, 'UniformOutput', false);

if ~exist(outdir, 'dir')
    mkdir(outdir);
end

in_octave = exist('OCTAVE_VERSION', 'builtin') ~= 0;
if in_octave
    old_flags = getenv('CXXFLAGS');
    % The manifest's flags last, over mkoctfile's own -O2; Ctrl-C ends a
    % long call in Octave (MATLAB has no such facility for MEX files).
    setenv('CXXFLAGS', [strtrim(mkoctfile('-p', 'CXXFLAGS')) ' -std=c++17 -DGRAPHMATCH_OCTAVE_INTERRUPT ' settings.flags]);
    restore = onCleanup(@() setenv('CXXFLAGS', old_flags));
    host_flags = {};
else
    compiler = mex.getCompilerConfigurations('C++', 'Selected');
    host_flags = [{'-compatibleArrayDims'}, ...
                  graphmatch_compiler_flags(compiler.Manufacturer, strcmp(mexext(), 'mexw32'), ...
                                            settings.flags)];
end

for t = 1:size(targets, 1)
    name = targets{t, 1};
    sources = cellfun(@(f) fullfile(root, f), [targets{t, 2}, shared], 'UniformOutput', false);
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
clear(targets{:, 1});
end

function [targets, shared, headers, settings] = read_manifest(file)
% mex_functions.txt: one line `NAME = SOURCES...` per function; the line
% named `shared` lists the sources compiled into every MEX file, the line
% `headers` the headers that several cores include, the lines `version` and
% `flags` the toolbox's version and its compile flags.
lines = strsplit(strrep(fileread(file), char(13), ''), char(10));
targets = cell(0, 2);
shared = {};
headers = {};
settings = struct('version', '', 'flags', '');
for k = 1:numel(lines)
    parts = regexp(lines{k}, '^\s*([A-Za-z_]\w*)\s*=\s*(.*?)\s*$', 'tokens', 'once');
    if isempty(parts)
        continue;
    end
    sources = strsplit(parts{2});
    if any(strcmp(parts{1}, {'version', 'flags'}))
        settings.(parts{1}) = parts{2};
    elseif strcmp(parts{1}, 'shared')
        shared = sources;
    elseif strcmp(parts{1}, 'headers')
        headers = sources;
    else
        targets(end + 1, :) = {parts{1}, sources};
    end
end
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
