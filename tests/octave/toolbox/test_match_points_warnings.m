function test_match_points_warnings()
%TEST_MATCH_POINTS_WARNINGS match_points' warnings as a user meets them: each
%   of info.warnings is raised once through Octave's warning, under the
%   identifier graphmatch:match_points:<code in lower camel case>, with or
%   without INFO asked for; lastwarn gives the last; warning('off', id)
%   silences one while info.warnings still lists it; warning('error', id)
%   makes it the call's error.
state = warning();
restore = onCleanup(@() warning(state));
warning('off', 'backtrace');  % each warning then prints as its one line
rand('twister', 7);
P = rand(16, 2);
Q = P(1:12, :);
cases = {
    % P1, P2, one of the warnings and its identifier
    P, P .* [-1 1], 'mirrored', 'graphmatch:match_points:mirrored'
    Q, rand(12, 2), 'low-confidence', 'graphmatch:match_points:lowConfidence'
    [Q; 1e20 1e20], 2 * Q, 'far-outliers', 'graphmatch:match_points:farOutliers'
    [Q; Q(1:2, :)], 2 * Q, 'degenerate', 'graphmatch:match_points:degenerate'
};
for k = 1:rows(cases)
    [P1, P2, code, identifier] = cases{k, :};
    warning('on', identifier);
    lastwarn('');
    printed = evalc('[match, confidence, info] = match_points(P1, P2);');
    at = find(strcmp({info.warnings.code}, code));
    expect_true(numel(at) == 1, 'case %d: warnings %s, not one %s', k, strjoin({info.warnings.code}, ', '), code);
    expect_true(strcmp(info.warnings(at).identifier, identifier), 'case %d: %s warned as %s', k, code, ...
                info.warnings(at).identifier);
    expected = sprintf('warning: match_points: %s\n', info.warnings.text);
    expect_true(strcmp(printed, expected), 'case %d: printed "%s" where "%s" was expected', k, printed, expected);
    [message, last] = lastwarn();
    expect_true(strcmp(last, info.warnings(end).identifier) && ...
                strcmp(message, ['match_points: ' info.warnings(end).text]), ...
                'case %d: lastwarn gives "%s", "%s"', k, message, last);

    % Without INFO the same warnings are raised.
    again = evalc('match = match_points(P1, P2);');
    expect_true(strcmp(again, printed), 'case %d: with one output, "%s" where "%s" was printed', k, again, printed);

    % Off by its identifier: not printed, the others still are, info lists it.
    warning('off', identifier);
    lastwarn('');
    quiet = evalc('[match, confidence, silenced] = match_points(P1, P2);');
    expect_true(isempty(strfind(quiet, info.warnings(at).text)), 'case %d: %s printed while off', k, identifier);
    expect_true(isequal(silenced.warnings, info.warnings), 'case %d: info.warnings changed while off', k);
    others = info.warnings([1:at - 1, at + 1:end]);
    for j = 1:numel(others)
        expect_true(~isempty(strfind(quiet, others(j).text)), 'case %d: %s silenced with %s', k, others(j).code, ...
                    identifier);
    end
    [~, last] = lastwarn();
    expect_true(~strcmp(last, identifier), 'case %d: lastwarn has %s while it is off', k, identifier);

    % Made an error by its identifier: the call raises it.
    warning('error', identifier);
    try
        evalc('match_points(P1, P2);');
        error('case %d: %s made an error raised none', k, identifier);
    catch err
        expect_true(strcmp(err.identifier, identifier) && ...
                    strcmp(err.message, ['match_points: ' info.warnings(at).text]), ...
                    'case %d: raised "%s" (%s)', k, err.message, err.identifier);
    end
    warning('on', identifier);
end
end
