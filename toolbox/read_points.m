function varargout = read_points(varargin)
%READ_POINTS Read 2-D points from a text file, as the graphmatch program reads it.
%   P = READ_POINTS(PATH) reads the file PATH (char row), one point per
%   line, and returns them as an n x 2 double matrix, one point per row, in
%   the order of the file.
%   P = READ_POINTS(PATH, 'Columns', [X Y]) reads x and y from the columns
%   X and Y (numbered from 1) of a file with more columns: [2 3] for
%   "id,x,y".
%   [P, IDS] = READ_POINTS(PATH, 'Columns', [X Y], 'Ids', C) also returns
%   the text of column C of each line, an n x 1 cell array of char: the
%   points' ids, none of them empty and no two the same. Without 'Columns'
%   a file with ids has exactly three columns, x and y the two besides
%   column C in their order ('Ids', 1 for "id,x,y").
%
%   The file is read by the program's own reader (graphmatch match and its
%   --columns and --ids options), so that every front end reads the same
%   points from the same file:
%     - The separator is ',', ';', a tab or blanks (runs of spaces and tabs,
%       as save -ascii writes), taken from the first data line and then
%       required on every line.
%     - A first line whose x and y fields are not numbers ("x,y", "id;x;y")
%       is a header and is skipped; a file without one keeps its first
%       point (dlmread(f, ',', 1, 0) would drop it).
%     - Blank lines and lines that start with '#' are skipped; fields may
%       be quoted as spreadsheets quote them; a line ends at LF, CR LF or CR.
%     - Numbers are decimal, with '.' as the decimal separator and nothing
%       else in the field: "156o0" is refused, not read as 156, and NaN and
%       infinities are refused too.
%   A malformed file raises an error that names the file and the line:
%     read_points: pts.csv:2: expected a finite number in column 1, found "156o0,410.0".
%
%   Inputs
%     PATH      char row, the file's name ('-' is a file of that name)
%     'Columns' 1 x 2 double of whole numbers [X Y], two different columns
%     'Ids'     double scalar, a whole number: a column that is neither X nor Y
%   Names are matched without regard to case.
%
%   Outputs
%     P    n x 2 double, one point per row
%     IDS  n x 1 cell array of char (asked for only with 'Ids')
%
%   Errors carry identifiers, for try/catch on err.identifier:
%     graphmatch:read_points:badCall      numbers of inputs and outputs, or
%                                         PATH that is no char row
%     graphmatch:read_points:badOption    a name-value pair
%     graphmatch:read_points:badFile      a file that cannot be opened or read,
%                                         or that is malformed (its line named)
%     graphmatch:read_points:outOfMemory  more points than the memory holds
%     graphmatch:read_points:failed       anything else
%
%   Example
%     f = [tempname() '.csv'];
%     fid = fopen(f, 'w'); fprintf(fid, 'name,x,y\nvega,1.5,2\ndeneb,3,-0.4\n'); fclose(fid);
%     [P, names] = read_points(f, 'Columns', [2 3], 'Ids', 1)
%     % P = [1.5 2; 3 -0.4], names = {'vega'; 'deneb'}
%     delete(f);
%
%   See also MATCH_POINTS, BUILD_GRAPHMATCH.
error('graphmatch:notCompiled', ...
      ['read_points: the MEX file read_points.%s is not built, or its folder comes after ' ...
       '%s on the path. Build it with build_graphmatch (in a checkout: make octave, ' ...
       'then addpath build/octave).'], mexext(), fileparts(mfilename('fullpath')));
end
