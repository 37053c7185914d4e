function results = demo_graphmatch(varargin)
%DEMO_GRAPHMATCH Match two synthetic 2-D point sets with DRAVEL and SUNMERE.
%   DEMO_GRAPHMATCH() builds a synthetic problem (20 inliers in the unit
%   square; the second set is the first rotated, scaled, perturbed by
%   Gaussian noise of standard deviation 0.01 and shuffled; 5 outliers added
%   to each set), describes sampled triangles of set 1 and every ordered
%   triple of set 2 with OSTRANE, links each triangle to its nearest set-2
%   descriptors as third-order affinities, runs both matchers, turns each
%   result into a one-to-one matching by an optimal assignment, and prints
%   for each method its accuracy over the inliers, the TOLBIN score of the
%   found and of the true matching, and the time taken.
%
%   RESULTS = DEMO_GRAPHMATCH('name', value, ...) returns a struct array with
%   fields method, accuracy, score, true_score and seconds. Options:
%     'inliers'    (20)   points common to both sets
%     'outliers'   (5)    outliers added to each set
%     'noise'      (0.01) standard deviation of the noise on set 2
%     'triangles'  (0)    random triangles per point of set 1; 0 chooses:
%                         6000 in all, 30 to 200 per point, or every
%                         triangle of set 1 once when there are no more
%     'neighbours' (0)    nearest set-2 descriptors per triangle; 0 chooses
%                         300, at most a twentieth of set 2's triples
%     'iterations' (100)  iteration limit of DRAVEL
%     'alpha'      (0.5)  DRAVEL's weight of the walk against the jump
%     'start'      (0.1)  SUNMERE's uniform start, which it adds to its
%                         accumulator in every iteration (a prior): small,
%                         so that the third-order term decides
%     'mode'       (2)    SUNMERE's normalisation mode
%     'weighted'   (1)    SUNMERE's weighting
%     'seed'       (1)    random seed
%     'quiet'      (false) print nothing
%
%   Example:
%     demo_graphmatch('noise', 0.02, 'outliers', 10)
%
%   See also DRAVEL, SUNMERE, TOLBIN, OSTRANE.

opt = struct('inliers', 20, 'outliers', 5, 'noise', 0.01, 'triangles', 0, 'neighbours', 0, ...
             'iterations', 100, 'alpha', 0.5, 'start', 0.1, 'mode', 2, 'weighted', 1, 'seed', 1, ...
             'quiet', false);
opt = parse_options(opt, varargin);
seed_random(opt.seed);

% Two point sets and the true correspondence.
n = opt.inliers;
total = n + opt.outliers;
P1 = rand(2, total);
angle = 2 * pi * rand();
scale = 0.5 + rand();
R = scale * [cos(angle) -sin(angle); sin(angle) cos(angle)];
moved = [R * P1(:, 1:n) + opt.noise * randn(2, n), R * rand(2, opt.outliers)];
order = randperm(total);
P2 = zeros(2, total);
P2(:, order) = moved;
truth = order(1:n);            % set-2 point of each set-1 inlier
n1 = total;
n2 = total;

% Triangles of set 1 and the descriptors of both sets, from coordinates
% centred and scaled to unit spread (the descriptors do not change, but any
% input scale then works).
per_point = opt.triangles;
if per_point == 0
    per_point = max(30, min(200, floor(6000 / n1)));
