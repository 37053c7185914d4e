function test_demo()
%TEST_DEMO The demo runs, prints its table, and matches a noise-free problem exactly.
text = evalc('demo_graphmatch()');
expect_true(~isempty(strfind(text, 'random walk (dravel)')) && ~isempty(strfind(text, 'power iteration (sunmere)')), ...
            'the demo printed no table:\n%s', text);
r = demo_graphmatch('noise', 0, 'outliers', 0, 'quiet', true);
expect_true(isequal([r.accuracy], [1 1]), 'noise-free accuracies %s', mat2str([r.accuracy]));
expect_true(all(abs([r.score] - [r.true_score]) < 1e-9), 'the found matchings should score as the true one');
end
