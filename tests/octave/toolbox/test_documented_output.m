function test_documented_output()
%TEST_DOCUMENTED_OUTPUT What help match_points says of MATCH and CONFIDENCE,
%   checked on a problem with points without a partner in both sets
%   (tests/data/outliers-in-both-sets, truth.csv listing the partnered
%   rows): each partnered row of P1 matched to its partner, one-based; the
%   others marked as the help says, at confidence 0; a match that
%   MinConfidence leaves out marked the same, keeping its confidence.
text = evalc('help match_points');
said = regexp(text, 'of P1 \(one-based\), (\d+) where it is left unmatched', 'tokens', 'once');
expect_true(~isempty(said), 'help match_points no longer says what MATCH holds where a row is left unmatched');
none = str2double(said{1});

data = fullfile(fileparts(mfilename('fullpath')), '..', '..', 'data', 'outliers-in-both-sets');
sets.first = dlmread(fullfile(data, 'first.csv'), ',', 1, 0);
sets.second = dlmread(fullfile(data, 'second.csv'), ',', 1, 0);
truth = dlmread(fullfile(data, 'truth.csv'), ',', 1, 0);
cases = {
    % name, set 1, set 2, the truth's columns for them, options, MinConfidence
    'smaller set first', 'first', 'second', [1 2], {}, 0
    'larger set first', 'second', 'first', [2 1], {}, 0
    'min confidence', 'first', 'second', [1 2], {'MinConfidence', 0.5}, 0.5
};
for k = 1:rows(cases)
    [name, one, two, columns, options, least] = cases{k, :};
    P1 = sets.(one);
    [match, confidence, info] = match_points(P1, sets.(two), options{:});
    expect_true(info.polished, '%s: not polished', name);
    partner = zeros(rows(P1), 1);
    partner(truth(:, columns(1))) = truth(:, columns(2));
    weak = confidence < least;
    expect_true(match(partner > 0 & ~weak) == partner(partner > 0 & ~weak), ...
                '%s: partnered rows matched elsewhere: %s', name, mat2str(find(match ~= partner & ~weak)'));
    expect_true(match(partner == 0) == none, '%s: rows without a partner matched: %s', name, ...
                mat2str(find(partner == 0 & match ~= none)'));
    expect_true(confidence(partner == 0) == 0, '%s: rows without a partner have a confidence', name);
    expect_true(match(weak) == none, '%s: a match below MinConfidence kept', name);
    if least > 0
        expect_true(any(weak & confidence > 0), '%s: no match below MinConfidence to leave out', name);
    end
end
end
