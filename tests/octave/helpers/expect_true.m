function expect_true(condition, varargin)
%EXPECT_TRUE Raise an error with the formatted message unless CONDITION holds.
if ~all(condition(:))
    error('expectation failed: %s', sprintf(varargin{:}));
end
end
