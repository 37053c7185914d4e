function cases = read_host_cases(path)
%READ_HOST_CASES The calls that record_host_cases recorded in the embedded host
%   (host_cases.json at PATH), as a cell array of structs with fields
%   function, label, nargout, inputs and outputs (cell arrays of exact
%   arrays) and error ('' when the call succeeded).
% Field names as written: "function" is a keyword, which jsondecode would
% otherwise rename.
recorded = jsondecode(fileread(path), 'makeValidName', false);
entries = as_cell(recorded.cases);
cases = cell(1, numel(entries));
for k = 1:numel(entries)
    e = entries{k};
    c = struct('function', e.('function'), 'label', e.label, 'nargout', e.nargout, 'error', '');
    c.inputs = cellfun(@array_from_json, as_cell(e.inputs), 'UniformOutput', false);
    c.outputs = {};
    if isfield(e, 'error')
        c.error = e.error;
    else
        c.outputs = cellfun(@array_from_json, as_cell(e.outputs), 'UniformOutput', false);
    end
    cases{k} = c;
end
end

% jsondecode makes a list of objects a struct array when they share their
% fields, and a cell array otherwise.
function list = as_cell(list)
if isempty(list)
    list = {};
elseif isstruct(list)
    list = num2cell(list);
end
list = reshape(list, 1, []);
end
