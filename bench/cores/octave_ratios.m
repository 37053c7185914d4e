function octave_ratios(quick)
%OCTAVE_RATIOS Each loaded MEX file against its plain transcription, in one
%   Octave run: the same inputs to both, outputs compared bit for bit, the
%   median of alternating timed calls, and their ratio (below 1: the MEX file
%   is faster). The transcriptions are literal_NAME.mex, built from
%   bench/cores/literal_cores.cpp by bench/cores/octave_bench.sh, which puts both folders
%   on the path. QUICK (true or false) keeps the small sizes.
rand('seed', 7);
e1 = zeros(0, 1, 'int32'); e2 = zeros(0, 2, 'int32'); v = zeros(0, 1);
table = {};
sizes = [50 200];
if quick, sizes = 50; end
for n = sizes
    K = n * n;
    X = rand(n);
    I3 = int32(floor(rand(10 * K, 3) * K)); V3 = rand(10 * K, 1);
    table(end + 1, :) = timed(sprintf('dravel M = N = %d', n), ...
        @() dravel(X, e1, v, e2, v, I3, V3, 100, 0.2), @() literal_dravel(X, e1, v, e2, v, I3, V3, 100, 0.2), 1);
    I1 = int32(floor(rand(K, 1) * K)); V1 = rand(K, 1);
    I2 = int32(floor(rand(2 * K, 2) * K)); V2 = rand(2 * K, 1);
    table(end + 1, :) = timed(sprintf('sunmere M = N = %d, mode 2', n), ...
        @() sunmere(X, I1, V1, I2, V2, I3, V3, 0, 1, 2), @() literal_sunmere(X, I1, V1, I2, V2, I3, V3, 0, 1, 2), 2);
end
counts = [2500 1e7];
if quick, counts = 2500; end
for c = counts
    x = rand(50);
    I = int32(floor(rand(c, 3) * numel(x))); V = rand(c, 1);
    table(end + 1, :) = timed(sprintf('tolbin %d entries, 2,500-element assignment', c), ...
        @() tolbin(I, V, x), @() literal_tolbin(I, V, x), 1);
end
points = [100 200];
if quick, points = 100; end
for n = points
    P1 = rand(2, 10); P2 = rand(2, n); T = int32([0 1 2; 3 4 5]');
    table(end + 1, :) = timed(sprintf('ostrane nPoints2 = %d', n), ...
        @() ostrane(P1, P2, T, []), @() literal_ostrane(P1, P2, T, []), 2);
end
printf('| call | MEX file / transcription (Octave) | MEX s | transcription s |\n|---|---|---|---|\n');
for r = 1:size(table, 1)
    printf('| %s | %.3f | %.3g | %.3g |\n', table{r, 1}, table{r, 2} / table{r, 3}, table{r, 2}, table{r, 3});
end
end

function row = timed(name, mex_call, literal_call, outputs)
% Outputs first, compared to the bit (NaN included); then alternating runs.
[a, b] = outputs_of(mex_call, outputs);
[c, d] = outputs_of(literal_call, outputs);
if ~same_bits(a, c) || ~same_bits(b, d)
    error('%s: the MEX file and the transcription disagree', name);
end
% Calls per sample, so that a sample lasts at least 20 ms.
tic; outputs_of(literal_call, outputs); once = toc;
repeat = max(1, ceil(0.02 / max(once, 1e-7)));
rounds = 7;
t = zeros(rounds, 2);
for k = 1:rounds
    tic; for r = 1:repeat, outputs_of(mex_call, outputs); end; t(k, 1) = toc / repeat;
    tic; for r = 1:repeat, outputs_of(literal_call, outputs); end; t(k, 2) = toc / repeat;
end
row = {name, median(t(:, 1)), median(t(:, 2))};
printf('  %s done\n', name);
end

function [a, b] = outputs_of(call, outputs)
b = [];
if outputs == 1
    a = call();
else
    [a, b] = call();
end
end

function same = same_bits(a, b)
same = isequal(size(a), size(b)) && isequal(typecast(a(:), 'uint64'), typecast(b(:), 'uint64'));
end
