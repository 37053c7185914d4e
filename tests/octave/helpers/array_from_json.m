function a = array_from_json(d)
%ARRAY_FROM_JSON The array that a JSON description decodes to (jsondecode of
%   an entry of host_cases.json or tests/data/*.json): fields class, rows,
%   cols and data (column-major; doubles as float.hex strings, characters as
%   their codes), and imag for the class 'complex'. 'sparse' is an all-zero
%   sparse double; a description without a class is a real double.
if isfield(d, 'class')
    cls = d.class;
else
    cls = 'double';
end
shape = [d.rows, d.cols];
switch cls
    case 'double'
        a = reshape(hex_to_double(d.data), shape);
    case 'complex'
        a = complex(reshape(hex_to_double(d.data), shape), reshape(hex_to_double(d.imag), shape));
    case 'int32'
        a = reshape(int32(d.data(:)), shape);
    case 'char'
        a = reshape(char(d.data(:)), shape);
    case 'sparse'
        if ~isempty(d.data)
            error('array_from_json: a sparse description holds no data');
        end
        a = sparse(d.rows, d.cols);
    otherwise
        error('array_from_json: unknown class %s', cls);
end
end
