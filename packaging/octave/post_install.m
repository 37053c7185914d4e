function post_install(desc)
% Puts each help text beside its MEX file: pkg installs the MEX files in an
% architecture folder of their own, and help NAME reads the NAME.m that sits
% in the same folder as NAME.mex.
found = dir(fullfile(desc.archprefix, '**', '*.mex'));
for k = 1:numel(found)
    [~, name] = fileparts(found(k).name);
    help_text = fullfile(desc.dir, [name '.m']);
    if exist(help_text, 'file')
        copyfile(help_text, found(k).folder);
    end
end
end
