/*
 * Builds the shared list of calls that tests replay, and reduces what a call returns to a form
 * that can be compared. Each entry owns its input arrays and carries the function name, a label
 * and the number of outputs to ask for. Reference cases come first, followed by calls built here,
 * both ones meant to be accepted and ones meant to be refused. A test lends an entry's inputs to
 * the host as raw pointers, then turns the result into an outcome that owns its text and can be
 * kept after the result is gone.
 */
#include "call_catalogue.h"

#include <cstring>

#include "vectors.h"

using embedded::ArrayPtr;
using embedded::makeDoubles;
using embedded::makeInt32s;
using embedded::makeScalar;

// The pointers are borrowed, in input order: the catalogued call must outlive their use. No inputs
// give an empty vector.
std::vector<const mxArray*> CataloguedCall::inputPointers() const {
    std::vector<const mxArray*> pointers;
    for (const auto& input : inputs) pointers.push_back(input.get());
    return pointers;
}

namespace {

// A valid matcher call with `entries` third-order entries on a 3 x 3
// assignment, then the controls.
std::vector<ArrayPtr> matcherCall(int entries, const std::vector<double>& controls) {
    // The position of each input matters, since callers below replace single ones by number: 0 is
    // the assignment, 5 the third-order indices and 6 their values.
    std::vector<ArrayPtr> in;
    in.push_back(makeDoubles(3, 3, {0.9, 0.1, 0.3, 0.2, 0.8, 0.1, 0.4, 0.2, 0.7}));
    // The two shorter lists stay empty, yet keep their column counts of 1 and 2.
    in.push_back(makeInt32s(0, 1));
    in.push_back(makeDoubles(0, 1));
    in.push_back(makeInt32s(0, 2));
    in.push_back(makeDoubles(0, 1));
    std::vector<std::int32_t> indices;
    std::vector<double> values;
    // The indices are laid out column by column, so the column loop is outside. With two entries
    // the columns are (1, 8), (5, 3) and (0, 7), which makes the entries (1, 5, 0) and (8, 3, 7).
    // The remainder keeps each index within the nine elements of the assignment, and the offsets
    // 0, 4 and 8 keep the three of an entry distinct.
    for (int c = 0; c < 3; ++c)
        for (int e = 0; e < entries; ++e) indices.push_back((e * 7 + c * 4 + 1) % 9);
    for (int e = 0; e < entries; ++e) values.push_back(0.25 + 0.125 * e);
    in.push_back(makeInt32s(entries, 3, indices));
    in.push_back(makeDoubles(entries, 1, values));
    for (double control : controls) in.push_back(makeScalar(control));
    return in;
}

}  // namespace

