function rows = read_point_set_shapes()
%READ_POINT_SET_SHAPES The rows of tests/data/point_set_shapes.tsv: a point
%   set of the wrong size and its message in each front end, as a struct
%   array of set ('P1' or 'P2'), size ([rows cols]), matlab and python.
file = fullfile(fileparts(mfilename('fullpath')), '..', '..', 'data', 'point_set_shapes.tsv');
lines = strsplit(fileread(file), "\n");
rows = struct('set', {}, 'size', {}, 'matlab', {}, 'python', {});
for k = 1:numel(lines)
    line = lines{k};
    if isempty(line) || line(1) == '#'
        continue;
    end
    fields = strsplit(line, "\t");
    rows(end + 1) = struct('set', fields{1}, 'size', sscanf(fields{2}, '%d-by-%d')', 'matlab', fields{3}, ...
                           'python', fields{4});
end
end
