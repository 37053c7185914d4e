// Runs a table of calls of the four MEX files through the embedded host and
// writes them, inputs and exact results (or error texts), as an Octave
// function returning a cell array of cases. The Octave suite replays each
// call in Octave and requires the same bits. With a second file name it also
// writes the table in a plain text form (see writePlainCase) that the replay
// program reads on every other build (32-bit Linux, Windows under Wine) and
// the Python suite replays.
//
//   record_host_cases OUTPUT.m [OUTPUT.cases]
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "embedded_host.h"
#include "third_order_score.h"
#include "vectors.h"

using namespace graphmatch;  // the cores

using embedded::ArrayPtr;
using embedded::makeDoubles;
using embedded::makeInt32s;
using embedded::makeScalar;

namespace {

struct Case {
    std::string function, label;
    int nargout;
    std::vector<ArrayPtr> inputs;
};

// An Octave string expression for `text`; line breaks become char(10).
std::string quoted(const std::string& text) {
    std::string out = "['";
    for (char c : text) {
        if (c == '\'') out += "''";
        else if (c == '\n') out += "' char(10) '";
        else out += c;
    }
    return out + "']";
}

std::string hexBits(double value) {
    std::uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    char text[17];
    std::snprintf(text, sizeof text, "%016" PRIx64, bits);
    return text;
}

std::string literal(const mxArray* a) {
    const auto rows = mxGetM(a), cols = mxGetN(a), count = rows * cols;
    std::ostringstream out;
    if (mxIsSparse(a)) {
        out << "sparse(" << rows << ", " << cols << ")";
    } else if (mxIsChar(a)) {
        const auto* chars = static_cast<const std::uint16_t*>(mxGetData(a));
        std::string text;
        for (std::size_t k = 0; k < count; ++k) text += static_cast<char>(chars[k]);
        out << quoted(text);
    } else if (mxIsInt32(a)) {
        if (count == 0) return "zeros(" + std::to_string(rows) + ", " + std::to_string(cols) + ", 'int32')";
        const auto* values = static_cast<const std::int32_t*>(mxGetData(a));
        out << "int32(reshape([";
        for (std::size_t k = 0; k < count; ++k) out << (k ? " " : "") << values[k];
        out << "], " << rows << ", " << cols << "))";
    } else if (mxIsDouble(a)) {
        if (count == 0) return "zeros(" + std::to_string(rows) + ", " + std::to_string(cols) + ")";
        out << "reshape(hex2num({";
        const double* values = mxGetPr(a);
        for (std::size_t k = 0; k < count; ++k) out << (k ? "; " : "") << "'" << hexBits(values[k]) << "'";
        out << "}), " << rows << ", " << cols << ")";
    } else {
        throw std::runtime_error("no literal for this class");
    }
    return out.str();
}

std::vector<std::int32_t> randomIndices(std::mt19937& random, std::size_t count, std::int32_t limit) {
    std::uniform_int_distribution<std::int32_t> pick(0, limit - 1);
    std::vector<std::int32_t> out(count);
    for (auto& v : out) v = pick(random);
    return out;
}

std::vector<double> randomValues(std::mt19937& random, std::size_t count) {
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    std::vector<double> out(count);
    for (auto& v : out) v = unit(random);
    return out;
}

// The nine or ten inputs of a matcher call on an M x N problem.
std::vector<ArrayPtr> matcherInputs(std::mt19937& random, int M, int N, int c1, int c2, int c3, bool tenth,
                                    std::vector<double> controls) {
    const int K = M * N;
    std::vector<ArrayPtr> in;
    in.push_back(makeDoubles(M, N, randomValues(random, static_cast<std::size_t>(K))));
    in.push_back(makeInt32s(c1, 1, randomIndices(random, c1, K)));
    in.push_back(makeDoubles(c1, 1, randomValues(random, c1)));
    in.push_back(makeInt32s(c2, 2, randomIndices(random, 2 * c2, K)));
    in.push_back(makeDoubles(c2, 1, randomValues(random, c2)));
    in.push_back(makeInt32s(c3, 3, randomIndices(random, 3 * c3, K)));
    in.push_back(makeDoubles(c3, 1, randomValues(random, c3)));
    if (tenth) in.push_back(makeScalar(0));
    for (double v : controls) in.push_back(makeScalar(v));
    return in;
}

std::vector<Case> tableOfCases() {
    std::vector<Case> cases;
    for (const char* function : {"dravel", "sunmere", "tolbin", "ostrane"})
        for (ReferenceCase& r : loadReferenceCases(function))
            cases.push_back({function, r.label, static_cast<int>(r.outputs.size()), std::move(r.inputs)});

    std::mt19937 random(20261222);
    const auto add = [&](const std::string& f, const std::string& label, int nargout, std::vector<ArrayPtr> in) {
        cases.push_back({f, label, nargout, std::move(in)});
    };
    add("dravel", "random 4 x 4", 1, matcherInputs(random, 4, 4, 2, 2, 40, false, {60, 0.2}));
    add("dravel", "random 3 x 5", 1, matcherInputs(random, 3, 5, 0, 0, 30, false, {25.9, 0.7}));
    add("dravel", "random 6 x 2", 1, matcherInputs(random, 6, 2, 1, 0, 15, false, {40, 0.0}));
    for (double mode : {0.0, 1.0, 2.0, 3.0, -1.0})
        for (double weighted : {0.0, 1.0})
            add("sunmere", "random 4 x 3, mode " + std::to_string(mode) + ", weighted " + std::to_string(weighted),
                2, matcherInputs(random, 4, 3, 3, 5, 12, true, {weighted, mode}));
    {
        std::vector<ArrayPtr> in;
        in.push_back(makeInt32s(50, 3, randomIndices(random, 150, 20)));
        in.push_back(makeDoubles(50, 1, randomValues(random, 50)));
        in.push_back(makeDoubles(4, 5, randomValues(random, 20)));
        add("tolbin", "random 50 entries", 1, std::move(in));
    }
    {
        std::vector<ArrayPtr> in;
        in.push_back(makeDoubles(2, 6, randomValues(random, 12)));
        in.push_back(makeDoubles(2, 5, randomValues(random, 10)));
        in.push_back(makeInt32s(3, 7, randomIndices(random, 21, 6)));
        in.push_back(makeDoubles(0, 0));
        add("ostrane", "random 6 and 5 points", 2, std::move(in));
    }

    // Rejected calls: Octave must show the same texts.
    {
        auto in = matcherInputs(random, 3, 3, 1, 1, 4, false, {10, 0.5});
        in.pop_back();
        add("dravel", "eight inputs", 1, std::move(in));
    }
    add("dravel", "no output", 0, matcherInputs(random, 3, 3, 1, 1, 4, false, {10, 0.5}));
    {
        auto in = matcherInputs(random, 3, 3, 1, 1, 4, false, {10, 0.5});
        in[5] = makeDoubles(4, 3);
        add("dravel", "double third-order indices", 1, std::move(in));
    }
    {
        auto in = matcherInputs(random, 3, 3, 1, 1, 4, false, {10, 0.5});
        in[5] = makeInt32s(4, 3, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 0, 1});
        add("dravel", "index past the candidates", 1, std::move(in));
    }
    {
        auto in = matcherInputs(random, 3, 3, 1, 1, 4, false, {10, 0.5});
        in[0] = embedded::makeSparse(3, 3, 1);
        add("dravel", "sparse assignment", 1, std::move(in));
    }
    {
        auto in = matcherInputs(random, 3, 3, 2, 1, 4, true, {1, 2});
        in[2] = makeDoubles(3, 1);
        add("sunmere", "value rows differ from index rows", 2, std::move(in));
    }
    add("sunmere", "one output", 1, matcherInputs(random, 3, 3, 1, 1, 4, true, {1, 2}));
    {
        auto in = matcherInputs(random, 3, 3, 1, 1, 4, true, {1, 2});
        in[7] = makeInt32s(1, 1);
        add("sunmere", "int32 eighth input", 2, std::move(in));
    }
    {
        std::vector<ArrayPtr> in;
        in.push_back(makeInt32s(1, 3, {0, 1, 2}));
        in.push_back(makeDoubles(1, 1, {1.0}));
        add("tolbin", "two inputs", 1, std::move(in));
    }
    {
        std::vector<ArrayPtr> in;
        in.push_back(makeInt32s(1, 3, {0, 1, 4}));
        in.push_back(makeDoubles(1, 1, {1.0}));
        in.push_back(makeDoubles(2, 2, {1, 2, 3, 4}));
        add("tolbin", "index past the assignment", 1, std::move(in));
    }
    {
        std::vector<ArrayPtr> in;
        in.push_back(makeDoubles(3, 2));
        in.push_back(makeDoubles(2, 2));
        in.push_back(makeInt32s(3, 1, {0, 1, 2}));
        in.push_back(makeDoubles(0, 0));
        add("ostrane", "three-row point set", 2, std::move(in));
    }
    {
        std::vector<ArrayPtr> in;
        in.push_back(makeDoubles(2, 2));
        in.push_back(makeDoubles(2, 2));
        in.push_back(makeDoubles(3, 1, {0, 1, 1}));
        in.push_back(makeDoubles(0, 0));
        add("ostrane", "double triangle list", 2, std::move(in));
    }
    return cases;
}

