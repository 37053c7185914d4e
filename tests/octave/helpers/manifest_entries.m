function [names, folders] = manifest_entries(root)
%MANIFEST_ENTRIES The MEX functions that ROOT/mex_functions.txt lists, and
%   every top-level folder that its lines name (sources and headers).
text = strrep(fileread(fullfile(root, 'mex_functions.txt')), char(13), '');
lines = regexp(text, '^([A-Za-z_]\w*) *= *(.*)$', 'tokens', 'lineanchors', 'dotexceptnewline');
names = {};
folders = {};
for k = 1:numel(lines)
    [name, rest] = lines{k}{:};
    if ~any(strcmp(name, {'shared', 'headers', 'version', 'flags'}))
        names{end + 1} = name; %#ok<AGROW>
    end
    if ~any(strcmp(name, {'version', 'flags'}))
        found = regexp(rest, '(?<![\w/])(\w+)/', 'tokens');  % a path's first folder
        folders = [folders, cellfun(@(f) f{1}, found, 'UniformOutput', false)]; %#ok<AGROW>
    end
end
folders = unique(folders);
end
