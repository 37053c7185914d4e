// The JSON descriptions of arrays that the test data and the recorded table of
// host calls use: doubles written in the exact text that Python's float.hex
// gives (which the Python and Octave suites read back), and every class the
// table can hold read back with the same class, size and bytes.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

#include "array_json.h"
#include "embedded_host.h"

namespace {

using array_json::Json;

// Comparing bits tells -0.0 from 0.0, which == calls equal, and memcpy reads them without breaking
// the aliasing rules.
std::uint64_t bitsOf(double value) {
    std::uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

// One double and its exact text; the pair is checked in both directions.
struct HexCase {
    double value;
    const char* text;
};

// A normal number has a leading 1 and 13 hexadecimal digits, so 4.0 is 1.0 times 2^2 and ends in
// p+2. Subnormals keep the exponent -1022 with a leading 0: the smallest, 2^-1074, is 2^-52 times
// 2^-1022, hence a single 1 in the thirteenth digit.
TEST(ArrayJson, DoublesAreWrittenAsFloatHexAndReadBackExactly) {
    const double inf = std::numeric_limits<double>::infinity();
    const HexCase cases[] = {
        {4.0, "0x1.0000000000000p+2"},
        {-3.0, "-0x1.8000000000000p+1"},
        {0.1, "0x1.999999999999ap-4"},
        {0.0, "0x0.0p+0"},
        {-0.0, "-0x0.0p+0"},
        {std::numeric_limits<double>::denorm_min(), "0x0.0000000000001p-1022"},
        {std::nextafter(std::numeric_limits<double>::min(), 0.0), "0x0.fffffffffffffp-1022"},
        {std::numeric_limits<double>::min(), "0x1.0000000000000p-1022"},
        {-std::numeric_limits<double>::max(), "-0x1.fffffffffffffp+1023"},
        {inf, "inf"},
        {-inf, "-inf"},
    };
    for (const HexCase& c : cases) {
        EXPECT_EQ(array_json::hexText(c.value), c.text);
        EXPECT_EQ(bitsOf(array_json::doubleOf(Json(c.text))), bitsOf(c.value)) << c.text;
    }
    // The NaN's sign is read with signbit because comparisons can't show it; its payload isn't
    // checked.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_EQ(array_json::hexText(nan), "nan");
    EXPECT_EQ(array_json::hexText(-nan), "-nan");
    EXPECT_TRUE(std::isnan(array_json::doubleOf(Json("-nan"))) && std::signbit(array_json::doubleOf(Json("-nan"))));
    // The reference files may hold plain numbers too.
    EXPECT_EQ(array_json::doubleOf(Json(0.25)), 0.25);
}

TEST(ArrayJson, EveryClassComesBackWithItsClassSizeAndBytes) {
    // The real and imaginary parts are filled through separate pointers. Each holds a value that
    // careless text would lose: -0.0 and 5e-324, the smallest subnormal.
    embedded::ArrayPtr complex = embedded::makeZeros(mxDOUBLE_CLASS, 1, 2, mxCOMPLEX);
    mxGetPr(complex.get())[0] = -0.0;
    mxGetPr(complex.get())[1] = 1.5;
    mxGetPi(complex.get())[0] = 5e-324;
    mxGetPi(complex.get())[1] = -2.0;
    // The empty arrays show that the other dimension survives when one is zero. The smallest int32
    // is written as a difference because 2147483648 doesn't fit an int.
    embedded::ArrayPtr arrays[] = {
        embedded::makeDoubles(2, 3, {0.1, -0.0, 1e300, 5e-324, std::numeric_limits<double>::infinity(), 7}),
        embedded::makeDoubles(0, 4),
        embedded::makeInt32s(3, 2, {0, -1, 2147483647, -2147483647 - 1, 5, 6}),
        embedded::makeInt32s(0, 3),
        embedded::makeText("a'b\n"),
        std::move(complex),
        embedded::makeSparse(3, 4, 1),
    };
    for (const embedded::ArrayPtr& original : arrays) {
        // Through the text of a file, as the readers see it.
        const Json description = Json::parse(array_json::describe(original.get()).dump());
        const embedded::ArrayPtr copy = array_json::arrayOf(description);
        const std::string what = description.dump();
        EXPECT_EQ(mxGetClassID(copy.get()), mxGetClassID(original.get())) << what;
        EXPECT_EQ(mxIsComplex(copy.get()), mxIsComplex(original.get())) << what;
        EXPECT_EQ(mxIsSparse(copy.get()), mxIsSparse(original.get())) << what;
        EXPECT_EQ(mxGetM(copy.get()), mxGetM(original.get())) << what;
        EXPECT_EQ(mxGetN(copy.get()), mxGetN(original.get())) << what;
        // A sparse description carries no data, so class, flags and size are all there is to
        // compare.
        if (!mxIsSparse(original.get())) {
            // Bytes rather than values, so that a lost sign of zero shows.
            EXPECT_EQ(embedded::bytesOf(copy.get()), embedded::bytesOf(original.get())) << what;
        }
    }
}

TEST(ArrayJson, ResultsAreRealDoubleMatrices) {
    const embedded::ArrayPtr result = embedded::makeDoubles(1, 2, {0.5, -1.0});
    const array_json::Matrix m = array_json::matrixOf(array_json::describeResult(result.get()));
    EXPECT_EQ(m.rows, 1);
    EXPECT_EQ(m.cols, 2);
    EXPECT_EQ(m.values, (std::vector<double>{0.5, -1.0}));
    // A result's description leaves out the class, so an int32 array let through would be read
    // back as doubles.
    EXPECT_THROW(array_json::describeResult(embedded::makeInt32s(1, 1, {3}).get()), std::runtime_error);
}

TEST(ArrayJson, MalformedDescriptionsAreRefused) {
    // In order: one value for four elements, two for one, a trailing space, an empty number, no
    // imaginary parts, data in a sparse array, an unknown class and a negative size.
    const char* malformed[] = {
        R"({"class": "double", "rows": 2, "cols": 2, "data": ["0x1.0000000000000p+0"]})",
        R"({"class": "int32", "rows": 1, "cols": 1, "data": [1, 2]})",
        R"({"class": "double", "rows": 1, "cols": 1, "data": ["0x1.0p+0 "]})",
        R"({"class": "double", "rows": 1, "cols": 1, "data": [""]})",
        R"({"class": "complex", "rows": 1, "cols": 1, "data": ["0x0.0p+0"]})",
        R"({"class": "sparse", "rows": 1, "cols": 1, "data": ["0x1.0000000000000p+0"]})",
        R"({"class": "single", "rows": 1, "cols": 1, "data": ["0x0.0p+0"]})",
        R"({"class": "double", "rows": -1, "cols": 1, "data": []})",
    };
    // The parsing happens inside the check too, so a text that isn't valid JSON would pass without
    // testing arrayOf; keep each new one well formed.
    for (const char* text : malformed)
        EXPECT_ANY_THROW(array_json::arrayOf(Json::parse(text))) << text;
}

}  // namespace
