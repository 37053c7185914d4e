function failures = run_octave_suite(mex_dir, cases_dir)
%RUN_OCTAVE_SUITE Run the toolbox's Octave tests against the MEX files in MEX_DIR.
%   CASES_DIR holds host_cases.json, the calls recorded in the embedded host.
%   Prints one line per test and a closing "N passed, M failed" line, and
%   returns the number of failures.

here = fileparts(mfilename('fullpath'));
addpath(fullfile(here, '..', '..', 'toolbox'));  % the demo; the MEX folder goes before it
addpath(mex_dir);
addpath(cases_dir);
addpath(here);

tests = {@test_host_parity, @test_error_messages, @test_bad_inputs_are_rejected, @test_complex_and_huge_sizes, ...
         @test_inputs_unchanged, @test_no_output_requested, @test_known_results, @test_help_texts, @test_demo, @test_build_script, ...
         @test_compiler_flags, @test_help_files_as_stubs, @test_rejected_calls_do_not_leak, @test_match_points, @test_match_points_errors};
passed = 0;
failures = 0;
for k = 1:numel(tests)
    name = func2str(tests{k});
    try
        tests{k}();
        passed = passed + 1;
        printf('PASS %s\n', name);
    catch err
        failures = failures + 1;
        printf('FAIL %s: %s\n', name, err.message);
    end
end
printf('%d passed, %d failed\n', passed, failures);
end
