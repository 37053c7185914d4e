// Runs a table of calls of the four MEX files through the embedded host, every
// function's reference calls among them, and writes them with their exact
// results (or error texts) as JSON in the layout of tests/data/*.json: one
// object per case with "function", "label", "nargout", "inputs", the number of
// arrays the call created and "outputs" or "error". The replay program runs
// the table on every other build (32-bit Linux, Windows under Wine), and the
// Octave and Python suites replay it and require the same bits.
//
//   record_host_cases OUTPUT.json
#include <cstdint>
#include <exception>
#include <fstream>
#include <iostream>
#include <random>
#include <string>
#include <vector>

#include "array_json.h"
#include "embedded_host.h"
#include "third_order_score.h"
#include "vectors.h"

using namespace graphmatch;  // the cores

using embedded::ArrayPtr;
using embedded::makeDoubles;
using embedded::makeInt32s;
using embedded::makeScalar;
using array_json::Json;

namespace {

// nargout is both the number of outputs the call requests and the number describeCase writes. The
// case owns its input arrays, which must live until its call has been described.
struct Case {
    std::string function, label;
    int nargout;
    std::vector<ArrayPtr> inputs;
};

// Both bounds of the distribution are inclusive, so a limit of 9 gives 0 to 8, the zero-based
// indices of nine candidates. The limit must be at least 1.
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
    // One candidate per pair of the M x N problem, so the indices below run from 0 to K - 1. Each
    // array is drawn in a statement of its own, which fixes the order of the draws; as arguments
    // of one call their order would be unspecified.
    const int K = M * N;
    std::vector<ArrayPtr> in;
    in.push_back(makeDoubles(M, N, randomValues(random, static_cast<std::size_t>(K))));
    in.push_back(makeInt32s(c1, 1, randomIndices(random, c1, K)));
    in.push_back(makeDoubles(c1, 1, randomValues(random, c1)));
    // Two indices per entry, stored by columns: the first c2 values are the first column. A count
    // of 0 gives an empty array that keeps its column count.
    in.push_back(makeInt32s(c2, 2, randomIndices(random, 2 * c2, K)));
    in.push_back(makeDoubles(c2, 1, randomValues(random, c2)));
    in.push_back(makeInt32s(c3, 3, randomIndices(random, 3 * c3, K)));
    in.push_back(makeDoubles(c3, 1, randomValues(random, c3)));
    // This scalar becomes the eighth input, ahead of the controls. With two controls the call has
    // ten inputs with it and nine without.
    if (tenth) in.push_back(makeScalar(0));
    for (double v : controls) in.push_back(makeScalar(v));
    return in;
}

