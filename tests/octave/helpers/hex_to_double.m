function values = hex_to_double(texts)
%HEX_TO_DOUBLE Doubles written as hexadecimal strings in the form of Python's
%   float.hex ('0x1.8000000000000p+1', '-0x0.0p+0', 'nan', '-inf'), read
%   exactly: a column of the values of TEXTS (a string or a cell array of
%   strings; numbers are returned as they are). The leading digit and up to
%   13 fraction digits make an integer below 2^53, which a double holds
%   exactly, and scaling it by a power of two is exact too.
if isnumeric(texts)
    values = double(texts(:));
    return;
end
texts = cellstr(texts);
values = NaN(numel(texts), 1);
% The sign apart: Octave leaves out tokens that match nothing.
negative = strncmp(texts(:), '-', 1);
magnitudes = regexprep(texts(:), '^-', '');
parts = regexp(magnitudes, '^0x([01])\.([0-9a-f]{1,13})p([+-]\d+)$', 'tokens', 'once');
finite = ~cellfun(@isempty, parts);
infinite = strcmp(magnitudes, 'inf');
known = finite | infinite | strcmp(magnitudes, 'nan');
if ~all(known)
    error('hex_to_double: "%s" is not a hexadecimal double', texts{find(~known, 1)});
end
if any(finite)
    p = cellfun(@(tokens) reshape(tokens, 1, 3), parts(finite), 'UniformOutput', false);
    p = vertcat(p{:});
    fraction_digits = cellfun(@numel, p(:, 2));
    values(finite) = pow2(hex2dec(strcat(p(:, 1), p(:, 2))), str2double(p(:, 3)) - 4 * fraction_digits);
end
values(infinite) = Inf;
values(negative) = -values(negative);
end
