function test_compiler_flags()
%TEST_COMPILER_FLAGS The flags build_graphmatch gives MATLAB's mex for each
%   compiler: no fused multiply-add and no x87 arithmetic for GCC, MinGW and
%   Clang (CXXFLAGS), precise floating point for Visual C++ (COMPFLAGS).
here = fileparts(mfilename('fullpath'));
source = fullfile(here, '..', '..', 'toolbox', 'private', 'graphmatch_compiler_flags.m');
% A private function: called from a copy outside its folder.
folder = tempname();
mkdir(folder);
cleanup = onCleanup(@() remove_copy(folder));
copyfile(source, folder);
addpath(folder);
restore_path = onCleanup(@() rmpath(folder));

%        manufacturer  win32  expected flags
cases = {'GNU',        false, 'CXXFLAGS=$CXXFLAGS -std=c++17 -ffp-contract=off'
         'GNU',        true,  'CXXFLAGS=$CXXFLAGS -std=c++17 -ffp-contract=off -msse2 -mfpmath=sse'
         'Apple',      false, 'CXXFLAGS=$CXXFLAGS -std=c++17 -ffp-contract=off'
         'Microsoft',  false, 'COMPFLAGS=$COMPFLAGS /std:c++17 /fp:precise'
         'Microsoft',  true,  'COMPFLAGS=$COMPFLAGS /std:c++17 /fp:precise'};
for k = 1:size(cases, 1)
    flags = graphmatch_compiler_flags(cases{k, 1}, cases{k, 2});
    expect_true(iscellstr(flags) && numel(flags) == 1 && strcmp(flags{1}, cases{k, 3}), ...
                '%s (32-bit Windows: %d) gets "%s" where "%s" was expected', cases{k, 1}, cases{k, 2}, ...
                strjoin(flags, ' '), cases{k, 3});
end
end

function remove_copy(folder)
confirm_recursive_rmdir(false, 'local');
rmdir(folder, 's');
end
