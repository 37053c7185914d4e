function test_rejected_calls_do_not_leak()
%TEST_REJECTED_CALLS_DO_NOT_LEAK Rejected calls give back all they took:
%   20,000 calls of each function refused for a complex argument leave the
%   process's resident memory within 2 MB of where it was (asking Octave for
%   a complex array's data copies its real part, about 5.5 MB over 50,000
%   calls when that copy was made and never freed).
e1 = zeros(0, 1, 'int32'); e2 = zeros(0, 2, 'int32'); v = zeros(0, 1);
X = rand(3);
calls = {@() dravel(X, e1, v, e2, v, int32([0 4 8]), 1, 5, 1i), ...
         @() sunmere(X, e1, v, e2, v, int32([0 4 8]), 1, 0, 1, 2i), ...
         @() tolbin(int32([0 4 8]), 1, X + 1i), ...
         @() ostrane([0 1; 0 0], [0 1; 0 1i], int32([0; 1; 1]), [])};
outputs = [1, 2, 1, 2];  % as each function requires, so that the complex check is reached
for k = 1:numel(calls)  % warm up: Octave's own first-call allocations
    rejected(calls{k}, outputs(k), 500);
end
before = resident_kb();
for k = 1:numel(calls)
    rejected(calls{k}, outputs(k), 20000);
end
growth = resident_kb() - before;
expect_true(growth < 2048, sprintf('resident memory grew by %d KB over 80,000 rejected calls', growth));
end

function rejected(call, outputs, times)
for t = 1:times
    try
        if outputs == 1
            [~] = call();
        else
            [~, ~] = call();
        end
        error('the call was not rejected');
    catch err
        if ~isempty(strfind(err.message, 'not rejected')) || isempty(strfind(err.message, 'should not be complex'))
            rethrow(err);
        end
    end
end
end

function kb = resident_kb()
status = fileread('/proc/self/status');
kb = sscanf(regexprep(status, '.*VmRSS:\s*(\d+).*', '$1'), '%d');
end