end
if opt.triangles == 0 && nchoosek(n1, 3) <= per_point * n1
    T = int32(nchoosek(1:n1, 3)' - 1);
else
    T = sample_triangles(n1, per_point);
end
if opt.neighbours == 0
    opt.neighbours = max(1, min(300, floor(n2 * (n2 - 1) * (n2 - 2) / 20)));
end
[F1, F2] = ostrane(normalise_points(P1), normalise_points(P2), T, []);

% Third-order affinities: each triangle's nearest real set-2 descriptors.
warn_if_slow(size(T, 2), n2);
[idx3, val3] = nearest_descriptor_affinities(F1, F2, T, n1, n2, opt.neighbours);

e1 = zeros(0, 1, 'int32'); e2 = zeros(0, 2, 'int32'); v = zeros(0, 1);
X_true = zeros(n1, n2);
X_true(sub2ind([n1 n2], 1:n, truth)) = 1;
true_score = tolbin(idx3, val3, X_true);

methods = {'random walk (dravel)', 'power iteration (sunmere)'};
results = struct('method', methods, 'accuracy', 0, 'score', 0, 'true_score', true_score, 'seconds', 0);
for m = 1:2
    clock = tic();
    if m == 1
        Y = dravel(ones(n1, n2) / (n1 * n2), e1, v, e2, v, idx3, val3, opt.iterations, opt.alpha);
    else
        [Y, ~] = sunmere(opt.start * ones(n1, n2), e1, v, e2, v, idx3, val3, 0, opt.weighted, opt.mode);
    end
    Y(~isfinite(Y)) = 0;
    match = assign_rows(abs(Y));
    results(m).seconds = toc(clock);
    results(m).accuracy = mean(match(1:n) == truth);
    X_found = zeros(n1, n2);
    X_found(sub2ind([n1 n2], 1:n1, match)) = 1;
    results(m).score = tolbin(idx3, val3, X_found);
end

if ~opt.quiet
    fprintf('%d inliers, %d outliers per set, noise %g, %d affinities\n', n, opt.outliers, opt.noise, numel(val3));
    fprintf('%-28s %9s %10s %10s %9s\n', 'method', 'accuracy', 'score', 'true', 'time');
    for m = 1:2
        fprintf('%-28s %8.1f%% %10.4f %10.4f %7.1f ms\n', results(m).method, 100 * results(m).accuracy, ...
                results(m).score, results(m).true_score, 1000 * results(m).seconds);
    end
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

function Q = normalise_points(P)
% Centroid at the origin, root mean square distance from it 1; a power of
% two first brings the coordinates below 1 so that no square overflows.
[~, e] = log2(max(abs(P(:))));
Q = P * 2 ^ -e;
Q = bsxfun(@minus, Q, mean(Q, 2));
spread = sqrt(mean(sum(Q .^ 2, 1)));
if spread > 0
    Q = Q / spread;
end
end

function T = sample_triangles(points, per_point)
% per_point triangles for each point: the point and two other distinct ones.
T = zeros(3, points * per_point);
col = 0;
for a = 1:points
    for t = 1:per_point
        others = randperm(points - 1, 2);
        others(others >= a) = others(others >= a) + 1;
        col = col + 1;
        T(:, col) = [a; others(:)];
    end
end
T = int32(T - 1);
end

function opt = parse_options(opt, args)
% Name-value pairs over the defaults in OPT, each value checked.
if mod(numel(args), 2) ~= 0
    error('demo_graphmatch:option', ...
          'options come in name-value pairs: ''%s'' has no value', char_or_class(args{end}));
end
whole = @(x, low) isnumeric(x) && isscalar(x) && isreal(x) && isfinite(x) && x == round(x) && x >= low;
number = @(x, low, high) isnumeric(x) && isscalar(x) && isreal(x) && isfinite(x) && x >= low && x <= high;
rules = struct( ...
    'inliers',    {{@(x) whole(x, 3), 'a whole number, 3 or more'}}, ...
    'outliers',   {{@(x) whole(x, 0), 'a whole number, 0 or more'}}, ...
    'noise',      {{@(x) number(x, 0, inf), 'a finite number, 0 or more'}}, ...
    'triangles',  {{@(x) whole(x, 0), 'a whole number, 0 or more (0: chosen from the set sizes)'}}, ...
    'neighbours', {{@(x) whole(x, 0), 'a whole number, 0 or more (0: chosen from the set sizes)'}}, ...
    'iterations', {{@(x) whole(x, 1), 'a whole number, 1 or more'}}, ...
    'alpha',      {{@(x) number(x, 0, 1), 'a number from 0 to 1'}}, ...
    'start',      {{@(x) number(x, realmin, inf), 'a finite number above 0'}}, ...
    'mode',       {{@(x) whole(x, 0), 'a whole number (0, 1 or 2)'}}, ...
    'weighted',   {{@(x) whole(x, 0) && x <= 1, '0 or 1'}}, ...
    'seed',       {{@(x) whole(x, 0), 'a whole number, 0 or more'}}, ...
    'quiet',      {{@(x) (islogical(x) || isnumeric(x)) && isscalar(x), 'true or false'}});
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

function warn_if_slow(triangles, n2)
% The descriptor search compares every triangle with every ordered triple
% of set 2; about 6 million of these comparisons take a second.
triples = n2 * (n2 - 1) * (n2 - 2);
seconds = triangles * triples / 6e6;
if seconds > 20
    warning('demo_graphmatch:slow', ['%d triangles against %d set-2 triples: the descriptor search ' ...
            'takes about %.0f s (fewer inliers, outliers or triangles are faster)'], ...
            triangles, triples, seconds);
end
end

function [idx3, val3] = nearest_descriptor_affinities(F1, F2, T, n1, n2, k)
% Brute-force k nearest neighbours among the columns of F2 that hold real
% descriptors (not the -10 sentinel), in blocks of triangles and of
% descriptors so that the working memory stays bounded (a few blocks of
% 2^22 doubles) whatever the sizes: each block's candidates are merged with
% the best k found so far.
real = find(F2(1, :) ~= -10);
D = F2(:, real);
k = min(k, numel(real));
nT = size(F1, 2);
nearest = zeros(nT, k);
dist2 = zeros(nT, k);
D2 = sum(D .^ 2, 1);
budget = 2 ^ 22;
columns = min(numel(real), 2 ^ 16);
chunk = max(1, floor(budget / (columns + k)));
for first = 1:chunk:nT
    rows = first:min(first + chunk - 1, nT);
    Q = F1(:, rows);
    Q2 = sum(Q .^ 2, 1)';
    best = zeros(numel(rows), 0);
    best_at = zeros(numel(rows), 0);
    for from = 1:columns:numel(real)
        cols = from:min(from + columns - 1, numel(real));
        d2 = max(bsxfun(@plus, Q2, D2(cols)) - 2 * (Q' * D(:, cols)), 0);
        % A stable sort keeps earlier columns first among equal distances.
        [sorted, order] = sort([best, d2], 2);
        at = [best_at, repmat(cols, numel(rows), 1)];
        keep = min(k, size(sorted, 2));
        best = sorted(:, 1:keep);
        best_at = at(sub2ind(size(at), repmat((1:numel(rows))', 1, keep), order(:, 1:keep)));
    end
    nearest(rows, :) = best_at;
    dist2(rows, :) = best;
end
column = real(nearest) - 1;                  % zero-based column of F2: (j*n2 + kk)*n2 + l
j = floor(column / (n2 * n2));
kk = mod(floor(column / n2), n2);
l = mod(column, n2);
a = repmat(double(T(1, :))', 1, k);
b = repmat(double(T(2, :))', 1, k);
c = repmat(double(T(3, :))', 1, k);
entries = [a(:) + j(:) * n1, b(:) + kk(:) * n1, c(:) + l(:) * n1];
[~, byTriangle] = sort(repmat((1:nT)', k, 1));  % keep each triangle's neighbours together
idx3 = int32(entries(byTriangle, :));
d2 = dist2(:);
d2 = d2(byTriangle);
scale = mean(d2);
if scale <= 0
    scale = 1;
end
val3 = exp(-d2 / scale);
end

function match = assign_rows(gain)
% Optimal one-to-one assignment maximising the total gain (rows <= columns),
% by shortest augmenting paths with dual potentials (Hungarian method).
[rows, cols] = size(gain);
cost = -gain;
u = zeros(rows + 1, 1);
v = zeros(cols + 1, 1);
row_of = zeros(cols + 1, 1);      % index 1 stands for the virtual column 0
previous = zeros(cols + 1, 1);
for r = 1:rows
    row_of(1) = r;
    column = 0;
    shortest = inf(cols + 1, 1);
    done = false(cols + 1, 1);
    while true
        done(column + 1) = true;
        current = row_of(column + 1);
        free = find(~done(2:end))' + 1;
        reduced = cost(current, free - 1)' - u(current) - v(free);
        better = reduced < shortest(free);
        shortest(free(better)) = reduced(better);
        previous(free(better)) = column;
        [delta, at] = min(shortest(free));
        next = free(at) - 1;
        used = find(done);
        u(row_of(used)) = u(row_of(used)) + delta;
        v(used) = v(used) - delta;
        shortest(free) = shortest(free) - delta;
        column = next;
        if row_of(column + 1) == 0
            break;
        end
    end
    while column ~= 0
        before = previous(column + 1);
        row_of(column + 1) = row_of(before + 1);
        column = before;
    end
end
match = zeros(1, rows);
for c = 1:cols
    if row_of(c + 1) ~= 0
        match(row_of(c + 1)) = c;
    end
end
end
