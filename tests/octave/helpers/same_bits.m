function same = same_bits(actual, expected)
%SAME_BITS True when both arrays have the same size and class and every
%   element the same bits, except that any NaN matches any NaN.
same = isequal(size(actual), size(expected)) && strcmp(class(actual), class(expected));
if ~same
    return;
end
a = actual(:);
e = expected(:);
both_nan = isnan(a) & isnan(e);
same = isequal(num2hex(a(~both_nan)), num2hex(e(~both_nan))) && isequal(isnan(a), isnan(e));
end