std::vector<Case> tableOfCases() {
    std::vector<Case> cases;
    // The reference cases come first and draw nothing from the generator, so a new one leaves the
    // random cases below unchanged. r is a non-const reference so that its arrays can be moved
    // into the table.
    for (const std::string& function : functionsWithReferenceCases())
        for (ReferenceCase& r : loadReferenceCases(function))
            cases.push_back({function, r.label, static_cast<int>(r.outputs.size()), std::move(r.inputs)});

    // One generator serves all the random cases in order: adding, removing or reordering a draw
    // changes the inputs of those after it. The standard distributions and std::shuffle may also
    // give other values under another library, which is why a replay must take its inputs from the
    // JSON.
    std::mt19937 random(20261222);
    const auto add = [&](const std::string& f, const std::string& label, int nargout, std::vector<ArrayPtr> in) {
        cases.push_back({f, label, nargout, std::move(in)});
    };
    add("dravel", "random 4 x 4", 1, matcherInputs(random, 4, 4, 2, 2, 40, false, {60, 0.2}));
    add("dravel", "random 3 x 5", 1, matcherInputs(random, 3, 5, 0, 0, 30, false, {25.9, 0.7}));
    add("dravel", "random 6 x 2", 1, matcherInputs(random, 6, 2, 1, 0, 15, false, {40, 0.0}));
    // Five modes with and without weighting, ten cases. The controls are passed as weighted, then
    // mode, the reverse of the order in the label.
    for (double mode : {0.0, 1.0, 2.0, 3.0, -1.0})
        for (double weighted : {0.0, 1.0})
            add("sunmere", "random 4 x 3, mode " + std::to_string(mode) + ", weighted " + std::to_string(weighted),
                2, matcherInputs(random, 4, 3, 3, 5, 12, true, {weighted, mode}));
    {
        // 150 indices fill the 50 x 3 array, and each is below 20, the number of entries of the 4
        // x 5 assignment.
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
        // The 21 indices of seven triangles stay below 6, the number of columns of the first point
        // set.
        in.push_back(makeInt32s(3, 7, randomIndices(random, 21, 6)));
        in.push_back(makeDoubles(0, 0));
        add("ostrane", "random 6 and 5 points", 2, std::move(in));
    }

    // Rejected calls: Octave must show the same texts.
    {
        // Nine inputs less the last control.
        auto in = matcherInputs(random, 3, 3, 1, 1, 4, false, {10, 0.5});
        in.pop_back();
        add("dravel", "eight inputs", 1, std::move(in));
    }
    add("dravel", "no output", 0, matcherInputs(random, 3, 3, 1, 1, 4, false, {10, 0.5}));
    {
        auto in = matcherInputs(random, 3, 3, 1, 1, 4, false, {10, 0.5});
        // The size stays 4 x 3, as the four values require, so the class of the array is the only
        // thing wrong.
        in[5] = makeDoubles(4, 3);
        add("dravel", "double third-order indices", 1, std::move(in));
    }
    {
        auto in = matcherInputs(random, 3, 3, 1, 1, 4, false, {10, 0.5});
        // A 3 x 3 problem has candidates 0 to 8. Stored by columns, the 9 lies in the second row
        // of the third column, one past the last candidate.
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
        // The index array at in[1] has two rows and this one three.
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
        // The 2 x 2 assignment has entries 0 to 3, so 4 is the first index out of range.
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
        // The values are valid indices for two points; only their class, double in place of int32,
        // is at fault.
        in.push_back(makeDoubles(3, 1, {0, 1, 1}));
        in.push_back(makeDoubles(0, 0));
        add("ostrane", "double triangle list", 2, std::move(in));
    }

    // match_points: the pipeline, on both of its paths, and two refusals.
    const auto pointSets = [&](int n, int outliers) {
        // Set 1 is n random points, stored as all x and then all y. Set 2 is their image under a
        // rotation by 0.7 radians and a scale of 1.3, with up to 0.002 added to each coordinate,
        // plus outliers drawn on their own.
        std::uniform_real_distribution<double> unit(0.0, 1.0);
        std::vector<double> first(2 * n), second(2 * (n + outliers));
        for (double& v : first) v = unit(random);
        const double c = std::cos(0.7) * 1.3, s = std::sin(0.7) * 1.3;
        // A random permutation hides the pairing: point i of set 1 has its partner in row order[i]
        // of set 2. With n = 15 and 5 outliers, m is 20; if order[3] is 11, the partner's x is at
        // second[11] and its y at second[31].
        std::vector<int> order(n + outliers);
        for (int i = 0; i < n + outliers; ++i) order[i] = i;
        std::shuffle(order.begin(), order.end(), random);
        const int m = n + outliers;
        for (int i = 0; i < m; ++i) {
            // From i = n on there is no set-1 point to map, so a fresh one is drawn. It passes
            // through the same rotation and scale and thus lies in the same region as the true
            // partners.
            const double x = i < n ? first[i] : unit(random), y = i < n ? first[n + i] : unit(random);
            second[order[i]] = c * x - s * y + 0.002 * unit(random);
            second[m + order[i]] = s * x + c * y + 0.002 * unit(random);
        }
        std::vector<ArrayPtr> in;
        in.push_back(makeDoubles(n, 2, first));
        in.push_back(makeDoubles(m, 2, second));
        return in;
    };
    // Appends each option as a name and its value. Both vectors are taken by value, so the arrays
    // can be moved out of them.
    const auto withOptions = [](std::vector<ArrayPtr> in, std::vector<std::pair<std::string, ArrayPtr>> options) {
        for (auto& [name, value] : options) {
            in.push_back(embedded::makeText(name));
            in.push_back(std::move(value));
        }
        return in;
    };
    add("match_points", "12 points, walk", 2, pointSets(12, 0));
    {
        std::vector<std::pair<std::string, ArrayPtr>> options;
        options.emplace_back("method", embedded::makeText("power"));
        options.emplace_back("Seed", makeScalar(7));
        add("match_points", "15 against 20 points, power, seed 7", 2, withOptions(pointSets(15, 5), std::move(options)));
    }
    {
        std::vector<std::pair<std::string, ArrayPtr>> options;
        options.emplace_back("Neighbours", makeScalar(8));
        add("match_points", "80 points, the large path", 2, withOptions(pointSets(80, 4), std::move(options)));
    }
    {
        std::vector<std::pair<std::string, ArrayPtr>> options;
        options.emplace_back("Speed", makeScalar(1));
        add("match_points", "unknown option", 1, withOptions(pointSets(6, 0), std::move(options)));
    }
    {
        auto in = pointSets(6, 0);
        // Set after the array is made: element 3 of the 6 x 2 matrix is the x of the fourth point.
        mxGetPr(in[0].get())[3] = std::nan("");
        add("match_points", "a NaN coordinate", 1, std::move(in));
    }

    // read_points: refusals of the call itself, which read no file.
    {
        std::vector<ArrayPtr> in;
        in.push_back(makeScalar(3));
        add("read_points", "a number for the path", 1, std::move(in));
    }
    {
        std::vector<ArrayPtr> in;
        in.push_back(embedded::makeText("points.csv"));
        in.push_back(embedded::makeText("Columns"));
        add("read_points", "a name without its value", 1, std::move(in));
    }
    {
        std::vector<ArrayPtr> in;
        in.push_back(embedded::makeText("points.csv"));
        in.push_back(embedded::makeText("Columns"));
        // Column 3 is read as y, so the ids asked for below clash with it.
        in.push_back(makeDoubles(1, 2, {2, 3}));
        in.push_back(embedded::makeText("Ids"));
        in.push_back(makeScalar(3));
        add("read_points", "ids in the y column", 1, std::move(in));
    }
    return cases;
}

