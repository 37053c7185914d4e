function test_help_texts()
%TEST_HELP_TEXTS help NAME prints the call of each function, an example, and
%   what a user must know before calling it (outputs, NaN results, memory).
calls = {'dravel', 'OUT = DRAVEL(X, IDX1', {'exactly one', 'NaN'}; ...
         'sunmere', '[XOUT, SCORE] = SUNMERE(', {'needs both outputs', 'NaN'}; ...
         'tolbin', 'SCORE = TOLBIN(INDICES', {}; ...
         'ostrane', '[F1, F2] = OSTRANE(P1', {'needs both outputs', '375 MB', '51 GB'}};
for k = 1:size(calls, 1)
    text = evalc(['help ' calls{k, 1}]);
    expect_true(~isempty(strfind(text, calls{k, 2})), 'help %s lacks its call', calls{k, 1});
    expect_true(~isempty(strfind(text, 'Example')), 'help %s lacks an example', calls{k, 1});
    for phrase = calls{k, 3}
        expect_true(~isempty(strfind(text, phrase{1})), 'help %s does not say "%s"', calls{k, 1}, phrase{1});
    end
end
end
