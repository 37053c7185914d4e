/*
 * Converts between JSON descriptions and the host's arrays without losing a bit of a double's
 * value. Reading goes through sizeOf and then dataOf, so the element count is known and checked
 * before an array is made; arrayOf then picks the builder by class, and matrixOf fills a plain
 * Matrix. Writing goes the other way through describe, with describeResult as its stricter form
 * for results. Doubles pass through hexText and doubleOf in the two directions. Bad input ends in
 * an exception, never in a partly filled result.
 */
#include "array_json.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <stdexcept>

namespace array_json {
namespace {

// Accepts 0 to 2147483647, so empty arrays are allowed. The number is read as long long first, so
// that 2147483648 is refused here instead of wrapping to a negative int. A missing key throws from
// at().
int sizeOf(const Json& description, const char* key) {
    const long long size = description.at(key).get<long long>();
    if (size < 0 || size > 0x7fffffff) throw std::runtime_error(std::string("bad ") + key);
    return static_cast<int>(size);
}

// The data list, which must hold one value per element.
const Json& dataOf(const Json& description, const char* key, std::size_t count) {
    // The result refers into the description, which must outlive its use.
    const Json& data = description.at(key);
    if (!data.is_array() || data.size() != count)
        throw std::runtime_error(std::string("\"") + key + "\" holds " + std::to_string(data.size()) +
                                 " values for " + std::to_string(count) + " elements");
    return data;
}

std::vector<double> doublesIn(const Json& data) {
    std::vector<double> values;
    values.reserve(data.size());
    for (const Json& v : data) values.push_back(doubleOf(v));
    return values;
}

// Starts from an explicit array so that a count of 0 gives [] and not null; the pointer is not
// read in that case.
Json hexList(const double* values, std::size_t count) {
    Json list = Json::array();
    for (std::size_t k = 0; k < count; ++k) list.push_back(hexText(values[k]));
    return list;
}

}  // namespace

// NaN, infinity and zero are written by hand because printf would give other forms: with 13
// digits, zero would become 0x0.0000000000000p+0. The signs of zero and NaN are kept, but a NaN's
// payload is not. As an ordinary case, 1.5 gives 0x1.8000000000000p+0.
std::string hexText(double value) {
    if (std::isnan(value)) return std::signbit(value) ? "-nan" : "nan";
    if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
    if (value == 0.0) return std::signbit(value) ? "-0x0.0p+0" : "0x0.0p+0";
    // Thirteen digits hold the 52 fraction bits; glibc writes subnormals as
    // 0x0.<fraction>p-1022, as float.hex does.
    char text[32];
    // The longest result, such as -0x1.fffffffffffffp+1023, has 24 characters and fits the buffer
    // with its terminator.
    std::snprintf(text, sizeof text, "%.13a", value);
    return text;
}

double doubleOf(const Json& value) {
    if (value.is_number()) return value.get<double>();
    const std::string& text = value.get_ref<const std::string&>();
    char* end = nullptr;
    const double parsed = std::strtod(text.c_str(), &end);
    // Text left after the number is refused. The empty string needs its own test, because strtod
    // then stops at the terminator just as it does after a complete number.
    if (text.empty() || *end != '\0') throw std::runtime_error("bad double \"" + text + "\"");
    return parsed;
}

embedded::ArrayPtr arrayOf(const Json& description) {
    const std::string cls = description.at("class").get<std::string>();
    const int rows = sizeOf(description, "rows"), cols = sizeOf(description, "cols");
    // Both factors are widened before multiplying; 65536 x 65536 would overflow an int.
    const std::size_t count = static_cast<std::size_t>(rows) * static_cast<std::size_t>(cols);
    if (cls == "double") return embedded::makeDoubles(rows, cols, doublesIn(dataOf(description, "data", count)));
    if (cls == "int32") {
        std::vector<std::int32_t> values;
        for (const Json& v : dataOf(description, "data", count)) values.push_back(v.get<std::int32_t>());
        return embedded::makeInt32s(rows, cols, values);
    }
    // Both lists are read and checked before the array is made, since the loop indexes re and im
    // up to count without further tests.
    if (cls == "complex") {
        const std::vector<double> re = doublesIn(dataOf(description, "data", count));
        const std::vector<double> im = doublesIn(dataOf(description, "imag", count));
        embedded::ArrayPtr array = embedded::makeZeros(mxDOUBLE_CLASS, rows, cols, mxCOMPLEX);
        for (std::size_t k = 0; k < count; ++k) {
            mxGetPr(array.get())[k] = re[k];
            mxGetPi(array.get())[k] = im[k];
        }
        return array;
    }
    if (cls == "char") {
        // makeText receives only the characters. With one row, the count check has already made
        // cols equal to the text's length.
        if (rows != 1) throw std::runtime_error("a char array must be one row");
        std::string text;
        for (const Json& v : dataOf(description, "data", count)) text += static_cast<char>(v.get<int>());
        return embedded::makeText(text);
    }
    if (cls == "sparse") {
        // Called only for its check: "data" must be present and be an empty list, whatever the
        // rows and columns.
        dataOf(description, "data", 0);
        return embedded::makeSparse(rows, cols, 1);
    }
    throw std::runtime_error("unknown class " + cls);
}

Json describe(const mxArray* array) {
    const std::size_t count = mxGetM(array) * mxGetN(array);
    Json out;
    Json data = Json::array();
    // Sparse must be tested first, because mxIsDouble is also true of a sparse double array, and
    // reading rows x cols values from it would run past its stored elements.
    if (mxIsSparse(array)) {
        // The host's sparse arrays in these calls hold no elements.
        out["class"] = "sparse";
    } else if (mxIsChar(array)) {
        out["class"] = "char";
        // MATLAB characters are 16-bit units, written here as numeric codes.
        const auto* chars = static_cast<const std::uint16_t*>(mxGetData(array));
        for (std::size_t k = 0; k < count; ++k) data.push_back(chars[k]);
    } else if (mxIsInt32(array)) {
        out["class"] = "int32";
        const auto* values = static_cast<const std::int32_t*>(mxGetData(array));
        for (std::size_t k = 0; k < count; ++k) data.push_back(values[k]);
    } else if (mxIsDouble(array)) {
        out["class"] = mxIsComplex(array) ? "complex" : "double";
        data = hexList(mxGetPr(array), count);
    } else {
        throw std::runtime_error("no JSON description for this class");
    }
    out["rows"] = mxGetM(array);
    out["cols"] = mxGetN(array);
    out["data"] = std::move(data);
    // Tests sparse again because a sparse complex array passes the other two tests. "imag" comes
    // last, as the JSON type keeps insertion order.
    if (mxIsDouble(array) && mxIsComplex(array) && !mxIsSparse(array)) out["imag"] = hexList(mxGetPi(array), count);
    return out;
}

Matrix matrixOf(const Json& description) {
    Matrix m;
    m.rows = sizeOf(description, "rows");
    m.cols = sizeOf(description, "cols");
    // Any "class" in the description is ignored; the data is read as doubles.
    m.values = doublesIn(dataOf(description, "data", static_cast<std::size_t>(m.rows) * m.cols));
    return m;
}

std::vector<Matrix> matricesOf(const Json& list) {
    std::vector<Matrix> out;
    for (const Json& description : list) out.push_back(matrixOf(description));
    return out;
}

Json describeResult(const mxArray* array) {
    // Past this check the class can only be "double", so erasing it below loses nothing.
    if (!mxIsDouble(array) || mxIsComplex(array) || mxIsSparse(array))
        throw std::runtime_error("a result that is not a real double matrix");
    Json out = describe(array);
    out.erase("class");
    return out;
}

Json readFile(const std::string& path) {
    std::ifstream in(path);
    if (!in) throw std::runtime_error("cannot read " + path);
    try {
        return Json::parse(in);
    } catch (const Json::exception& error) {
        // Parse errors are rethrown with the path in front, so callers see the same exception type
        // as for a file that cannot be opened.
        throw std::runtime_error(path + ": " + error.what());
    }
}

}  // namespace array_json
