function test_demo()
%TEST_DEMO The demo runs, prints its table, and matches a noise-free problem exactly.
text = evalc('demo_graphmatch()');
expect_true(~isempty(strfind(text, 'random walk (dravel)')) && ~isempty(strfind(text, 'power iteration (sunmere)')), ...
            'the demo printed no table:\n%s', text);
r = demo_graphmatch('noise', 0, 'outliers', 0, 'quiet', true);
expect_true(isequal([r.accuracy], [1 1]), 'noise-free accuracies %s', mat2str([r.accuracy]));
expect_true(all([r.score] > 0), 'the matchings should score above 0');

% Option errors name the option and what it takes.
expect_error('options come in name-value pairs: ''noise'' has no value', @demo_graphmatch, 'noise');
expect_error('option ''inliers'' must be a whole number, 3 or more', @demo_graphmatch, 'inliers', 2.5);
expect_error('option ''noise'' must be a finite number, 0 or more', @demo_graphmatch, 'noise', nan);
expect_error('option ''plot'' must be true or false', @demo_graphmatch, 'plot', 'yes');
try
    demo_graphmatch('nosie', 1);
    error('an unknown option was accepted');
catch err
    expect_true(~isempty(strfind(err.message, 'unknown option ''nosie''; the options are inliers')), '%s', err.message);
end
end
