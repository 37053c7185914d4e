function test_host_parity()
%TEST_HOST_PARITY Every recorded call gives the embedded host's results, bit
%   for bit, or the same error as Octave shows it (function name, colon, the
%   text without its final newline). The calls are those of host_cases.json,
%   which record_host_cases wrote into a folder on the path.
file = file_in_loadpath('host_cases.json');
expect_true(~isempty(file), 'host_cases.json is not on the path');
cases = read_host_cases(file);
expect_true(numel(cases) > 0, 'no recorded cases');
for k = 1:numel(cases)
    c = cases{k};
    fn = str2func(c.function);
    what = sprintf('%s (%s)', c.function, c.label);
    outputs = cell(1, c.nargout);
    try
        if c.nargout == 0
            fn(c.inputs{:});
        else
            [outputs{:}] = fn(c.inputs{:});
        end
        raised = '';
    catch err
        raised = err.message;
    end
    if isempty(c.error)
        expect_true(isempty(raised), '%s raised "%s"', what, raised);
        for o = 1:c.nargout
            expect_true(same_bits(outputs{o}, c.outputs{o}), '%s: output %d differs from the host''s', what, o);
        end
    else
        expected = [c.function ': ' regexprep(c.error, '\n$', '')];
        expect_true(strcmp(raised, expected), '%s raised "%s" where "%s" was expected', what, raised, expected);
    end
end
end
