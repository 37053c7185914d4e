// A libFuzzer target for one MEX file, named by FUZZED_FUNCTION at compile
// time: the built MEX file is loaded once through the embedded host and
// called with each input the fuzzer makes. A finding aborts with its reason.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "fuzzed_call.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const embedded::MexModule module(std::string(MEX_DIR) + "/" + FUZZED_FUNCTION + MEX_EXTENSION);
    const fuzzing::DecodedCall call = fuzzing::decodeCall(FUZZED_FUNCTION, data, size);
    const std::string finding = fuzzing::judgeCall(FUZZED_FUNCTION, module, call);
    if (!finding.empty()) {
        std::fprintf(stderr, "%s: %s\n", FUZZED_FUNCTION, finding.c_str());
        std::abort();
    }
    return 0;
}
