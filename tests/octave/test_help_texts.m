function test_help_texts()
%TEST_HELP_TEXTS help NAME prints the call of each function.
calls = {'dravel', 'OUT = DRAVEL(X, IDX1'; 'sunmere', '[XOUT, SCORE] = SUNMERE('; ...
         'tolbin', 'SCORE = TOLBIN(INDICES'; 'ostrane', '[F1, F2] = OSTRANE(P1'};
for k = 1:size(calls, 1)
    text = evalc(['help ' calls{k, 1}]);
    expect_true(~isempty(strfind(text, calls{k, 2})), 'help %s lacks its call', calls{k, 1});
    expect_true(~isempty(strfind(text, 'Example')), 'help %s lacks an example', calls{k, 1});
end
end
