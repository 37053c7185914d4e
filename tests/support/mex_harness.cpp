/*
 * Runs MEX functions in-process and turns what they do into GoogleTest results. A call goes from
 * expectRejected through pointersOf into callMex, which gets the loaded module from mexModule and
 * compares the input bytes before and after. The module cache is shared by the whole program.
 * Arrays stay owned by the test, and the raw pointers passed along only borrow them.
 */
#include "mex_harness.h"

#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <sstream>

const embedded::MexModule& mexModule(const std::string& function) {
    static std::map<std::string, std::unique_ptr<embedded::MexModule>> modules;
    auto& module = modules[function];
    // The lookup above inserts a null entry for a new name, and this check fills it, so a load
    // that throws leaves null behind and the next call tries again.
    if (!module)
        module = std::make_unique<embedded::MexModule>(std::string(MEX_DIR) + "/" + function +
                                                       MEX_EXTENSION);
    return *module;
}

embedded::CallResult callMex(const std::string& function, int nlhs,
                             const std::vector<const mxArray*>& inputs, embedded::RaiseMode mode) {
    std::vector<std::vector<unsigned char>> before;
    for (const mxArray* input : inputs) before.push_back(embedded::bytesOf(input));
    embedded::CallResult result = mexModule(function).call(nlhs, inputs, mode);
    // A changed input is reported without ending the test, so the caller still gets the result.
    for (std::size_t i = 0; i < inputs.size(); ++i)
        EXPECT_EQ(embedded::bytesOf(inputs[i]), before[i]) << function << " wrote input " << i + 1;
    return result;
}

::testing::AssertionResult sameDoubles(const std::vector<double>& actual,
                                       const std::vector<double>& expected) {
    if (actual.size() != expected.size())
        return ::testing::AssertionFailure()
               << actual.size() << " values where " << expected.size() << " were expected";
    for (std::size_t k = 0; k < actual.size(); ++k) {
        // NaNs are settled before the byte comparison, which would tell apart two NaNs with
        // different payloads. It also tells +0 from -0.
        if (std::isnan(actual[k]) && std::isnan(expected[k])) continue;
        if (std::memcmp(&actual[k], &expected[k], sizeof(double)) != 0) {
            std::ostringstream out;
            out.precision(17);
            out << "element " << k << " is " << std::hexfloat << actual[k] << " where "
                << expected[k] << " was expected";
            return ::testing::AssertionFailure() << out.str();
        }
    }
    return ::testing::AssertionSuccess();
}

std::string raisedText(const std::function<void()>& action) {
    try {
        action();
    } catch (const embedded::RaisedError& error) {
        return error.text;
    }
    return "";
}

std::vector<const mxArray*> pointersOf(const std::vector<embedded::ArrayPtr>& arrays) {
    std::vector<const mxArray*> pointers;
    for (const auto& array : arrays) pointers.push_back(array.get());
    return pointers;
}

void PrintTo(const RejectedCall& call, std::ostream* os) { *os << call.name; }

CallChange replaceInput(int index, std::function<embedded::ArrayPtr()> make) {
    // make runs each time the change is applied, so a table row used by several tests builds a
    // fresh array for each. The index is not range-checked and must name an existing input.
    return [index, make](std::vector<embedded::ArrayPtr>& inputs, int&) { inputs[index] = make(); };
}

void expectRejected(const std::string& function, std::vector<embedded::ArrayPtr> inputs, int nlhs,
                    const RejectedCall& call, embedded::RaiseMode mode) {
    call.change(inputs, nlhs);
    // The pointers are taken after the change, since it may replace, remove or clear inputs.
    const embedded::CallResult result = callMex(function, nlhs, pointersOf(inputs), mode);
    EXPECT_TRUE(result.failed);
    EXPECT_EQ(result.error, call.message);
    EXPECT_EQ(result.arraysCreated, 0u) << "a rejected call created an array";
}

std::vector<embedded::ArrayPtr> affinityListCall(const std::vector<double>& controls) {
    std::vector<embedded::ArrayPtr> in;
    in.push_back(embedded::makeDoubles(3, 3, {0.9, 0.1, 0.3, 0.2, 0.8, 0.1, 0.4, 0.2, 0.7}));
    in.push_back(embedded::makeInt32s(2, 1, {4, 8}));
    in.push_back(embedded::makeDoubles(2, 1, {1.0, 2.0}));
    in.push_back(embedded::makeInt32s(1, 2, {0, 4}));
    in.push_back(embedded::makeDoubles(1, 1, {0.5}));
    // Stored by column, so the first entry is 0, 8, 7 and the second 8, 0, 2.
    in.push_back(embedded::makeInt32s(4, 3, {0, 8, 1, 2, 8, 0, 3, 6, 7, 2, 5, 6}));
    in.push_back(embedded::makeDoubles(4, 1, {0.9, 0.5, 0.7, 0.3}));
    for (double control : controls) in.push_back(embedded::makeScalar(control));
    return in;
}