std::string hexText(const std::string& text) {
    std::string out;
    char byte[3];
    for (unsigned char c : text) {
        std::snprintf(byte, sizeof byte, "%02x", c);
        out += byte;
    }
    return out.empty() ? "-" : out;
}

std::string plainArray(const mxArray* a) {
    const auto rows = mxGetM(a), cols = mxGetN(a), count = rows * cols;
    std::ostringstream out;
    const char* kind = mxIsSparse(a) ? "sparse" : mxIsChar(a) ? "char" : mxIsInt32(a) ? "int32"
                     : mxIsDouble(a) && !mxIsComplex(a) ? "double" : nullptr;
    if (!kind) throw std::runtime_error("no plain form for this class");
    out << kind << ' ' << rows << ' ' << cols;
    if (mxIsSparse(a)) return out.str();
    for (std::size_t k = 0; k < count; ++k) {
        if (mxIsChar(a)) out << ' ' << static_cast<const std::uint16_t*>(mxGetData(a))[k];
        else if (mxIsInt32(a)) out << ' ' << static_cast<const std::int32_t*>(mxGetData(a))[k];
        else out << ' ' << hexBits(mxGetPr(a)[k]);
    }
    return out.str();
}

// One case in the plain form, a line per item:
//   case FUNCTION NARGOUT NINPUTS LABEL
//   in KIND ROWS COLS VALUES...      (double: IEEE bits in hex; int32, char: decimal; sparse: no values)
//   error ARRAYS_CREATED TEXT_IN_HEX  or  ok ARRAYS_CREATED
//   out ROWS COLS BITS...            (one line per output)
//   out32 K ROWS COLS BITS...        (output K of a 32-bit build, where it differs in kind)
//   end
void writePlainCase(std::ostream& out, const Case& c, const embedded::CallResult& result) {
    out << "case " << c.function << ' ' << c.nargout << ' ' << c.inputs.size() << ' ' << c.label << '\n';
    for (const auto& input : c.inputs) out << "in " << plainArray(input.get()) << '\n';
    if (result.failed) {
        out << "error " << result.arraysCreated << ' ' << hexText(result.error) << '\n';
    } else {
        out << "ok " << result.arraysCreated << '\n';
        for (int k = 0; k < c.nargout; ++k)
            out << "out " << plainArray(result.outputs[k].get()).substr(sizeof "double") << '\n';
        // tolbin's 32-bit build multiplies the factors of each term in its own order.
        if (c.function == "tolbin" && c.nargout > 0) {
            const mxArray* indices = c.inputs[0].get();
            double score = 0.0;
            thirdOrderScoreInOrder(static_cast<const std::int32_t*>(mxGetData(indices)), mxGetPr(c.inputs[1].get()),
                                   static_cast<std::int32_t>(mxGetM(indices)), mxGetPr(c.inputs[2].get()), &score,
                                   FactorOrder::PairFirst);
            out << "out32 0 1 1 " << hexBits(score) << '\n';
        }
    }
    out << "end\n";
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2 && argc != 3) {
        std::cerr << "usage: record_host_cases OUTPUT.m [OUTPUT.cases]\n";
        return 2;
    }
    const std::string path = argv[1];
    std::string name = path.substr(path.find_last_of('/') + 1);
    name = name.substr(0, name.rfind('.'));

    std::ostringstream out;
    out << "function cases = " << name << "()\n"
        << "% Calls of the toolbox's MEX files and their results in the embedded host,\n"
        << "% written by record_host_cases. Doubles are IEEE bit patterns (hex2num).\n"
        << "cases = {};\n";
    std::ostringstream plain;
    plain << "graphmatch-host-cases 1\n";
    for (const Case& c : tableOfCases()) {
        const embedded::MexModule module(std::string(MEX_DIR) + "/" + c.function + MEX_EXTENSION);
        std::vector<const mxArray*> inputs;
        for (const auto& input : c.inputs) inputs.push_back(input.get());
        const embedded::CallResult result = module.call(c.nargout, inputs);

        out << "c = struct('function', " << quoted(c.function) << ", 'label', " << quoted(c.label)
            << ", 'nargout', " << c.nargout << ");\n";
        out << "c.inputs = {";
        for (std::size_t k = 0; k < inputs.size(); ++k) out << (k ? ", ..." : "...") << "\n  " << literal(inputs[k]);
        out << "};\n";
        out << "c.error = " << (result.failed ? quoted(result.error) : "''") << ";\n";
        out << "c.outputs = {";
        if (!result.failed)
            for (int k = 0; k < c.nargout; ++k) out << (k ? ", ..." : "...") << "\n  " << literal(result.outputs[k].get());
        out << "};\n";
        out << "cases{end + 1} = c;\n";
        writePlainCase(plain, c, result);
    }
    std::ofstream file(path);
    file << out.str();
    if (argc == 3) {
        std::ofstream plainFile(argv[2]);
        plainFile << plain.str();
        if (!plainFile) return 1;
    }
    return file ? 0 : 1;
}
