// A libFuzzer target for one MEX file, named by FUZZED_FUNCTION at compile
// time: the built MEX file is loaded once through the embedded host and
// called with each input the fuzzer makes. A finding aborts with its reason.
// GRAPHMATCH_FUZZ_SHAPES=small or large decodes every input in that shape
// mode (tools/run-fuzzers.sh gives each its share of the time); unset, the
// input's flags byte chooses.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "fuzzed_call.h"

namespace {

fuzzing::Shapes shapesAsked() {
    const char* asked = std::getenv("GRAPHMATCH_FUZZ_SHAPES");
    if (asked == nullptr || *asked == '\0') return fuzzing::Shapes::AsFlagsSay;
    if (std::string(asked) == "small") return fuzzing::Shapes::SmallOnly;
    if (std::string(asked) == "large") return fuzzing::Shapes::LargeOnly;
    std::fprintf(stderr, "GRAPHMATCH_FUZZ_SHAPES should be small or large, not %s\n", asked);
    std::exit(2);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const embedded::MexModule module(std::string(MEX_DIR) + "/" + FUZZED_FUNCTION + MEX_EXTENSION);
    static const fuzzing::Shapes shapes = shapesAsked();
    const fuzzing::DecodedCall call = fuzzing::decodeCall(FUZZED_FUNCTION, data, size, shapes);
    const std::string finding = fuzzing::judgeCall(FUZZED_FUNCTION, module, call);
    if (!finding.empty()) {
        std::fprintf(stderr, "%s: %s\n", FUZZED_FUNCTION, finding.c_str());
        std::abort();
    }
    return 0;
}
