function expect_error(message, fn, varargin)
%EXPECT_ERROR Call FN(VARARGIN{:}) and require it to raise MESSAGE exactly.
%   A toolbox function is asked for its usual number of outputs, so that the
%   call fails on its arguments; an anonymous function is asked for none.
usual = struct('dravel', 1, 'sunmere', 2, 'tolbin', 1, 'ostrane', 2);
name = func2str(fn);
outputs = {};
if isfield(usual, name)
    outputs = cell(1, usual.(name));
end
try
    if isempty(outputs)
        fn(varargin{:});
    else
        [outputs{:}] = fn(varargin{:});
    end
catch err
    expect_true(strcmp(err.message, message), '%s raised "%s" where "%s" was expected', ...
                name, err.message, message);
    return;
end
error('%s raised no error where "%s" was expected', name, message);
end
