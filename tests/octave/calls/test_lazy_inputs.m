function test_lazy_inputs()
%TEST_LAZY_INPUTS tolbin on inputs that Octave stores lazily and that would
%   take terabytes made whole: a range of values or an assignment of which
%   only a few elements are read, a diagonal matrix of values. Each score is
%   the bits of the same call on explicit short arrays. Run under an
%   address-space limit (lazy_inputs_under_limit.sh), so that a call that
%   makes an input whole fails at once instead of filling the memory.
idx = int32([0 1 2; 2 1 0; 1 1 1]);
X = [0.5 2 3];
far = int32([0 5 1999999999; 7 3 1234567890]);  % in an assignment of 2e9
near = reshape(int32(0:5), 2, 3);                % the same in six elements,
picked = @(first, step) first + step * double(far(:)');  % exact for these steps
small = full(0.1:0.1:100);  % the range's elements, computed whole
cases = {
    % name, indices, values, assignment, the same call on explicit arrays
    'values 1:1e12', idx, 1:1e12, X, {idx, [1 2 3], X}
    'values 1e12:-1:1', idx, 1e12:-1:1, X, {idx, [1e12, 1e12 - 1, 1e12 - 2], X}
    'values 0.1:0.1:1e11', idx, 0.1:0.1:1e11, X, {idx, small(1:3), X}
    'values eye(1e6)', idx, eye(1e6), X, {idx, [1 0 0], X}
    'values as a matrix row', idx, [1 2 3 zeros(1, 5)], X, {idx, [1 2 3], X}
    'assignment 1:2e9', far, [1 2], 1:2e9, {near, [1 2], picked(1, 1)}
    'assignment 0.5:0.25:5e8+0.25', far, [0.5 3], 0.5:0.25:500000000.25, {near, [0.5 3], picked(0.5, 0.25)}
    'both', far, 1:1e12, 1:2e9, {near, [1 2], picked(1, 1)}
};
for k = 1:rows(cases)
    [name, indices, values, assignment, explicit] = cases{k, :};
    score = tolbin(indices, values, assignment);
    expected = tolbin(explicit{:});
    expect_true(same_bits(score, expected), '%s: score %.17g, explicitly %.17g', name, score, expected);
end
% An index beyond the assignment is refused in tolbin's words, before any is read.
expect_error('tolbin: argument number 1 should hold indices from 0 to 1999999999.', @tolbin, ...
             int32([0 1 2e9]), 1, 1:2e9);
expect_true(tolbin(zeros(0, 3, 'int32'), 1:1e12, 1:2e9) == 0, 'an empty list should score 0');
end
