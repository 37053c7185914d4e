// Replays the recorded table of calls (record_host_cases' JSON) on this
// build of the MEX files and the embedded host: every call must give the
// recorded outputs bit for bit (a NaN matches any NaN; tolbin's 32-bit build
// has its own expected score), raise the recorded text verbatim, create as
// many arrays, and leave its inputs unchanged. Each call is made once per
// way out of mexErrMsgTxt named on the command line. Needs nothing but the
// embedded host, so that it builds wherever the MEX files do (32-bit Linux,
// Windows).
//
//   replay_host_cases CASES.json MEX_DIR MEX_EXTENSION throw|longjump...
#include <cmath>
#include <cstdint>
#include <cstring>
#include <iostream>
#include <map>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "array_json.h"
#include "embedded_host.h"

using array_json::Matrix;
using embedded::ArrayPtr;

namespace {

// One entry of the table as read back. If failed is set, error holds the text and the output
// fields stay empty; otherwise error is empty and outputs is filled.
struct RecordedCase {
    std::string function, label;
    int nargout = 0;
    std::vector<ArrayPtr> inputs;
    bool failed = false;
    std::string error;
    std::size_t arraysCreated = 0;
    std::vector<Matrix> outputs;
    std::vector<Matrix> outputs32;  // a 32-bit build's outputs, where they differ
    // For the outputs after the first: the relative difference allowed on
    // another build (0: none).
    double tolerance = 0.0;
};

// Reads the whole table before any call is made, so a malformed entry stops the replay at the
// start. The at() lookups throw when a required key is absent.
std::vector<RecordedCase> readCases(const std::string& path) {
    const array_json::Json root = array_json::readFile(path);
    std::vector<RecordedCase> cases;
    for (const array_json::Json& entry : root.at("cases")) {
        RecordedCase c;
        try {
            c.function = entry.at("function").get<std::string>();
            c.label = entry.at("label").get<std::string>();
            c.nargout = entry.at("nargout").get<int>();
            for (const array_json::Json& input : entry.at("inputs")) c.inputs.push_back(array_json::arrayOf(input));
            c.arraysCreated = entry.at("arrays_created").get<std::size_t>();
            // Decided by the key alone. A rejected match_points case also carries a "tolerance",
            // which is left unread because there are no outputs to apply it to.
            c.failed = entry.contains("error");
            if (c.failed) {
                c.error = entry.at("error").get<std::string>();
            } else {
                c.outputs = array_json::matricesOf(entry.at("outputs"));
                if (entry.contains("tolerance")) c.tolerance = entry.at("tolerance").get<double>();
                if (entry.contains("outputs_32bit_order"))
                    c.outputs32 = array_json::matricesOf(entry.at("outputs_32bit_order"));
            }
        } catch (const std::exception& error) {
            // Finished cases are already in the vector, so its size plus one is the number of the
            // case at hand, counted from 1: an error in the third entry finds two stored and says
            // "case 3".
            throw std::runtime_error(path + ": case " + std::to_string(cases.size() + 1) + ": " + error.what());
        }
        cases.push_back(std::move(c));
    }
    return cases;
}

bool sameBits(double a, double b) {
    // NaNs may differ in sign and payload from one build to another, so two of them match without
    // a look at their bytes.
    if (std::isnan(a) && std::isnan(b)) return true;
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// Writes a line break as a backslash and an n, which keeps a report on one line even if an error
// text spans several.
std::string printable(const std::string& text) {
    std::string out;
    for (char ch : text) out += ch == '\n' ? std::string("\\n") : std::string(1, ch);
    return out;
}

// The differences between a call and its record; empty when they agree.
std::vector<std::string> compare(const RecordedCase& c, const embedded::CallResult& result) {
    // Differences are collected, not thrown, so one call can report a wrong text and a wrong array
    // count together.
    std::vector<std::string> problems;
    if (result.failed != c.failed || result.error != c.error)
        problems.push_back("raised \"" + printable(result.error) + "\" where \"" + printable(c.error) +
                           "\" was recorded");
    if (result.arraysCreated != c.arraysCreated)
        problems.push_back("created " + std::to_string(result.arraysCreated) + " arrays where " +
                           std::to_string(c.arraysCreated) + " were recorded");
    // Outputs can be compared only if both sides have them. A call that failed on one side alone
    // has been reported above.
    if (c.failed || result.failed) return problems;
    for (std::size_t k = 0; k < c.outputs.size(); ++k) {
        // The pointer size tells a 32-bit build. An output without an entry of its own in
        // outputs32 falls back to the common record.
        const Matrix& expected = sizeof(void*) == 4 && k < c.outputs32.size() ? c.outputs32[k] : c.outputs[k];
        const mxArray* actual = result.outputs.at(k).get();
        // The size has to match before the elements are compared, since the loop below indexes the
        // recorded values by the actual count.
        if (!actual || mxGetM(actual) != static_cast<std::size_t>(expected.rows) ||
            mxGetN(actual) != static_cast<std::size_t>(expected.cols)) {
            problems.push_back("output " + std::to_string(k + 1) + " has the wrong size");
            continue;
        }
        const std::vector<double> values = embedded::doublesOf(actual);
        // The first output gets no allowance, whatever the case's tolerance; for match_points that
        // is the matching itself, and the confidences come after it.
        const double tolerance = k > 0 ? c.tolerance : 0.0;
        // The allowance scales with the larger magnitude: at 1e-12, values near 0.5 may differ by
        // about 5e-13. A NaN against a number fails both tests, because comparisons with NaN are
        // false.
        const auto agree = [&](double a, double b) {
            return sameBits(a, b) || std::fabs(a - b) <= tolerance * std::fmax(std::fabs(a), std::fabs(b));
        };
        for (std::size_t e = 0; e < values.size(); ++e)
            if (!agree(values[e], expected.values[e])) {
                std::ostringstream out;
                // Hexadecimal floats show a double exactly, so a difference in the last bit is
                // visible in the message.
                out << std::hexfloat << "output " << k + 1 << " element " << e << " is " << values[e]
                    << " where " << expected.values[e] << " was recorded";
                problems.push_back(out.str());
                // The first differing element is enough for an output; the next output is still
                // checked.
                break;
            }
    }
    return problems;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 5) {
        std::cerr << "usage: replay_host_cases CASES.json MEX_DIR MEX_EXTENSION throw|longjump...\n";
        return 2;
    }
    // The modes are parsed before the table is read, so a misspelt one ends the program with
    // status 2 and no calls made. A mode named twice is run twice.
    std::vector<std::pair<std::string, embedded::RaiseMode>> modes;
    for (int a = 4; a < argc; ++a) {
        const std::string name = argv[a];
        if (name == "throw") modes.emplace_back(name, embedded::RaiseMode::Throw);
        else if (name == "longjump") modes.emplace_back(name, embedded::RaiseMode::LongJump);
        else {
            std::cerr << "unknown way out of mexErrMsgTxt: " << name << "\n";
            return 2;
        }
    }
    try {
        const std::vector<RecordedCase> cases = readCases(argv[1]);
        // Modules stay loaded until the end, one per function, so later calls meet whatever state
        // earlier ones left in them, including calls that ended in an error.
        std::map<std::string, std::unique_ptr<embedded::MexModule>> modules;
        std::size_t failures = 0, calls = 0;
        for (const RecordedCase& c : cases) {
            // A reference to the map's slot, which is null the first time a function turns up and
            // is filled just below.
            auto& module = modules[c.function];
            if (!module)
                module = std::make_unique<embedded::MexModule>(std::string(argv[2]) + "/" + c.function + argv[3]);
            std::vector<const mxArray*> inputs;
            std::vector<std::vector<unsigned char>> before;
            for (const auto& input : c.inputs) {
                inputs.push_back(input.get());
                // Copied once, before the first mode. All modes share the same arrays, so a write
                // made under the first one is reported again under the next.
                before.push_back(embedded::bytesOf(input.get()));
            }
            for (const auto& [modeName, mode] : modes) {
                const embedded::CallResult result = module->call(c.nargout, inputs, mode);
                ++calls;
                std::vector<std::string> problems = compare(c, result);
                // Checked for rejected calls too, since a call can write to an input before it
                // raises its error.
                for (std::size_t k = 0; k < inputs.size(); ++k)
                    if (embedded::bytesOf(inputs[k]) != before[k])
                        problems.push_back("input " + std::to_string(k + 1) + " was written");
                for (const std::string& problem : problems)
                    std::cout << c.function << " (" << c.label << ", " << modeName << "): " << problem << "\n";
                // Counts calls, not problems: a call with three differences adds one.
                if (!problems.empty()) ++failures;
            }
        }
        std::cout << calls << " calls of " << cases.size() << " recorded cases on a " << 8 * sizeof(void*)
                  << "-bit build: " << (failures ? std::to_string(failures) + " differ" : "all agree") << "\n";
        // An empty table counts as a failure, or a run that compared nothing would pass.
        return cases.empty() || failures ? 1 : 0;
    } catch (const std::exception& error) {
        std::cout << "replay failed: " << error.what() << "\n";
        return 1;
    }
}
