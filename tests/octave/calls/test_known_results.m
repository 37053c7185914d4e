function test_known_results()
%TEST_KNOWN_RESULTS Results that follow from the definitions, computed in Octave.
e1 = zeros(0, 1, 'int32'); e2 = zeros(0, 2, 'int32'); e3 = zeros(0, 3, 'int32'); v = zeros(0, 1);
% One candidate named by every entry: the walk settles on it at once.
expect_true(isequal(dravel(0.3, e1, v, e2, v, int32([0 0 0; 0 0 0]), [1; 2], 10, 0.5), 1), 'one candidate');
% No affinities: sunmere returns X over its L2 norm, and a zero score.
X = [0.9 0.2; 0.1 0.8; 0.3 0.1];
[Xout, score] = sunmere(X, e1, v, e2, v, e3, v, 0, 0, 0);
expect_true(same_bits(Xout, X / sqrt(sum(X(:) .^ 2))) && score == 0, 'no affinities');
% The right isosceles triangle and its reversal.
P = [0 1 0; 0 0 1];
[F1, F2] = ostrane(P, P, int32([0 0; 1 2; 2 1]), []);
h = 1 / sqrt(2);
expect_true(same_bits(F1, [-h h; -h h; -1 1]), 'triangle descriptors');
expect_true(isequal(size(F2), [3 27]) && sum(F2(1, :) ~= -10) == 6, 'all ordered triples of three points');
% An empty list scores 0; the shape of the assignment does not matter.
expect_true(tolbin(zeros(0, 0), 'not read', []) == 0, 'empty list');
expect_true(tolbin(int32([0 3 1]), 2, [1 2; 3 4]) == tolbin(int32([0 3 1]), 2, [1; 3; 2; 4]), 'shape');
end
