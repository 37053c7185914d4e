function test_no_output_requested()
%TEST_NO_OUTPUT_REQUESTED tolbin answers a call that asks for no output (as
%   ans); the matchers and ostrane reject it with their output-count errors.
tolbin(int32([0 1 2]), 2, [1 2 3]);
expect_true(isequal(ans, 12), 'tolbin should set ans to 12, not %g', ans); %#ok<NOANS>
e1 = zeros(0, 1, 'int32'); e2 = zeros(0, 2, 'int32'); v = zeros(0, 1);
expect_error('dravel: 1 output arguments required.', @() dravel(1, e1, v, e2, v, int32([0 0 0]), 1, 5, 0.5));
expect_error('sunmere: 2 output arguments required.', @() sunmere(1, e1, v, e2, v, int32([0 0 0]), 1, 0, 1, 2));
expect_error('ostrane: 2 output arguments required.', @() ostrane([0; 0], [0; 0], zeros(3, 0, 'int32'), []));
end
