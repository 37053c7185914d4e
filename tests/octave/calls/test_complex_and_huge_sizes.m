function test_complex_and_huge_sizes()
%TEST_COMPLEX_AND_HUGE_SIZES Complex arguments are rejected after the
%   documented checks; sizes beyond 32 bits are rejected whatever the other
%   dimension; an assignment without candidates returns at once.
e1 = zeros(0, 1, 'int32'); e2 = zeros(0, 2, 'int32'); e3 = zeros(0, 3, 'int32'); v = zeros(0, 1);
X = rand(3);
expect_error('tolbin: argument number 2 should not be complex.', @tolbin, int32([0 4 8]), 2+3i, X+1i*rand(3));
expect_error('tolbin: argument number 3 should not be complex.', @tolbin, int32([0 4 8]), 2, X+1i*rand(3));
expect_error('dravel: argument number 1 should not be complex.', @dravel, X+1i, e1, v, e2, v, int32([0 4 8]), 1, 5, 0.5);
expect_error('dravel: argument number 9 should not be complex.', @dravel, X, e1, v, e2, v, int32([0 4 8]), 1, 5, complex(0.5, 0));
expect_error('sunmere: argument number 10 should not be complex.', @sunmere, X, e1, v, e2, v, int32([0 4 8]), 1, 0, 1, 2i);
expect_error('ostrane: argument number 2 should not be complex.', @ostrane, [0 1; 0 0], [0 1; 0 1i], int32([0; 1; 1]), []);
% The documented checks come first: a complex X with an int32 value column.
expect_error('dravel: argument number 7 should be double.', @dravel, X+1i, e1, v, e2, v, int32([0 4 8]), int32(1), 5, 0.5);

expect_error('dravel: argument number 1 should have at most 2147483647 columns.', @dravel, zeros(0, 2^32+3), e1, v, e2, v, e3, v, 5, 0.5);
expect_error('dravel: argument number 1 should have at most 2147483647 rows.', @dravel, zeros(2^32+1, 0), e1, v, e2, v, e3, v, 5, 0.5);
expect_error('dravel: argument number 1 should have at most 2147483647 columns.', @dravel, zeros(0, 3e9), e1, v, e2, v, e3, v, 5, 0.5);
expect_error('sunmere: argument number 1 should have at most 2147483647 columns.', @sunmere, zeros(0, 2^32+3), e1, v, e2, v, e3, v, 0, 1, 2);
% A range keeps its size without being made whole (24 GB here): the size
% check comes before any data is asked for.
expect_error('dravel: argument number 1 should have at most 2147483647 columns.', @dravel, 1:3e9, e1, v, e2, v, e3, v, 5, 0.5);

% No candidates: the empty outputs at once, not 100 passes over the empty dimension.
[Xout, score] = sunmere(zeros(0, 2^31-1), e1, v, e2, v, e3, v, 0, 1, 2);
expect_true(isequal(size(Xout), [0, 2^31-1]) && score == 0, 'sunmere on 0 x (2^31 - 1) should return an empty result and 0');
out = dravel(zeros(2^31-1, 0), e1, v, e2, v, e3, v, Inf, 0.5);
expect_true(isequal(size(out), [2^31-1, 0]), 'dravel on (2^31 - 1) x 0 should return an empty result');
end
