function test_inputs_unchanged()
%TEST_INPUTS_UNCHANGED No call writes into the arrays it was given.
X = rand(4, 3);
idx1 = int32([0; 5]); val1 = [0.5; 0.25];
idx2 = int32([1 2; 3 11]); val2 = [0.3; 0.6];
idx3 = int32([0 4 8; 1 5 9; 2 6 10]); val3 = [0.7; 0.4; 0.9];
args = {X, idx1, val1, idx2, val2, idx3, val3};
before = cellfun(@(a) num2hex(double(a(:))), args, 'UniformOutput', false);
out = dravel(args{:}, 30, 0.3); %#ok<NASGU>
[Xout, score] = sunmere(args{:}, 0, 1, 2); %#ok<ASGLU>
s = tolbin(idx3, val3, X); %#ok<NASGU>
after = cellfun(@(a) num2hex(double(a(:))), args, 'UniformOutput', false);
expect_true(isequal(before, after), 'a matcher or the scorer wrote into its inputs');

P1 = rand(2, 5); P2 = rand(2, 4); T = int32([0 1 2; 2 3 4]');
before = {num2hex(P1(:)), num2hex(P2(:)), double(T)};
[F1, F2] = ostrane(P1, P2, T, []); %#ok<ASGLU>
expect_true(isequal(before, {num2hex(P1(:)), num2hex(P2(:)), double(T)}), 'ostrane wrote into its inputs');
end
