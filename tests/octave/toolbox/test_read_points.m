function test_read_points()
%TEST_READ_POINTS read_points as a user calls it: every dialect of the
%   program's reader gives the same points, a header-less file keeps its
%   first point, ids come back as a cell array of char, and a malformed file
%   or a bad option is refused with the reader's message (its line named)
%   and the identifier graphmatch:read_points:<kind>.
folder = tempname();
mkdir(folder);
cleanup = onCleanup(@() remove_folder(folder));
square = [0 0; 1 0; 1 1; 0 1; 0.5 0.3];
cr = char(13);
lf = char(10);
dialects = {
    % name, text, options
    'plain without header', sprintf('0,0\n1,0\n1,1\n0,1\n0.5,0.3\n'), {}
    'header, comments, CRLF', strrep(sprintf('x, y\n# note\n\n0,0\n1,0\n1,1\n0,1\n0.5,0.3\n'), lf, [cr lf]), {}
    'semicolons and quotes', sprintf('"x";"y"\n"0";"0"\n1;0\n1;1\n0;1\n0.5;0.3\n'), {}
    'tabs', sprintf('0\t0\n1\t0\n1\t1\n0\t1\n0.5\t0.3\n'), {}
    'lone CR', strrep(sprintf('x,y\n0,0\n1,0\n1,1\n0,1\n0.5,0.3\n'), lf, cr), {}
    'id, x, y columns', sprintf('id,x,y\n1,0,0\n2,1,0\n3,1,1\n4,0,1\n5,0.5,0.3\n'), {'Columns', [2 3]}
    'y before x, any case', sprintf('y,note,x\n0,,0\n0,,1\n1,,1\n1,,0\n0.3,,0.5\n'), {'columns', [3 1]}
};
for k = 1:rows(dialects)
    [name, text, options] = dialects{k, :};
    file = write_file(folder, sprintf('dialect%d.csv', k), text);
    P = read_points(file, options{:});
    expect_true(isequal(P, square), '%s: read as %s', name, mat2str(P));
end
% What save -ascii writes reads back whole, the first point kept (where
% dlmread(f, ',', 1, 0) drops it).
file = fullfile(folder, 'saved.txt');
save('-ascii', file, 'square');
expect_true(isequal(read_points(file), square), 'save -ascii is not read back');

% Ids: the text of their column, a cell array of char in the file's order.
file = write_file(folder, 'ids.csv', sprintf('name,x,y\n"c, d",0,0\nb,1,0\ncaf\xc3\xa9,1,1\n'));
[P, ids] = read_points(file, 'Ids', 1);
expect_true(isequal(P, square(1:3, :)), 'ids.csv: points %s', mat2str(P));
expect_true(iscellstr(ids) && isequal(size(ids), [3 1]), 'ids are no 3 x 1 cell array of char');
expect_true(isequal(ids, {'c, d'; 'b'; ['caf' char([195 169])]}), 'ids read as %s', strjoin(ids', '|'));
[~, same] = read_points(file, 'Columns', [2 3], 'Ids', 1);
expect_true(isequal(same, ids), 'Columns with Ids reads other ids');
[P, ids] = read_points(write_file(folder, 'empty.csv', sprintf('x,y,id\n')), 'Ids', 3);
expect_true(isequal(size(P), [0 2]) && isequal(size(ids), [0 1]) && iscell(ids), 'an empty file');

bad = write_file(folder, 'bad.csv', sprintf('0,0\n156o0,410.0\n1,1\n'));
twice = write_file(folder, 'twice.csv', sprintf('a,0,0\nb,1,0\na,1,1\n'));
wide = write_file(folder, 'wide.csv', sprintf('id,x,y\n1,0,0\n'));
calls = {
    % arguments, outputs, message, kind
    {bad}, 1, ['read_points: ' bad ':2: expected a finite number in column 1, found "156o0,410.0".'], 'badFile'
    {twice, 'Ids', 1}, 2, ['read_points: ' twice ':3: expected an id in column 1 that no earlier line has, ' ...
                           'found the one of line 1: "a,1,1".'], 'badFile'
    {wide}, 1, ['read_points: ' wide ':2: expected 2 numbers separated by '','', found 3 columns (choose x and ' ...
                'y with ''Columns'', [X Y]): "1,0,0".'], 'badFile'
    {fullfile(folder, 'missing.csv')}, 1, ['read_points: ' fullfile(folder, 'missing.csv') ...
                                            ': cannot open the file: No such file or directory.'], 'badFile'
    {}, 1, 'read_points: 1 input arguments required.', 'badCall'
    {3}, 1, ['read_points: argument number 1 should be the file''s name, one row of text of at most 4096 ' ...
             'characters.'], 'badCall'
    {bad}, 2, 'read_points: the second output holds the ids: name their column with ''Ids'', COLUMN.', 'badCall'
    {bad, 'Ids', 1}, 3, 'read_points: at most 2 output arguments.', 'badCall'
    {bad, 'Columns'}, 1, 'read_points: options come in name-value pairs.', 'badOption'
    {bad, 'Rows', 1}, 1, 'read_points: unknown option ''Rows''; the options are Columns and Ids.', 'badOption'
    {bad, 'Columns', [2 2]}, 1, ['read_points: ''Columns'': x and y need two different columns, such as ' ...
                                 '[2 3].'], 'badOption'
    {bad, 'Columns', [2 3], 'Ids', 3}, 1, ['read_points: ''Ids'', 3: ''Columns'', [2 3] reads column 3 as y; ' ...
                                           'the ids need a column of their own.'], 'badOption'
    {bad, 'Columns', [2.5 3]}, 1, ['read_points: option ''Columns'' should be two whole numbers [X Y], the ' ...
                                   'columns of x and y.'], 'badOption'
    {bad, 'Ids', [1 2]}, 1, 'read_points: option ''Ids'' should be a whole number, a column.', 'badOption'
    {bad, 'Ids', 0}, 1, 'read_points: ''Ids'', 0: columns are numbered from 1 to 1000000.', 'badOption'
};
for k = 1:rows(calls)
    [args, outputs, message, kind] = calls{k, :};
    results = cell(1, outputs);
    try
        [results{:}] = read_points(args{:});
        error('call %d raised no error where "%s" was expected', k, message);
    catch err
        expect_true(strcmp(err.message, message), 'call %d raised "%s" where "%s" was expected', k, ...
                    err.message, message);
        expect_true(strcmp(err.identifier, ['graphmatch:read_points:' kind]), ...
                    'call %d raised "%s" with identifier "%s"', k, err.message, err.identifier);
    end
end
end

function file = write_file(folder, name, text)
file = fullfile(folder, name);
fid = fopen(file, 'w');
fwrite(fid, text);
fclose(fid);
end
