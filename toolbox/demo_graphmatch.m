function results = demo_graphmatch(varargin)
%DEMO_GRAPHMATCH Match two synthetic 2-D point sets with MATCH_POINTS.
%   DEMO_GRAPHMATCH() makes a synthetic problem (20 inliers in the unit
%   square; the second set is the first rotated, scaled, perturbed by
%   Gaussian noise of standard deviation 0.01 and shuffled; 5 outliers added
%   to each set), matches it with MATCH_POINTS by both methods (the random
%   walk, DRAVEL, and the power iteration, SUNMERE), and prints for each its
%   accuracy over the inliers, the third-order score of its matching and the
%   time taken.
%
%   RESULTS = DEMO_GRAPHMATCH('name', value, ...) returns a struct array with
%   fields method, accuracy, score and seconds. Options:
%     'inliers'    (20)    points common to both sets
%     'outliers'   (5)     outliers added to each set
%     'noise'      (0.01)  standard deviation of the noise on set 2
%     'seed'       (1)     seed of the problem and of MATCH_POINTS
%     'plot'       (false) draw both sets and the random walk's matching
%     'quiet'      (false) print nothing
%
%   Example:
%     demo_graphmatch('noise', 0.02, 'outliers', 10, 'plot', true)
%
%   See also MATCH_POINTS, DRAVEL, SUNMERE, TOLBIN, OSTRANE.

opt = struct('inliers', 20, 'outliers', 5, 'noise', 0.01, 'seed', 1, 'plot', false, 'quiet', false);
opt = parse_options(opt, varargin);
seed_random(opt.seed);

% Two point sets, one point per row, and the true partner of each inlier.
n = opt.inliers;
total = n + opt.outliers;
P1 = rand(total, 2);
angle = 2 * pi * rand();
scale = 0.5 + rand();
R = scale * [cos(angle) -sin(angle); sin(angle) cos(angle)];
moved = [P1(1:n, :) * R' + opt.noise * randn(n, 2); rand(opt.outliers, 2) * R'];
order = randperm(total);
P2 = zeros(total, 2);
P2(order, :) = moved;
truth = order(1:n)';

methods = {'walk', 'power'};
names = {'random walk (dravel)', 'power iteration (sunmere)'};
results = struct('method', names, 'accuracy', 0, 'score', 0, 'seconds', 0);
for m = 1:2
    clock = tic();
    [match, ~, info] = match_points(P1, P2, 'Method', methods{m}, 'Seed', opt.seed);
    results(m).seconds = toc(clock);
    results(m).accuracy = mean(match(1:n) == truth);
    results(m).score = info.score;
    if m == 1
        walk_match = match;
    end
end

if ~opt.quiet
    fprintf('%d inliers, %d outliers per set, noise %g\n', n, opt.outliers, opt.noise);
    fprintf('%-28s %9s %10s %9s\n', 'method', 'accuracy', 'score', 'time');
    for m = 1:2
        fprintf('%-28s %8.1f%% %10.4f %7.1f ms\n', results(m).method, 100 * results(m).accuracy, ...
                results(m).score, 1000 * results(m).seconds);
    end
end
if opt.plot
    draw_matching(P1, P2, walk_match, truth);
end
if nargout == 0
    clear results;
end
end

function seed_random(seed)
if exist('OCTAVE_VERSION', 'builtin')
    rand('twister', seed);
    randn('twister', seed);
else
    rng(seed, 'twister');
end
end

function draw_matching(P1, P2, match, truth)
% Set 1 in blue, set 2 (moved beside it) in red, a line per matched pair:
% green where it is the true partner, black otherwise.
offset = max(P1(:, 1)) - min(P2(:, 1)) + 0.5;
Q = [P2(:, 1) + offset, P2(:, 2)];
figure();
hold('on');
plot(P1(:, 1), P1(:, 2), 'bo', Q(:, 1), Q(:, 2), 'ro');
for i = find(match(:)' > 0)
    right = i <= numel(truth) && match(i) == truth(i);
    style = 'k-';
    if right
        style = 'g-';
    end
    plot([P1(i, 1) Q(match(i), 1)], [P1(i, 2) Q(match(i), 2)], style);
end
hold('off');
axis('equal');
title('match\_points: green right, black wrong');
end

function opt = parse_options(opt, args)
% Name-value pairs over the defaults in OPT, each value checked.
if mod(numel(args), 2) ~= 0
    error('demo_graphmatch:option', ...
          'options come in name-value pairs: ''%s'' has no value', char_or_class(args{end}));
end
whole = @(x, low) isnumeric(x) && isscalar(x) && isreal(x) && isfinite(x) && x == round(x) && x >= low;
number = @(x, low, high) isnumeric(x) && isscalar(x) && isreal(x) && isfinite(x) && x >= low && x <= high;
flag = @(x) (islogical(x) || isnumeric(x)) && isscalar(x);
rules = struct( ...
    'inliers',    {{@(x) whole(x, 3), 'a whole number, 3 or more'}}, ...
    'outliers',   {{@(x) whole(x, 0), 'a whole number, 0 or more'}}, ...
    'noise',      {{@(x) number(x, 0, inf), 'a finite number, 0 or more'}}, ...
    'seed',       {{@(x) whole(x, 0), 'a whole number, 0 or more'}}, ...
    'plot',       {{flag, 'true or false'}}, ...
    'quiet',      {{flag, 'true or false'}});
for k = 1:2:numel(args)
    name = args{k};
    if ~ischar(name) || ~isfield(opt, name)
        error('demo_graphmatch:option', 'unknown option ''%s''; the options are %s', char_or_class(name), ...
              strjoin(fieldnames(opt)', ', '));
    end
    rule = rules.(name);
    if ~rule{1}(args{k + 1})
        error('demo_graphmatch:option', 'option ''%s'' must be %s', name, rule{2});
    end
    opt.(name) = double(args{k + 1});
end
end

function text = char_or_class(value)
if ischar(value)
    text = value;
else
    text = ['<' class(value) '>'];
end
end
