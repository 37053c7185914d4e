// Replays the recorded table of calls (record_host_cases, plain form) on this
// build of the MEX files and the embedded host: every call must give the
// recorded outputs bit for bit (a NaN matches any NaN; tolbin's 32-bit build
// has its own expected score), raise the recorded text verbatim, create as
// many arrays, and leave its inputs unchanged. Each call is made once per
// way out of mexErrMsgTxt named on the command line. Needs nothing but the
// embedded host, so that it builds wherever the MEX files do (32-bit Linux,
// Windows).
//
//   replay_host_cases CASES MEX_DIR MEX_EXTENSION throw|longjump...
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "embedded_host.h"

using embedded::ArrayPtr;

namespace {

struct Matrix {
    std::size_t rows = 0, cols = 0;
    std::vector<double> values;
};

struct RecordedCase {
    std::string function, label;
    int nargout = 0;
    std::vector<ArrayPtr> inputs;
    bool failed = false;
    std::string error;
    std::size_t arraysCreated = 0;
    std::vector<Matrix> outputs;
    std::map<int, Matrix> outputs32;  // a 32-bit build's outputs, where they differ
};

double fromBits(const std::string& hex) {
    const std::uint64_t bits = std::strtoull(hex.c_str(), nullptr, 16);
    double value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

std::string fromHexText(const std::string& hex) {
    std::string text;
    if (hex == "-") return text;
    for (std::size_t k = 0; k + 1 < hex.size(); k += 2)
        text += static_cast<char>(std::strtoul(hex.substr(k, 2).c_str(), nullptr, 16));
    return text;
}

Matrix readMatrix(std::istream& in) {
    Matrix m;
    in >> m.rows >> m.cols;
    m.values.resize(m.rows * m.cols);
    std::string bits;
    for (double& v : m.values) {
        in >> bits;
        v = fromBits(bits);
    }
    return m;
}

ArrayPtr readArray(std::istream& in) {
    std::string kind;
    std::size_t rows = 0, cols = 0;
    in >> kind >> rows >> cols;
    const int r = static_cast<int>(rows), c = static_cast<int>(cols);
    const std::size_t count = rows * cols;
    if (kind == "sparse") return embedded::makeSparse(r, c, 1);
    if (kind == "int32") {
        std::vector<std::int32_t> values(count);
        for (auto& v : values) in >> v;
        return embedded::makeInt32s(r, c, values);
    }
    if (kind == "char") {
        std::string text;
        for (std::size_t k = 0; k < count; ++k) {
            unsigned code = 0;
            in >> code;
            text += static_cast<char>(code);
        }
        return embedded::makeText(text);
    }
    if (kind == "double") {
        std::vector<double> values(count);
        std::string bits;
        for (auto& v : values) {
            in >> bits;
            v = fromBits(bits);
        }
        return embedded::makeDoubles(r, c, values);
    }
    throw std::runtime_error("unknown array kind " + kind);
}

std::vector<RecordedCase> readCases(const std::string& path) {
    std::ifstream file(path);
    std::string line;
    if (!std::getline(file, line) || line != "graphmatch-host-cases 1")
        throw std::runtime_error(path + " is not a table of recorded calls");
    std::vector<RecordedCase> cases;
    while (std::getline(file, line)) {
        std::istringstream in(line);
        std::string item;
        in >> item;
        if (item == "case") {
            cases.emplace_back();
            std::size_t inputs = 0;
            in >> cases.back().function >> cases.back().nargout >> inputs;
            std::getline(in >> std::ws, cases.back().label);
            continue;
        }
        if (cases.empty()) throw std::runtime_error(path + ": item before the first case");
        RecordedCase& c = cases.back();
        if (item == "in") {
            c.inputs.push_back(readArray(in));
        } else if (item == "error") {
            std::string text;
            in >> c.arraysCreated >> text;
            c.failed = true;
            c.error = fromHexText(text);
        } else if (item == "ok") {
            in >> c.arraysCreated;
        } else if (item == "out") {
            c.outputs.push_back(readMatrix(in));
        } else if (item == "out32") {
            int k = 0;
            in >> k;
            c.outputs32[k] = readMatrix(in);
        } else if (item != "end") {
            throw std::runtime_error(path + ": unknown item " + item);
        }
        if (!in && item != "end") throw std::runtime_error(path + ": malformed line: " + line);
    }
    return cases;
}

bool sameBits(double a, double b) {
    if (std::isnan(a) && std::isnan(b)) return true;
    return std::memcmp(&a, &b, sizeof a) == 0;
}

std::string printable(const std::string& text) {
    std::string out;
    for (char ch : text) out += ch == '\n' ? std::string("\\n") : std::string(1, ch);
    return out;
}

// The differences between a call and its record; empty when they agree.
std::vector<std::string> compare(const RecordedCase& c, const embedded::CallResult& result) {
    std::vector<std::string> problems;
    if (result.failed != c.failed || result.error != c.error)
        problems.push_back("raised \"" + printable(result.error) + "\" where \"" + printable(c.error) +
                           "\" was recorded");
    if (result.arraysCreated != c.arraysCreated)
        problems.push_back("created " + std::to_string(result.arraysCreated) + " arrays where " +
                           std::to_string(c.arraysCreated) + " were recorded");
    if (c.failed || result.failed) return problems;
    for (std::size_t k = 0; k < c.outputs.size(); ++k) {
        const auto found = c.outputs32.find(static_cast<int>(k));
        const Matrix& expected =
            sizeof(void*) == 4 && found != c.outputs32.end() ? found->second : c.outputs[k];
        const mxArray* actual = result.outputs.at(k).get();
        if (!actual || mxGetM(actual) != expected.rows || mxGetN(actual) != expected.cols) {
            problems.push_back("output " + std::to_string(k + 1) + " has the wrong size");
            continue;
        }
        const std::vector<double> values = embedded::doublesOf(actual);
        for (std::size_t e = 0; e < values.size(); ++e)
            if (!sameBits(values[e], expected.values[e])) {
                std::ostringstream out;
                out << std::hexfloat << "output " << k + 1 << " element " << e << " is " << values[e]
                    << " where " << expected.values[e] << " was recorded";
                problems.push_back(out.str());
                break;
            }
    }
    return problems;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 5) {
        std::cerr << "usage: replay_host_cases CASES MEX_DIR MEX_EXTENSION throw|longjump...\n";
        return 2;
    }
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
        std::map<std::string, std::unique_ptr<embedded::MexModule>> modules;
        std::size_t failures = 0, calls = 0;
        for (const RecordedCase& c : cases) {
            auto& module = modules[c.function];
            if (!module)
                module = std::make_unique<embedded::MexModule>(std::string(argv[2]) + "/" + c.function + argv[3]);
            std::vector<const mxArray*> inputs;
            std::vector<std::vector<unsigned char>> before;
            for (const auto& input : c.inputs) {
                inputs.push_back(input.get());
                before.push_back(embedded::bytesOf(input.get()));
            }
            for (const auto& [modeName, mode] : modes) {
                const embedded::CallResult result = module->call(c.nargout, inputs, mode);
                ++calls;
                std::vector<std::string> problems = compare(c, result);
                for (std::size_t k = 0; k < inputs.size(); ++k)
                    if (embedded::bytesOf(inputs[k]) != before[k])
                        problems.push_back("input " + std::to_string(k + 1) + " was written");
                for (const std::string& problem : problems)
                    std::cout << c.function << " (" << c.label << ", " << modeName << "): " << problem << "\n";
                if (!problems.empty()) ++failures;
            }
        }
        std::cout << calls << " calls of " << cases.size() << " recorded cases on a " << 8 * sizeof(void*)
                  << "-bit build: " << (failures ? std::to_string(failures) + " differ" : "all agree") << "\n";
        return cases.empty() || failures ? 1 : 0;
    } catch (const std::exception& error) {
        std::cout << "replay failed: " << error.what() << "\n";
        return 1;
    }
}
