function post_install(desc)
% Puts each help text beside its MEX file: pkg installs the MEX files in an
% architecture folder of their own, and help NAME reads the NAME.m that sits
% in the same folder as NAME.mex.
for name = {'dravel', 'sunmere', 'tolbin', 'ostrane'}
    found = dir(fullfile(desc.archprefix, '**', [name{1} '.mex']));
    for k = 1:numel(found)
        copyfile(fullfile(desc.dir, [name{1} '.m']), found(k).folder);
    end
end
end
