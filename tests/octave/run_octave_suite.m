function failures = run_octave_suite(mex_dir, cases_dir, names)
%RUN_OCTAVE_SUITE Run the toolbox's Octave tests against the MEX files in MEX_DIR.
%   CASES_DIR holds host_cases.json, the calls recorded in the embedded host.
%   NAMES, a cell array of test names, runs those alone; by default every
%   test_*.m of calls/ (how the MEX files take calls) and toolbox/ (the
%   toolbox as a user has it) but test_lazy_inputs (which runs under an
%   address-space limit of its own). Prints one line per test and a closing
%   "N passed, M failed" line, and returns the number of failures.

here = fileparts(mfilename('fullpath'));
addpath(fullfile(here, '..', '..', 'toolbox'));  % the demo; the MEX folder goes before it
addpath(mex_dir);
addpath(cases_dir);
addpath(here);
addpath(fullfile(here, 'helpers'));  % the assertions and readers the tests share
addpath(fullfile(here, 'calls'));
addpath(fullfile(here, 'toolbox'));

if nargin < 3
    files = [dir(fullfile(here, 'calls', 'test_*.m')); dir(fullfile(here, 'toolbox', 'test_*.m'))];
    names = setdiff(regexprep({files.name}, '\.m$', ''), {'test_lazy_inputs'});
end
passed = 0;
failures = 0;
for k = 1:numel(names)
    name = names{k};
    try
        feval(name);
        passed = passed + 1;
        printf('PASS %s\n', name);
    catch err
        failures = failures + 1;
        printf('FAIL %s: %s\n', name, err.message);
    end
end
printf('%d passed, %d failed\n', passed, failures);
end
