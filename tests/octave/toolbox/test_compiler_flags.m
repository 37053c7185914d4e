function test_compiler_flags()
%TEST_COMPILER_FLAGS The flags build_graphmatch gives MATLAB's mex for each
%   compiler: the flags line of mex_functions.txt in CXXOPTIMFLAGS (after mex's
%   own -O2) and no x87 arithmetic for GCC, MinGW and Clang, precise floating
%   point for Visual C++ (COMPFLAGS); and that line itself asks for exact
%   numerics.
here = fileparts(mfilename('fullpath'));
root = fullfile(here, '..', '..', '..');
source = fullfile(root, 'toolbox', 'private', 'graphmatch_compiler_flags.m');
% A private function: called from a copy outside its folder.
folder = tempname();
mkdir(folder);
cleanup = onCleanup(@() remove_copy(folder));
copyfile(source, folder);
addpath(folder);
restore_path = onCleanup(@() rmpath(folder));

manifest = fileread(fullfile(root, 'mex_functions.txt'));
line = regexp(manifest, '(?m)^flags\s*=\s*([^\r\n]*?)\s*$', 'tokens', 'once');
expect_true(numel(line) == 1, 'mex_functions.txt has no flags line');
flags = line{1};
words = strsplit(flags);
for wanted = {'-O3', '-ffp-contract=off', '-fno-fast-math'}
    expect_true(any(strcmp(words, wanted{1})), 'the manifest''s flags "%s" lack %s', flags, wanted{1});
end
expect_true(isempty(regexp(flags, '-ffast-math|-Ofast|-march=|-funsafe-math', 'once')), ...
            'the manifest''s flags "%s" allow inexact arithmetic or CPU-specific code', flags);

optim = ['CXXOPTIMFLAGS=$CXXOPTIMFLAGS ' flags];
%        manufacturer  win32  expected flags
cases = {'GNU',        false, {'CXXFLAGS=$CXXFLAGS -std=c++17', optim}
         'GNU',        true,  {'CXXFLAGS=$CXXFLAGS -std=c++17 -msse2 -mfpmath=sse', optim}
         'Apple',      false, {'CXXFLAGS=$CXXFLAGS -std=c++17', optim}
         'Microsoft',  false, {'COMPFLAGS=$COMPFLAGS /std:c++17 /fp:precise'}
         'Microsoft',  true,  {'COMPFLAGS=$COMPFLAGS /std:c++17 /fp:precise'}};
for k = 1:size(cases, 1)
    actual = graphmatch_compiler_flags(cases{k, 1}, cases{k, 2}, flags);
    expected = cases{k, 3};
    expect_true(iscellstr(actual) && isequal(actual, expected), ...
                '%s (32-bit Windows: %d) gets "%s" where "%s" was expected', cases{k, 1}, cases{k, 2}, ...
                strjoin(actual, '" "'), strjoin(expected, '" "'));
end
end

function remove_copy(folder)
confirm_recursive_rmdir(false, 'local');
rmdir(folder, 's');
end
