// Convenience constructors for the arrays that tests and tools pass to MEX files.
#include "embedded_host.h"

#include <cstdint>
#include <cstring>
#include <stdexcept>

namespace embedded {

ArrayPtr makeDoubles(int rows, int cols, const std::vector<double>& values) {
    // The ArrayPtr owns the array from here on, so the throw below still frees it.
    ArrayPtr array(mxCreateDoubleMatrix_700(rows, cols, mxREAL));
    const size_t count = mxGetNumberOfElements(array.get());
    if (!values.empty()) {
        // The copy takes its length from the array, so a 2 x 3 matrix needs exactly 6 values; an
        // empty vector skips this and leaves the zeros.
        if (values.size() != count) throw std::invalid_argument("makeDoubles: wrong number of values");
        std::memcpy(mxGetPr(array.get()), values.data(), count * sizeof(double));
    }
    return array;
}

ArrayPtr makeScalar(double value) { return ArrayPtr(mxCreateDoubleScalar(value)); }

ArrayPtr makeInt32s(int rows, int cols, const std::vector<std::int32_t>& values) {
    ArrayPtr array(mxCreateNumericMatrix_700(rows, cols, mxINT32_CLASS, mxREAL));
    const size_t count = mxGetNumberOfElements(array.get());
    if (!values.empty()) {
        if (values.size() != count) throw std::invalid_argument("makeInt32s: wrong number of values");
        std::memcpy(mxGetData(array.get()), values.data(), count * sizeof(std::int32_t));
    }
    return array;
}

ArrayPtr makeZeros(mxClassID classId, int rows, int cols, mxComplexity complexity) {
    // Logical arrays have their own creation call, which takes no complexity, so that argument is
    // ignored for them.
    if (classId == mxLOGICAL_CLASS) return ArrayPtr(mxCreateLogicalMatrix_700(rows, cols));
    return ArrayPtr(mxCreateNumericMatrix_700(rows, cols, classId, complexity));
}

ArrayPtr makeSparse(int rows, int cols, int nonZeros) {
    return ArrayPtr(mxCreateSparse_700(rows, cols, nonZeros, mxREAL));
}

// Passed as a C string, so the text ends at its first NUL; makeChars keeps such bytes.
ArrayPtr makeText(const std::string& text) { return ArrayPtr(mxCreateString(text.c_str())); }

ArrayPtr makeChars(int rows, int cols, const std::string& chars) {
    ArrayPtr array(mxCreateNumericMatrix_700(rows, cols, mxCHAR_CLASS, mxREAL));
    const size_t count = mxGetNumberOfElements(array.get());
    if (!chars.empty()) {
        if (chars.size() != count) throw std::invalid_argument("makeChars: wrong number of characters");
        auto* stored = static_cast<std::uint16_t*>(mxGetData(array.get()));
        // Each char is widened to a 16-bit element through unsigned char: where char is signed,
        // byte 0xE9 would otherwise become 65513 instead of 233.
        for (size_t i = 0; i < count; ++i) stored[i] = static_cast<unsigned char>(chars[i]);
    }
    return array;
}

std::vector<double> doublesOf(const mxArray* array) {
    // The array must be full and of class double, since one double is read per element; imaginary
    // parts are left out.
    const double* data = mxGetPr(array);
    return std::vector<double>(data, data + mxGetNumberOfElements(array));
}

}  // namespace embedded
