// The committed seed corpus of every fuzz target, replayed as ordinary
// tests: each file decodes into a call that must end as the fuzz target
// requires (a normal return of the documented shape, or a one-line error).
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fuzzed_call.h"

namespace {

class SeedCorpus : public ::testing::TestWithParam<std::string> {};

// The manifest's functions, as the build passes them (comma-separated).
std::vector<std::string> manifestFunctions() {
    std::vector<std::string> names;
    std::string list = MEX_FUNCTION_NAMES;
    for (std::size_t start = 0; start <= list.size();) {
        const std::size_t comma = std::min(list.find(',', start), list.size());
        names.push_back(list.substr(start, comma - start));
        start = comma + 1;
    }
    return names;
}

TEST_P(SeedCorpus, EveryCallEndsAsTheFuzzTargetRequires) {
    const std::string function = GetParam();
    const embedded::MexModule module(std::string(MEX_DIR) + "/" + function + MEX_EXTENSION);
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(std::string(FUZZ_CORPUS_DIR) + "/" + function))
        files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    ASSERT_GE(files.size(), 5u);
    std::size_t accepted = 0, large = 0, largeAccepted = 0;
    for (const auto& file : files) {
        std::ifstream in(file, std::ios::binary);
        const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const fuzzing::DecodedCall call = fuzzing::decodeCall(function, bytes.data(), bytes.size());
        EXPECT_EQ(fuzzing::judgeCall(function, module, call), "") << file.filename();
        std::vector<const mxArray*> inputs;
        for (const auto& input : call.inputs) inputs.push_back(input.get());
        const bool ok = !module.call(call.nlhs, inputs).failed;
        accepted += ok ? 1 : 0;
        // The third byte's bits 1 to 3, all set, select the large-shape mode.
        if (bytes.size() > 2 && (bytes[2] & 0x0E) == 0x0E) {
            ++large;
            largeAccepted += ok ? 1 : 0;
        }
    }
    // The seeds reach the core as well as the checks, in both modes.
    EXPECT_GE(accepted, 2u);
    EXPECT_LT(accepted, files.size());
    EXPECT_GE(largeAccepted, 1u);
    EXPECT_LT(largeAccepted, large);
}

INSTANTIATE_TEST_SUITE_P(Functions, SeedCorpus, ::testing::ValuesIn(manifestFunctions()),
                         [](const auto& info) { return info.param; });

}  // namespace
