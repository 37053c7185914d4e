// A libFuzzer target for read_points: the fuzzer's bytes are the text of a
// point file, which the built MEX file, loaded once through the embedded
// host, reads. The first byte chooses the call: bit 0 asks for the ids
// (column 1), bit 1 for columns 2 and 3 (else the file's two columns, or the
// two besides the ids), bit 2 leaves a refused call by a long jump. The call
// must end either with an n-by-2 real double matrix (and, asked for, an
// n-by-1 cell of ids) or with a one-line error of read_points' identifiers.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <unistd.h>

#include "embedded_host.h"

namespace {

std::string judge(const embedded::MexModule& module, const std::string& path, unsigned flags) {
    std::vector<embedded::ArrayPtr> owned;
    owned.push_back(embedded::makeText(path));
    if (flags & 2) {
        owned.push_back(embedded::makeText("Columns"));
        owned.push_back(embedded::makeDoubles(1, 2, {2.0, 3.0}));
    }
    const bool ids = flags & 1;
    if (ids) {
        owned.push_back(embedded::makeText("Ids"));
        owned.push_back(embedded::makeScalar(1.0));
    }
    std::vector<const mxArray*> inputs;
    for (const auto& input : owned) inputs.push_back(input.get());
    const embedded::RaiseMode mode = flags & 4 ? embedded::RaiseMode::LongJump : embedded::RaiseMode::Throw;
    const embedded::CallResult result = module.call(ids ? 2 : 1, inputs, mode);
    if (result.failed) {
        const std::string& text = result.error;
        if (text.empty() || text.back() != '\n' || text.find('\n') != text.size() - 1)
            return "error text is not one line ending in one newline: \"" + text + "\"";
        if (result.identifier.rfind("graphmatch:read_points:", 0) != 0)
            return "error identifier \"" + result.identifier + "\"";
        if (result.arraysCreated != 0) return "a refused call created " + std::to_string(result.arraysCreated) + " arrays";
        return "";
    }
    const mxArray* points = result.outputs.empty() ? nullptr : result.outputs[0].get();
    if (!points || !mxIsDouble(points) || mxIsComplex(points) || mxIsSparse(points) || mxGetN(points) != 2)
        return "output 1 is not an n-by-2 real double matrix";
    if (ids) {
        const mxArray* names = result.outputs.size() > 1 ? result.outputs[1].get() : nullptr;
        if (!names || !mxIsCell(names) || mxGetM(names) != mxGetM(points) || mxGetN(names) != 1)
            return "output 2 is not an n-by-1 cell of ids";
    }
    return "";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const embedded::MexModule module(std::string(MEX_DIR) + "/read_points" + MEX_EXTENSION);
    static const std::string path = "/tmp/graphmatch-fuzz-read-points-" + std::to_string(getpid()) + ".csv";
    const unsigned flags = size > 0 ? data[0] : 0;
    {
        std::ofstream file(path, std::ios::binary | std::ios::trunc);
        if (size > 1) file.write(reinterpret_cast<const char*>(data + 1), static_cast<std::streamsize>(size - 1));
    }
    const std::string finding = judge(module, path, flags);
    if (!finding.empty()) {
        std::fprintf(stderr, "read_points: %s\n", finding.c_str());
        std::abort();
    }
    return 0;
}
