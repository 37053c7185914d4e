function test_match_points_errors()
%TEST_MATCH_POINTS_ERRORS match_points' refusals as a user catches them: the
%   message and its identifier, graphmatch:match_points:<kind>, in err and
%   in lasterr; names and text values that are not one row of plain text
%   (a NUL inside, two rows, a column, three dimensions) are refused; a set
%   of the wrong size is named with its size, in the words Python uses of its
%   shape (tests/data/point_set_shapes.tsv); the four functions' argument
%   errors carry no identifier.
P = [0 0; 1 0; 1 1; 0 1; 0.5 0.3];
name_error = 'match_points: argument number 3 should be an option name.';
method_error = 'match_points: option ''Method'' should be ''walk'' or ''power''.';
options = ['the options are Method, Seed, MinConfidence, TrianglesPerPoint, Neighbours, Scale, PowerStart, ' ...
           'AllowMirror, Refine, Polish, SimilarityFirst, TransformModel, WalkIterations, WalkAlpha, PowerMode, PowerWeighted, Threads, ' ...
           'AllTriplesMaxPoints, SampledDescriptors and Progress.'];
calls = {
    % arguments, outputs, message, kind
    {P}, 1, 'match_points: 2 input arguments required.', 'badCall'
    {P, P}, 4, 'match_points: at most 3 output arguments.', 'badCall'
    {P', P}, 1, 'match_points: P1 should be an n-by-2 matrix of points, not of size 2-by-5.', 'badPoints'
    {P, cat(3, P, P)}, 1, ['match_points: P2 should be an n-by-2 matrix of points, not an array of 3 ' ...
                           'dimensions.'], 'badPoints'
    {P, reshape(P, 5, 1, 2)}, 1, ['match_points: P2 should be an n-by-2 matrix of points, not an array ' ...
                                  'of 3 dimensions.'], 'badPoints'
    {P, int32(P)}, 1, 'match_points: P2 should be double.', 'badPoints'
    {P(1:2, :), P}, 1, 'match_points: P1: at least 3 points are needed.', 'badPoints'
    {P, [P; NaN 0]}, 1, 'match_points: P2: every coordinate must be a finite number.', 'badPoints'
    {P * 1e300, P * 1e-300}, 1, ['match_points: P1 and P2: set 2 is about 2^-1993 times the size of set 1, ' ...
                                 'more than the scale of a similarity can hold in a double; give both sets in ' ...
                                 'comparable units.'], 'badPoints'
    {P, P, 'Alpha'}, 1, 'match_points: options come in name-value pairs.', 'badOption'
    {P, P, 'Speed', 1}, 1, ['match_points: unknown option ''Speed''; did you mean ''Seed''? ' options], 'badOption'
    {P, P, 'allow_mirror', 1}, 1, ['match_points: unknown option ''allow_mirror''; did you mean ''AllowMirror''? ' options], 'badOption'
    {P, P, '%s%d', 1}, 1, ['match_points: unknown option ''%s%d''; ' options], 'badOption'
    {P, P, 'Alpha', 2}, 1, 'match_points: option ''Alpha'' should be from 0 to 1.', 'badOption'
    {P, P, 'walkalpha', 2}, 1, 'match_points: option ''WalkAlpha'' should be from 0 to 1.', 'badOption'
    {P, P, 7, 1}, 1, name_error, 'badOption'
    {P, P, ['Method' char(0) 'x'], 'walk'}, 1, name_error, 'badOption'
    {P, P, ['Method' char(0)], 'walk'}, 1, name_error, 'badOption'
    {P, P, ['Met'; 'hod'], 'walk'}, 1, name_error, 'badOption'
    {P, P, transpose('Method'), 'walk'}, 1, name_error, 'badOption'
    {P, P, cat(3, 'Met', 'hod'), 'walk'}, 1, name_error, 'badOption'
    {P, P, 'Method', ['walk' char(0)]}, 1, method_error, 'badOption'
    {P, P, 'Method', ['wa'; 'lk']}, 1, method_error, 'badOption'
    {P, P, 'Method', cat(3, 'wa', 'lk')}, 1, method_error, 'badOption'
};
for k = 1:rows(calls)
    [arguments, outputs, message, kind] = calls{k, :};
    identifier = ['graphmatch:match_points:' kind];
    results = cell(1, outputs);
    try
        [results{:}] = match_points(arguments{:});
        error('call %d raised no error where "%s" was expected', k, message);
    catch err
        expect_true(strcmp(err.message, message), 'call %d raised "%s" where "%s" was expected', k, ...
                    err.message, message);
        expect_true(strcmp(err.identifier, identifier), 'call %d raised "%s" with identifier "%s", not "%s"', ...
                    k, err.message, err.identifier, identifier);
        [last_message, last_identifier] = lasterr();
        expect_true(strcmp(last_message, message) && strcmp(last_identifier, identifier), ...
                    'call %d: lasterr gives "%s", "%s"', k, last_message, last_identifier);
    end
end
% A set of the wrong size, in the words Python uses (the fourth column).
shapes = read_point_set_shapes();
expect_true(~isempty(shapes), 'tests/data/point_set_shapes.tsv gave no row');
for row = shapes
    arguments = {P, P};
    arguments{str2double(row.set(2))} = zeros(row.size);
    message = ['match_points: ' row.matlab];
    try
        match_points(arguments{:});
        error('a %d-by-%d %s raised no error', row.size, row.set);
    catch err
        expect_true(strcmp(err.message, message) && strcmp(err.identifier, 'graphmatch:match_points:badPoints'), ...
                    'a %d-by-%d %s raised "%s" (%s) where "%s" was expected', row.size, row.set, err.message, ...
                    err.identifier, message);
    end
end

% The same names and values as plain rows are taken.
expect_true(isequal(match_points(P, P, 'Method', 'walk'), match_points(P, P, ['Met' 'hod'], ['wa' 'lk'])), ...
            'the same option, spelled as a concatenated row, gave another matching');

% The four functions' argument errors, through mexErrMsgTxt: no identifier.
X = rand(3);
refused = {@() dravel(X), @() sunmere(X), @() tolbin(X), @() ostrane(X)};
for k = 1:numel(refused)
    try
        refused{k}();
        error('%s raised no error', func2str(refused{k}));
    catch err
        expect_true(isempty(err.identifier), '%s raised "%s" with identifier "%s"', func2str(refused{k}), ...
                    err.message, err.identifier);
    end
end
end
