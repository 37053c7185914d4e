function test_match_points()
%TEST_MATCH_POINTS A user's pair of CSV files, read in Octave and matched
%   with match_points: the true partners, the similarity that moved the
%   points, no warning, the counts of the report, the lines of 'Progress';
%   and the same matching whichever way the files list their columns.
rand('twister', 5); randn('twister', 5);
n = 40;
P1 = rand(n, 2) * 10;
angle = 0.6; scale = 1.7; shift = [3 -2];
R = [cos(angle) -sin(angle); sin(angle) cos(angle)];
order = randperm(n);
P2 = zeros(n, 2);
P2(order, :) = scale * P1 * R' + shift + 0.002 * randn(n, 2);

folder = tempname();
mkdir(folder);
remove_dir = onCleanup(@() remove_folder(folder));
first = fullfile(folder, 'first.csv');
second = fullfile(folder, 'second.csv');
write_points(first, P1, ',');
write_points(second, P2, ';');

Q1 = dlmread(first, ',', 1, 0);
Q2 = dlmread(second, ';', 1, 0);
[match, confidence, info] = match_points(Q1, Q2, 'Method', 'walk', 'Seed', 3);
expect_true(isequal(match(:)', order), 'matched %d of %d to their true partners', sum(match(:)' == order), n);
expect_true(all(confidence >= 0 & confidence <= 1), 'confidences outside [0, 1]');
% Threads inside the match change no bit.
[threaded, threaded_confidence] = match_points(Q1, Q2, 'Method', 'walk', 'Seed', 3, 'Threads', 3);
expect_true(isequal(threaded, match) && isequal(threaded_confidence, confidence), ...
            'three threads gave another matching');
expect_true(abs(info.scale - scale) < 1e-3 && abs(info.rotation - angle) < 1e-3 && ...
            norm(info.translation - shift) < 1e-2, 'fitted similarity %g, %g, [%g %g]', info.scale, ...
            info.rotation, info.translation);
expect_true(isempty(info.warnings), 'warned: %s', strjoin({info.warnings.text}, ' / '));
expect_true(strcmp(info.model, 'similarity') && info.matched == n && isequal(info.unmatched, [0 0]), ...
            'model %s, %d matched, [%d %d] unmatched', info.model, info.matched, info.unmatched);

% 'Progress', true prints a line as each stage starts, and changes no bit;
% without it nothing is printed.
quiet = evalc('[plain, plain_confidence] = match_points(Q1, Q2, ''Method'', ''walk'', ''Seed'', 3);');
told = evalc(['[shown, shown_confidence] = match_points(Q1, Q2, ''Method'', ''walk'', ''Seed'', 3, ' ...
              '''Progress'', true);']);
expect_true(isempty(quiet), 'printed without Progress: %s', quiet);
expect_true(strncmp(told, sprintf('match_points: describe\n'), 23) && ...
            ~isempty(strfind(told, sprintf('match_points: report\n'))), 'printed with Progress: %s', told);
expect_true(isequal(shown, match) && isequal(shown_confidence, confidence), ...
            'Progress gave another matching');

% The same pair as an id,x,y file and its columns swapped back in Octave.
write_points(first, [(1:n)' P1], ',');
with_ids = dlmread(first, ',', 1, 0);
again = match_points(with_ids(:, 2:3), Q2, 'method', 'WALK', 'seed', 3);
expect_true(isequal(again, match), 'the same points gave another matching');
end

function write_points(file, P, separator)
out = fopen(file, 'w');
names = {'x', 'y'};
if size(P, 2) == 3
    names = {'id', 'x', 'y'};
end
fprintf(out, '%s\n', strjoin(names, separator));
for i = 1:size(P, 1)
    fprintf(out, '%s\n', strjoin(arrayfun(@(v) sprintf('%.17g', v), P(i, :), 'UniformOutput', false), separator));
end
fclose(out);
end
