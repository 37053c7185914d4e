// Arrays as the test data describes them in JSON (tests/data/*.json and the
// table that record_host_cases writes): {"class", "rows", "cols", "data"},
// data in column-major order, each double as an exact hexadecimal string in
// the form of Python's float.hex ("0x1.8000000000000p+1", "-0x0.0p+0",
// "nan", "-inf"). Classes: "double", "int32", "char" (character codes),
// "complex" (real parts in "data", imaginary parts in "imag") and "sparse"
// (no stored elements, no data). Results leave out "class": real doubles.
//
// Needs only the embedded host and nlohmann/json, so that the replay program
// builds with it wherever the MEX files do.
#pragma once

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "embedded_host.h"

namespace array_json {

// Keys in the order written, so that a recorded file reads as its cases.
using Json = nlohmann::ordered_json;

std::string hexText(double value);
// A hexadecimal string back to the exact double; a JSON number as it is.
double doubleOf(const Json& value);

// A result: a real double matrix.
struct Matrix {
    int rows = 0;
    int cols = 0;
    std::vector<double> values;
};

embedded::ArrayPtr arrayOf(const Json& description);
Json describe(const mxArray* array);

Matrix matrixOf(const Json& description);
std::vector<Matrix> matricesOf(const Json& list);
Json describeResult(const mxArray* array);

Json readFile(const std::string& path);

}  // namespace array_json
