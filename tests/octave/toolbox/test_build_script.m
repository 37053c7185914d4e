function test_build_script()
%TEST_BUILD_SCRIPT build_graphmatch compiles every MEX file of the manifest
%   with Octave's own mex command, and they give the same results as the
%   CMake-built ones.
outdir = tempname();
remove_dir = onCleanup(@() remove_folder(outdir));
evalc('build_graphmatch(outdir)');
names = manifest_entries(fullfile(fileparts(mfilename('fullpath')), '..', '..', '..'));
for k = 1:numel(names)
    expect_true(exist(fullfile(outdir, [names{k} '.mex']), 'file') == 3, '%s.mex was not built', names{k});
end
expected = all_results();
addpath(outdir);
restore_path = onCleanup(@() rmpath(outdir));
for k = 1:numel(names)
    expect_true(strcmp(fileparts(which(names{k})), outdir), '%s does not resolve to the new build', names{k});
end
actual = all_results();
for k = 1:numel(expected)
    expect_true(same_bits(actual{k}, expected{k}), 'output %d differs between the two builds', k);
end
end

function results = all_results()
e1 = zeros(0, 1, 'int32'); e2 = zeros(0, 2, 'int32'); v = zeros(0, 1);
X = [0.9 0.2 0.4; 0.1 0.8 0.2; 0.3 0.1 0.7];
idx3 = int32([0 4 8; 1 5 6; 2 3 7; 0 4 7]);
val3 = [0.9; 0.5; 0.7; 0.3];
P = [0 1 0 2; 0 0 1 1];
results = cell(1, 9);
results{1} = dravel(X, e1, v, e2, v, idx3, val3, 40, 0.2);
[results{2}, results{3}] = sunmere(X, e1, v, e2, v, idx3, val3, 0, 1, 2);
results{4} = tolbin(idx3, val3, X);
[results{5}, results{6}] = ostrane(P, P, int32([0 2; 1 3; 2 1]), []);
Q = [0 0; 1 0; 0 1; 1 1; 2 0.5; 0.4 2];
[results{7}, results{8}, info] = match_points(Q, Q([3 1 2 6 4 5], :) * 2, 'Method', 'power');
results{9} = info.score;
end
