function test_error_messages()
%TEST_ERROR_MESSAGES The argument errors read as the user sees them.
e1 = zeros(0, 1, 'int32'); e2 = zeros(0, 2, 'int32'); v = zeros(0, 1);
X = rand(3);
idx3 = int32([0 4 8]);
expect_error('dravel: 9 input arguments required.', @dravel, X);
expect_error('dravel: argument number 6 should have 3 columns.', @dravel, X, e1, v, e2, v, int32([0 1]), 1, 5, 0.5);
expect_error('dravel: argument number 7 should have 2 rows.', @dravel, X, e1, v, e2, v, [idx3; idx3], [1 2], 5, 0.5);
expect_error('dravel: argument number 2 should be integer.', @dravel, X, zeros(0, 1), v, e2, v, idx3, 1, 5, 0.5);
expect_error('sunmere: 10 input arguments required.', @sunmere, X, e1, v, e2, v, idx3, 1, 0, 1);
expect_error('sunmere: argument number 8 should be double.', @sunmere, X, e1, v, e2, v, idx3, 1, int32(0), 1, 2);
expect_error('sunmere: argument number 2 should have 1 columns.', @sunmere, X, [], v, e2, v, idx3, 1, 0, 1, 2);
expect_error('tolbin: 3 input arguments required.', @tolbin, idx3, 1);
expect_error('ostrane: 4 input arguments required.', @ostrane, [0 1; 0 0], [0 1; 0 0], int32([0; 1; 1]));
expect_error('ostrane: argument number 3 should be integer.', @ostrane, [0 1; 0 0], [0 1; 0 0], [0; 1; 1], []);
expect_error('ostrane: argument number 2 should be double.', @ostrane, [0 1; 0 0], single([0 1; 0 0]), int32([0; 1; 1]), []);
% Output counts: dravel wants exactly one, sunmere and ostrane two.
try
    [a, b] = dravel(X, e1, v, e2, v, idx3, 1, 5, 0.5); %#ok<ASGLU>
    error('no error');
catch err
    expect_true(strcmp(err.message, 'dravel: 1 output arguments required.'), 'got "%s"', err.message);
end
try
    F1 = ostrane([0 1; 0 0], [0 1; 0 0], int32([0; 1; 1]), []); %#ok<NASGU>
    error('no error');
catch err
    expect_true(strcmp(err.message, 'ostrane: 2 output arguments required.'), 'got "%s"', err.message);
end
end
