function test_bad_inputs_are_rejected()
%TEST_BAD_INPUTS_ARE_REJECTED Out-of-range indices, sparse arrays, huge point
%   sets and malformed scorer calls raise errors and leave Octave running.
e1 = zeros(0, 1, 'int32'); e2 = zeros(0, 2, 'int32'); v = zeros(0, 1);
X = rand(3);
expect_error('dravel: argument number 6 should hold indices from 0 to 8.', @dravel, X, e1, v, e2, v, int32([0 4 9]), 1, 5, 0.5);
expect_error('dravel: argument number 6 should hold indices from 0 to 8.', @dravel, X, e1, v, e2, v, int32([-1 4 8]), 1, 5, 0.5);
expect_error('dravel: argument number 1 should not be sparse.', @dravel, sparse(X), e1, v, e2, v, int32([0 4 8]), 1, 5, 0.5);
expect_error('sunmere: argument number 2 should hold indices from 0 to 8.', @sunmere, X, int32(9), 1, e2, v, zeros(0, 3, 'int32'), v, 0, 1, 2);
expect_error('sunmere: argument number 4 should hold indices from 0 to 8.', @sunmere, X, e1, v, int32([0 100000]), 1, zeros(0, 3, 'int32'), v, 0, 1, 2);
expect_error('sunmere: argument number 7 should not be sparse.', @sunmere, X, e1, v, e2, v, int32([0 1 2]), sparse(1), 0, 1, 2);
expect_error('tolbin: argument number 1 should be integer.', @tolbin, [0 1 2], 1, X);
expect_error('tolbin: argument number 1 should have at least 3 columns.', @tolbin, int32([0 1]), 1, X);
expect_error('tolbin: argument number 2 should have at least 2 elements.', @tolbin, int32([0 1 2; 3 4 5]), 1, X);
expect_error('tolbin: argument number 1 should hold indices from 0 to 8.', @tolbin, int32([0 1 9]), 1, X);
expect_error('tolbin: argument number 3 should not be sparse.', @tolbin, int32([0 1 2]), 1, sparse(X));
expect_error('ostrane: argument number 3 should hold indices from 0 to 1.', @ostrane, [0 1; 0 0], [0 1; 0 0], int32([0; 1; 2]), []);
expect_error('ostrane: argument number 2 should have at most 1290 columns.', @ostrane, [0 1; 0 0], zeros(2, 1291), int32([0; 1; 1]), []);
% Control scalars beyond the int32 range are clamped, NaN counts as 0.
out = dravel(X, e1, v, e2, v, int32([0 4 8]), 1, NaN, 0.5);
expect_true(isequal(out, zeros(3)), 'NaN maxIter should give no iteration');
[Xout, score] = sunmere(X, e1, v, e2, v, int32([0 4 8]), 1, NaN, Inf, -Inf);
expect_true(all(isfinite(Xout(:))) && isfinite(score), 'clamped controls should run normally');
end