std::vector<CataloguedCall> callCatalogue() {
    std::vector<CataloguedCall> calls;
    // The number of outputs asked for is the number the reference case holds. The inputs are moved
    // out of the loaded case, which is dropped afterwards.
    for (const std::string& function : functionsWithReferenceCases())
        for (ReferenceCase& c : loadReferenceCases(function))
            calls.push_back({function, c.label, static_cast<int>(c.outputs.size()), std::move(c.inputs)});
    for (int entries = 1; entries <= 4; ++entries) {
        const std::string n = std::to_string(entries);
        // Accepted: a few iterations on lists of different lengths.
        calls.push_back({"dravel", "accepted, " + n + " entries", 1, matcherCall(entries, {7.0 + entries, 0.3})});
        // For 1 to 4 entries the last two controls run through (1, 0), (0, 1)...
        calls.push_back({"sunmere", "accepted, " + n + " entries", 2, matcherCall(entries, {0.0, entries % 2 + 0.0, entries % 3 + 0.0})});
        // Rejected, each with its own count in the message.
        std::vector<ArrayPtr> in = matcherCall(entries, {10, 0.5});
        // One row more than the index list in input 5, so the two counts disagree.
        in[6] = makeDoubles(entries + 1, 1);
        calls.push_back({"dravel", "values of " + n + " entries with one row more", 1, std::move(in)});
        in = matcherCall(entries, {0, 1, 2});
        in[6] = makeDoubles(entries + 1, 1);
        calls.push_back({"sunmere", "values of " + n + " entries with one row more", 2, std::move(in)});
        std::vector<ArrayPtr> score;
        score.push_back(makeInt32s(entries + 1, 3, std::vector<std::int32_t>(3 * (entries + 1), 0)));
        score.push_back(makeDoubles(entries, 1));
        score.push_back(makeDoubles(3, 1, {0.5, 0.25, 0.125}));
        calls.push_back({"tolbin", "fewer values than " + n + " + 1 entries", 1, std::move(score)});
        std::vector<ArrayPtr> triangles;
        triangles.push_back(makeDoubles(2, entries, std::vector<double>(2 * entries, 1.0)));
        triangles.push_back(makeDoubles(2, 3, {0, 0, 1, 0, 0, 1}));
        // Points count from zero, so the index `entries` is the first one past the end.
        triangles.push_back(makeInt32s(3, 1, {0, entries, 0}));
        triangles.push_back(makeDoubles(0, 0));
        calls.push_back({"ostrane", "index past " + n + " points", 2, std::move(triangles)});
    }
    // The count checks and the limits beyond the standard checks.
    calls.push_back({"dravel", "no output", 0, matcherCall(2, {10, 0.5})});
    calls.push_back({"sunmere", "three outputs", 3, matcherCall(2, {0, 1, 2})});
    calls.push_back({"tolbin", "no inputs", 1, {}});
    std::vector<ArrayPtr> in = matcherCall(2, {10, 0.5});
    in[0] = embedded::makeZeros(mxDOUBLE_CLASS, 3, 3, mxCOMPLEX);
    calls.push_back({"dravel", "complex assignment", 1, std::move(in)});
    in = matcherCall(2, {0, 1, 2});
    in[0] = embedded::makeSparse(3, 3, 1);
    calls.push_back({"sunmere", "sparse assignment", 2, std::move(in)});
    in = matcherCall(2, {0, 1, 2});
    // Cut to 32 bits, this column count would read as 3, the width of a valid assignment.
    in[0] = embedded::makeUnbacked(mxDOUBLE_CLASS, 0, 4294967299u);
    calls.push_back({"sunmere", "empty assignment with 2^32 + 3 columns", 2, std::move(in)});
    // The pipeline: eight points and the same turned a quarter, and a refusal.
    const std::vector<double> first = {0, 1, 0, 1, 2, 0.4, 1.5, 0.7, 0, 0, 1, 1, 0.5, 2, 1.8, 0.3};
    std::vector<double> second(16);
    // Takes (x, y) to (-y, x) and moves row i to row (i + 3) % 8, so the matching isn't the
    // identity. Row 7, (0.7, 0.3), becomes row 2, (-0.3, 0.7).
    for (int i = 0; i < 8; ++i) {
        second[(i + 3) % 8] = -first[8 + i];
        second[8 + (i + 3) % 8] = first[i];
    }
    std::vector<ArrayPtr> points;
    points.push_back(makeDoubles(8, 2, first));
    points.push_back(makeDoubles(8, 2, second));
    calls.push_back({"match_points", "eight points turned a quarter", 2, std::move(points)});
    // The vector was moved from; clearing it gives it a known empty state before it is filled
    // again.
    points.clear();
    points.push_back(makeDoubles(8, 2, first));
    points.push_back(makeDoubles(8, 2, second));
    points.push_back(embedded::makeText("Alpha"));
    points.push_back(makeScalar(2));
    calls.push_back({"match_points", "alpha out of range", 1, std::move(points)});
    // The point-file reader: keypoints of a picture, named points, and a refusal.
    const std::string keypoints = std::string(TEST_DATA_DIR) + "/coins-two-views/first.csv";
    std::vector<ArrayPtr> file;
    file.push_back(embedded::makeText(keypoints));
    calls.push_back({"read_points", "keypoints of a picture", 1, std::move(file)});
    file.clear();
    file.push_back(embedded::makeText(std::string(TEST_DATA_DIR) + "/named-points/square.csv"));
    file.push_back(embedded::makeText("Ids"));
    file.push_back(makeScalar(1));
    calls.push_back({"read_points", "named points", 2, std::move(file)});
    file.clear();
    file.push_back(embedded::makeText(keypoints));
    // Column 1 is named both as a coordinate and as the ids, which is the conflict this call is
    // about.
    file.push_back(embedded::makeText("Columns"));
    file.push_back(makeDoubles(1, 2, {1, 2}));
    file.push_back(embedded::makeText("Ids"));
    file.push_back(makeScalar(1));
    calls.push_back({"read_points", "ids in the x column", 2, std::move(file)});
    return calls;
}

CallOutcome outcomeOf(const embedded::CallResult& result) {
    CallOutcome outcome;
    outcome.failed = result.failed;
    outcome.error = result.error;
    for (const auto& output : result.outputs) {
        // A missing output keeps its place in the list; "none" can't equal a real one, whose text
        // starts with its class number.
        if (!output) {
            outcome.outputs.push_back("none");
            continue;
        }
        // Raw bytes make the comparison exact to the bit, and building the string from a range
        // keeps zero bytes inside it.
        const std::vector<unsigned char> bytes = embedded::bytesOf(output.get());
        outcome.outputs.push_back(std::to_string(mxGetClassID(output.get())) + " " +
                                  std::to_string(mxGetM(output.get())) + " x " +
                                  std::to_string(mxGetN(output.get())) + ":" +
                                  std::string(bytes.begin(), bytes.end()));
    }
    return outcome;
}