// One case: the call, and its outputs or the text it raised, with the number
// of arrays it created. For tolbin, the score that the 32-bit build gives
// (it multiplies the factors of each term in its own order).
Json describeCase(const Case& c, const embedded::CallResult& result) {
    Json out;
    out["function"] = c.function;
    out["label"] = c.label;
    out["nargout"] = c.nargout;
    out["inputs"] = Json::array();
    // The call has already run by the time this is reached, so the inputs are recorded as it left
    // them; a replay gets the original inputs only if the function does not write to them.
    for (const auto& input : c.inputs) out["inputs"].push_back(array_json::describe(input.get()));
    out["arrays_created"] = result.arraysCreated;
    // The pipeline's affinities go through std::exp, whose last bit varies
    // between C libraries (32-bit glibc, MinGW): on another build the
    // matching must be the same, its confidences within this much.
    if (c.function == "match_points") out["tolerance"] = 1e-12;
    // A refused call has no outputs to describe. The fields set so far, with the count of arrays
    // created, are common to both kinds of case.
    if (result.failed) {
        out["error"] = result.error;
        return out;
    }
    out["outputs"] = Json::array();
    for (int k = 0; k < c.nargout; ++k) out["outputs"].push_back(array_json::describeResult(result.outputs[k].get()));
    // Floating-point products depend on the order of their factors in the last bits, so the score
    // is computed again here with the pair first. The core gets the inputs directly, and this
    // point is reached only once the MEX file has accepted the same arrays.
    if (c.function == "tolbin" && c.nargout > 0) {
        const mxArray* indices = c.inputs[0].get();
        double score = 0.0;
        thirdOrderScoreInOrder(static_cast<const std::int32_t*>(mxGetData(indices)), mxGetPr(c.inputs[1].get()),
                               static_cast<std::int32_t>(mxGetM(indices)), mxGetPr(c.inputs[2].get()), &score,
                               FactorOrder::PairFirst);
        out["outputs_32bit_order"] = Json::array({array_json::describeResult(embedded::makeScalar(score).get())});
    }
    return out;
}

}  // namespace

// Returns 0 on success, 1 when a case throws or the file cannot be written, and 2 for a wrong
// argument count. A refusal raised by a MEX function is a result to record and does not stop the
// run.
int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: record_host_cases OUTPUT.json\n";
        return 2;
    }
    try {
        Json cases = Json::array();
        for (const Case& c : tableOfCases()) {
            const embedded::MexModule module(std::string(MEX_DIR) + "/" + c.function + MEX_EXTENSION);
            std::vector<const mxArray*> inputs;
            // These pointers are borrowed: c keeps ownership, and the table lives until the loop
            // ends.
            for (const auto& input : c.inputs) inputs.push_back(input.get());
            cases.push_back(describeCase(c, module.call(c.nargout, inputs)));
        }
        // Opened only after all cases have run, so an exception before this leaves an existing
        // output file as it was.
        std::ofstream file(argv[1]);
        file << Json{{"cases", std::move(cases)}}.dump(1) << "\n";
        return file ? 0 : 1;
    } catch (const std::exception& error) {
        std::cerr << "record_host_cases: " << error.what() << "\n";
        return 1;
    }
}
