function test_help_files_as_stubs()
%TEST_HELP_FILES_AS_STUBS Without its MEX file, a function's help file says
%   that it is not built and how to build it; build_graphmatch run in the
%   same Octave process then makes the MEX files the functions called, with no
%   rehash by hand.
here = fileparts(mfilename('fullpath'));
source = fullfile(here, '..', '..', '..');
root = tempname();
mkdir(root);
remove_dir = onCleanup(@() remove_folder(root));
% A checkout of its own: the toolbox folder, the sources and their list copied.
[names, folders] = manifest_entries(source);
for dir = [{'toolbox'}, folders]
    copyfile(fullfile(source, dir{1}), fullfile(root, dir{1}));
end
copyfile(fullfile(source, 'mex_functions.txt'), fullfile(root, 'mex_functions.txt'));
toolbox = fullfile(root, 'toolbox');
addpath(toolbox);  % in front of the MEX files built by CMake
restore_path = onCleanup(@() rmpath(toolbox));

for k = 1:numel(names)
    name = names{k};
    try
        feval(name, 1);
        error('%s ran without its MEX file', name);
    catch err
        expect_true(strcmp(err.identifier, 'graphmatch:notCompiled'), '%s raised %s: %s', name, ...
                    err.identifier, err.message);
        expect_true(~isempty(strfind(err.message, [name ': the MEX file ' name '.' mexext() ' is not built'])) ...
                    && ~isempty(strfind(err.message, 'build_graphmatch')), 'unclear message: %s', err.message);
    end
    expect_true(~isempty(strfind(evalc(['help ' name]), 'Example')), 'help %s is lost', name);
end

evalc('build_graphmatch()');
expect_true(tolbin(int32([0 1 2]), 2, [1 2 3]) == 12, 'tolbin is not the MEX file after the build');
[F1, ~] = ostrane([0 1 0; 0 0 1], [0 1; 0 0], int32([0; 1; 2]), []);
expect_true(size(F1, 1) == 3, 'ostrane is not the MEX file after the build');
end
