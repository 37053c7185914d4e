// match_points as MATLAB calls it: the built MEX file in the embedded host,
// against the pipeline called directly, its options by name and its refusals.
#include <cmath>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "embedded_host.h"
#include "experiment/synthetic.h"
#include "mex_harness.h"
#include "pipeline/match_point_sets.h"
#include "pipeline/match_report.h"
#include "point_set_matching.h"

using embedded::ArrayPtr;

namespace {

// An n x 2 MATLAB matrix of the set's points, one per row.
ArrayPtr matrixOf(const matching::PointSet& set) {
    const int n = set.size();
    std::vector<double> values(2 * static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        // MATLAB stores a matrix column by column, while the set keeps x and y side by side. Point
        // i's x therefore goes to values[i] and its y to values[n + i]: with n = 3, point 1 fills
        // entries 1 and 4.
        values[i] = set.xy[2 * i];
        values[n + i] = set.xy[2 * i + 1];
    }
    return embedded::makeDoubles(n, 2, values);
}

// The generator is made afresh from the seed, so the same arguments give the same problem. A test
// can therefore build its expected and actual results from one call here, or repeat the call for
// the same points.
matching::SyntheticProblem problem(int inliers, int outliers, double noise, std::uint64_t seed) {
    std::mt19937_64 random(seed);
    return matching::makeSyntheticProblem({inliers, outliers, noise}, random);
}

// Each array is moved into the list, where a braced initializer would have to copy it. The comma
// fold runs left to right, so the list keeps the order of the arguments. The MEX function tells
// points from options by position, so that order matters.
template <typename... Arrays>
std::vector<ArrayPtr> arrays(Arrays... made) {
    std::vector<ArrayPtr> list;
    (list.push_back(std::move(made)), ...);
    return list;
}

// What the MEX call is compared with, kept in the form MATLAB sees: matches are doubles counted
// from one, with 0 for a point left unmatched.
struct Direct {
    std::vector<double> match, confidence;
    double score;
    matching::MatchReport report;
};

// The pipeline as `graphmatch match --seed` runs it, with one-based matches.
Direct matchedDirectly(const matching::SyntheticProblem& p, matching::Method method, std::uint64_t seed,
                       const matching::PipelineParameters& parameters = {}) {
    // One generator, seeded here, serves the whole run. Only the describing step draws from it,
    // and the later steps work on what that step returned, so the order describe, match, report
    // has to stay.
    std::mt19937_64 random(seed);
    const auto described = matching::describeProblem(p.first, p.second, parameters, random);
    const auto found = matching::matchProblem(described, method, parameters);
    // The fields are filled in order of declaration. The match list starts empty because its
    // indices still have to be shifted, which the loop below does.
    Direct direct{{}, found.matching.confidence, found.score,
                  matching::reportOnProblem(p.first, p.second, described, found, method, parameters,
                                            matching::FrontEnd::Matlab)};
    // Partners count from zero and MATLAB from one, so partner 0 becomes 1 and a partner of -1
    // becomes 0. The tests count entries above 0 as pairs.
    for (const int partner : found.matching.match) direct.match.push_back(partner + 1.0);
    return direct;
}

struct MethodCase {
    const char* name;
    const char* method;  // as the caller spells it
    matching::Method expected;
    int inliers, outliers;
};

// GoogleTest finds this overload through the argument's namespace and prints the case's name in a
// failure instead of the raw bytes of the struct. It must stay in the same namespace as the
// struct.
void PrintTo(const MethodCase& c, std::ostream* os) { *os << c.name; }

class SameAsThePipeline : public ::testing::TestWithParam<MethodCase> {};

TEST_P(SameAsThePipeline, MatchConfidenceAndScoreToTheBit) {
    const MethodCase& c = GetParam();
    const auto p = problem(c.inliers, c.outliers, 0.01, 17);
    // The option names and the method are spelled in mixed case on purpose, since case should not
    // matter. Seed 4 drives the matcher and must equal the seed given to matchedDirectly below; 17
    // only shapes the points.
    const auto inputs = arrays(matrixOf(p.first), matrixOf(p.second), embedded::makeText("method"),
                               embedded::makeText(c.method), embedded::makeText("SEED"), embedded::makeScalar(4));
    const embedded::CallResult result = callMex("match_points", 3, pointersOf(inputs));
    // An assertion rather than an expectation, because the lines below read outputs that a failed
    // call would not have filled.
    ASSERT_FALSE(result.failed) << result.error;
    const Direct expected = matchedDirectly(p, c.expected, 4);
    EXPECT_TRUE(sameDoubles(embedded::doublesOf(result.outputs[0].get()), expected.match));
    EXPECT_TRUE(sameDoubles(embedded::doublesOf(result.outputs[1].get()), expected.confidence));
    const mxArray* info = result.outputs[2].get();
    ASSERT_TRUE(mxIsStruct(info));
    EXPECT_TRUE(sameDoubles(embedded::doublesOf(mxGetField(info, 0, "score")), {expected.score}));
    EXPECT_TRUE(sameDoubles(embedded::doublesOf(mxGetField(info, 0, "seed")), {4.0}));
    // Room for "power" and its terminating NUL. mxGetString returns nonzero when the text is cut
    // short, so a longer name would fail the assertion instead of being compared in part.
    char method[8];
    ASSERT_EQ(mxGetString(mxGetField(info, 0, "method"), method, sizeof method), 0);
    // The method comes back in its own lower-case spelling, not the caller's: "POWER" is reported
    // as "power".
    EXPECT_STREQ(method, c.expected == matching::Method::RandomWalk ? "walk" : "power");
    EXPECT_TRUE(mxIsLogical(mxGetField(info, 0, "mirrored")));
    ASSERT_TRUE(mxIsLogical(mxGetField(info, 0, "polished")));
    EXPECT_EQ(*mxGetLogicals(mxGetField(info, 0, "polished")), expected.report.polished);
    const matching::MatchReport& r = expected.report;
    EXPECT_TRUE(sameDoubles(embedded::doublesOf(mxGetField(info, 0, "scale")), {r.scale}));
    EXPECT_TRUE(sameDoubles(embedded::doublesOf(mxGetField(info, 0, "rotation")), {r.rotation}));
    EXPECT_TRUE(sameDoubles(embedded::doublesOf(mxGetField(info, 0, "translation")), {r.tx, r.ty}));
    EXPECT_TRUE(sameDoubles(embedded::doublesOf(mxGetField(info, 0, "residual")), {r.residual}));
    EXPECT_TRUE(sameDoubles(embedded::doublesOf(mxGetField(info, 0, "pairsFitted")), {double(r.pairsFitted)}));
    EXPECT_EQ(mxGetN(mxGetField(info, 0, "warnings")), r.warnings.size());
    char model[16];
    ASSERT_EQ(mxGetString(mxGetField(info, 0, "model"), model, sizeof model), 0);
    EXPECT_STREQ(model, "similarity");
    // Each comparison adds 0 or 1, so this counts the points of the first set that have a partner.
    // A pair uses one point from each set, so the same count is taken from both sizes: 18 and 18
    // points with 15 pairs leave {3, 3}.
    double paired = 0;
    for (const double m : expected.match) paired += m > 0;
    EXPECT_TRUE(sameDoubles(embedded::doublesOf(mxGetField(info, 0, "matched")), {paired}));
    EXPECT_TRUE(sameDoubles(embedded::doublesOf(mxGetField(info, 0, "unmatched")),
                            {p.first.size() - paired, p.second.size() - paired}));
    EXPECT_EQ(result.printed, "") << "nothing printed unless asked";
}

// 'Progress', true prints a line as each stage starts, and the outputs stay
// the same to the bit.
TEST(MatchPoints, ProgressPrintsTheStagesAndChangesNothing) {
    // The same inlier counts as the small-path and large-path cases of SameAsThePipeline, so the
    // stage lines are checked for both sizes of problem.
    for (const int inliers : {14, 90}) {
        const auto p = problem(inliers, 4, 0.01, 3);
        const auto plainInputs = arrays(matrixOf(p.first), matrixOf(p.second));
        const auto toldInputs = arrays(matrixOf(p.first), matrixOf(p.second), embedded::makeText("Progress"),
                                       embedded::makeScalar(1));
        const embedded::CallResult plain = callMex("match_points", 3, pointersOf(plainInputs));
        const embedded::CallResult told = callMex("match_points", 3, pointersOf(toldInputs));
        ASSERT_FALSE(plain.failed || told.failed) << plain.error << told.error;
        // Only the first two outputs are plain arrays of doubles. The third is a struct, so its
        // score is compared by field afterwards.
        for (int k = 0; k < 2; ++k)
            EXPECT_TRUE(sameDoubles(embedded::doublesOf(plain.outputs[k].get()),
                                    embedded::doublesOf(told.outputs[k].get())))
                << inliers << " output " << k;
        EXPECT_TRUE(sameDoubles(embedded::doublesOf(mxGetField(plain.outputs[2].get(), 0, "score")),
                                embedded::doublesOf(mxGetField(told.outputs[2].get(), 0, "score"))));
        EXPECT_EQ(plain.printed, "");
        // Searching backwards from position 0 can match only at the start, so this checks that the
        // text begins with the describe line.
        EXPECT_EQ(told.printed.rfind("match_points: describe\n", 0), 0u) << told.printed;
        const std::string last = "match_points: report\n";
        // The sizes are unsigned. Without this check a shorter text would make the subtraction
        // below wrap round, and substr would throw instead of the test failing with a message.
        ASSERT_GE(told.printed.size(), last.size());
        EXPECT_EQ(told.printed.substr(told.printed.size() - last.size()), last) << told.printed;
        // These two stages are looked for anywhere in the text. Their order relative to each other
        // is not checked, only that each has a whole line of its own.
        for (const char* stage : {"matcher", "polish"})
            EXPECT_NE(told.printed.find("match_points: " + std::string(stage) + "\n"), std::string::npos)
                << inliers << " " << stage << "\n" << told.printed;
    }
}

TEST(MatchPoints, AMirroredSetIsWarnedOfInInfo) {
    auto p = problem(30, 0, 0.0, 21);
    // Coordinates alternate x, y, so steps of two touch the x values alone and reflect the set in
    // the y axis. Rotation, scaling and shifting cannot undo a reflection. With no noise and no
    // outliers, the reflection is what sets the two sets apart.
    for (std::size_t k = 0; k < p.second.xy.size(); k += 2) p.second.xy[k] = -p.second.xy[k];
    const auto inputs = arrays(matrixOf(p.first), matrixOf(p.second));
    const embedded::CallResult result = callMex("match_points", 3, pointersOf(inputs));
    ASSERT_FALSE(result.failed) << result.error;
    const mxArray* warnings = mxGetField(result.outputs[2].get(), 0, "warnings");
    ASSERT_TRUE(warnings && mxIsStruct(warnings));
    // The checks below read element 0, so there must be at least one warning, and the mirrored one
    // must come first.
    ASSERT_GE(mxGetN(warnings), 1u);
    char code[32], text[512];
    ASSERT_EQ(mxGetString(mxGetField(warnings, 0, "code"), code, sizeof code), 0);
    ASSERT_EQ(mxGetString(mxGetField(warnings, 0, "text"), text, sizeof text), 0);
    EXPECT_STREQ(code, "mirrored");
    // The message has to tell the caller which option to set, spelled as it would be typed in the
    // call.
    EXPECT_NE(std::string(text).find("'AllowMirror', true"), std::string::npos) << text;
}

// The set is taken by value, so the caller's copy keeps its orientation.
matching::PointSet mirroredInX(matching::PointSet set) {
    for (std::size_t k = 0; k < set.xy.size(); k += 2) set.xy[k] = -set.xy[k];
    return set;
}

std::string textOf(const mxArray* array) {
    // For a row of text the number of columns is its length, and one more place holds the
    // terminating NUL. Text that cannot be read becomes "(not text)", so a comparison fails with
    // something legible.
    std::vector<char> text(mxGetN(array) + 1);
    return mxGetString(array, text.data(), text.size()) == 0 ? std::string(text.data()) : "(not text)";
}

// The inputs are held as a function that builds them when the test runs. GoogleTest copies its
// parameters, and copying a case this way copies no arrays.
struct WarnedCase {
    const char* name;
    std::function<std::vector<ArrayPtr>()> inputs;
    const char* code;        // one of the report's warnings
    const char* identifier;  // the identifier the host sees it under
};

void PrintTo(const WarnedCase& c, std::ostream* os) { *os << c.name; }

class Warned : public ::testing::TestWithParam<WarnedCase> {};

// Each of info.warnings reaches the host through mexWarnMsgIdAndTxt, in the
// same order with the same text and identifier, whether info is asked for
// or not (here by a host that would leave a raising call by a long jump).
TEST_P(Warned, ThroughTheHostAsInInfo) {
    const WarnedCase& c = GetParam();
    const std::vector<ArrayPtr> inputs = c.inputs();
    const embedded::CallResult result = callMex("match_points", 3, pointersOf(inputs));
    ASSERT_FALSE(result.failed) << result.error;
    const mxArray* info = mxGetField(result.outputs[2].get(), 0, "warnings");
    ASSERT_TRUE(info && mxIsStruct(info));
    // The loop uses one index for both lists, so their lengths must agree before it starts. The
    // struct array has one column per warning, hence mxGetN.
    ASSERT_EQ(result.warnings.size(), mxGetN(info));
    // A set of inputs may raise other warnings besides the one the case is about. All of them are
    // compared with info, but only the named code has to be present.
    bool found = false;
    for (std::size_t k = 0; k < result.warnings.size(); ++k) {
        const std::string code = textOf(mxGetField(info, k, "code"));
        EXPECT_EQ(result.warnings[k].text, textOf(mxGetField(info, k, "text"))) << code;
        EXPECT_EQ(result.warnings[k].identifier, textOf(mxGetField(info, k, "identifier"))) << code;
        if (code == c.code) {
            found = true;
            // The code and the last part of the identifier are spelled differently, for example
            // "low-confidence" and "lowConfidence", so the table gives both and this line ties
            // them together.
            EXPECT_EQ(result.warnings[k].identifier, c.identifier);
        }
    }
    EXPECT_TRUE(found) << "no " << c.code << " warning";
    // With one output there is no info struct to read, so the warnings of this second call are
    // compared with those of the first. The same input arrays serve both calls.
    const embedded::CallResult plain = callMex("match_points", 1, pointersOf(inputs), embedded::RaiseMode::LongJump);
    ASSERT_FALSE(plain.failed) << plain.error;
    ASSERT_EQ(plain.warnings.size(), result.warnings.size());
    for (std::size_t k = 0; k < plain.warnings.size(); ++k) {
        EXPECT_EQ(plain.warnings[k].identifier, result.warnings[k].identifier);
        EXPECT_EQ(plain.warnings[k].text, result.warnings[k].text);
    }
}

// Each case is built to bring out one warning. The unrelated sets, for instance, are the first
// sets of two problems with different seeds, so no true correspondence links them.
INSTANTIATE_TEST_SUITE_P(
    Table, Warned,
    ::testing::Values(
        WarnedCase{"Mirrored",
                   [] {
                       const auto p = problem(16, 0, 0.0, 21);
                       return arrays(matrixOf(p.first), matrixOf(mirroredInX(p.second)));
                   },
                   "mirrored", "graphmatch:match_points:mirrored"},
        WarnedCase{"Unrelated",
                   [] { return arrays(matrixOf(problem(12, 0, 0.0, 1).first), matrixOf(problem(12, 0, 0.0, 2).first)); },
                   "low-confidence", "graphmatch:match_points:lowConfidence"},
        WarnedCase{"FarOutlier",
                   [] {
                       auto p = problem(12, 0, 0.0, 3);
                       // Two numbers are added, the x and the y of one point, so the coordinate
                       // list stays even in length. Only the first set gets the point, far beyond
                       // the rest.
                       p.first.xy.insert(p.first.xy.end(), {1e20, 1e20});
                       return arrays(matrixOf(p.first), matrixOf(p.second));
                   },
                   "far-outliers", "graphmatch:match_points:farOutliers"},
        WarnedCase{"FewPointsAmongMany",
                   [] {
                       const auto p = problem(60, 0, 0.0, 4);
                       matching::PointSet few;
                       std::mt19937_64 random(4);
                       std::normal_distribution<double> noise(0.0, 0.01);
                       // Eight numbers are four points, since x and y alternate. They are taken
                       // from the second set itself and moved slightly, so a true match exists and
                       // what is unusual is how few points are offered against the full set.
                       for (std::size_t k = 0; k < 8; ++k) few.xy.push_back(p.second.xy[k] + noise(random));
                       return arrays(matrixOf(few), matrixOf(p.second));
                   },
                   "few-points", "graphmatch:match_points:fewPoints"},
        WarnedCase{"RepeatedPoints",
                   [] {
                       auto p = problem(12, 0, 0.0, 5);
                       p.first.xy.insert(p.first.xy.end(), p.first.xy.begin(), p.first.xy.begin() + 4);
                       return arrays(matrixOf(p.first), matrixOf(p.second));
                   },
                   "degenerate", "graphmatch:match_points:degenerate"}),
    [](const auto& info) { return std::string(info.param.name); });

// The spellings "walk", "POWER" and "Walk" check that the value of 'Method' is read in any case,
// just as the option names are.
INSTANTIATE_TEST_SUITE_P(
    Table, SameAsThePipeline,
    ::testing::Values(MethodCase{"WalkSmallPath", "walk", matching::Method::RandomWalk, 14, 4},
                      MethodCase{"PowerInAnyCase", "POWER", matching::Method::PowerIteration, 14, 4},
                      MethodCase{"WalkLargePath", "Walk", matching::Method::RandomWalk, 90, 10}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(MatchPoints, OptionsByNameInAnyCaseReachThePipeline) {
    const auto p = problem(12, 3, 0.02, 5);
    matching::PipelineParameters parameters;
    parameters.neighbours = 5;
    parameters.walkAlpha = 0.25;
    parameters.refine = false;
    // The direct run uses seed 1 while the MEX call below names no seed, so this test also holds
    // the default seed of match_points at 1.
    const Direct expected = matchedDirectly(p, matching::Method::RandomWalk, 1, parameters);
    // 'ALPHA' sets walkAlpha: the short name is accepted although the list of options in the
    // refusals gives only WalkAlpha. The zero-filled logical given for 'Refine' is MATLAB's false.
    const auto inputs = arrays(matrixOf(p.first), matrixOf(p.second), embedded::makeText("neighbours"),
                               embedded::makeScalar(5), embedded::makeText("ALPHA"), embedded::makeScalar(0.25),
                               embedded::makeText("Refine"), embedded::makeZeros(mxLOGICAL_CLASS, 1, 1));
    const embedded::CallResult result = callMex("match_points", 2, pointersOf(inputs));
    ASSERT_FALSE(result.failed) << result.error;
    EXPECT_TRUE(sameDoubles(embedded::doublesOf(result.outputs[0].get()), expected.match));
    EXPECT_TRUE(sameDoubles(embedded::doublesOf(result.outputs[1].get()), expected.confidence));
}

TEST(MatchPoints, MinConfidenceLeavesWeakMatchesAtZero) {
    const auto p = problem(12, 4, 0.03, 8);
    // The unfiltered result, again with the default seed 1. The threshold is applied to it by hand
    // in the loop below.
    const Direct all = matchedDirectly(p, matching::Method::RandomWalk, 1);
    const auto inputs = arrays(matrixOf(p.first), matrixOf(p.second), embedded::makeText("MinConfidence"),
                               embedded::makeScalar(0.5));
    const embedded::CallResult result = callMex("match_points", 2, pointersOf(inputs));
    ASSERT_FALSE(result.failed) << result.error;
    const std::vector<double> match = embedded::doublesOf(result.outputs[0].get());
    // The threshold is inclusive: a match with confidence 0.5 stays, while one to point 7 with
    // confidence 0.49 becomes 0. The other matches keep their partners, so filtering does not
    // start a new assignment.
    for (std::size_t i = 0; i < match.size(); ++i)
        EXPECT_EQ(match[i], all.confidence[i] >= 0.5 ? all.match[i] : 0.0) << i;
}

constexpr char kBadCall[] = "graphmatch:match_points:badCall";
constexpr char kBadPoints[] = "graphmatch:match_points:badPoints";
constexpr char kBadOption[] = "graphmatch:match_points:badOption";

// Names and values are joined by index. A shorter value list leaves the last name without a value,
// which is how the unpaired case is made.
struct RefusedCase {
    const char* name;
    std::vector<std::string> names;  // option names, each followed by the value below
    std::vector<double> values;
    int nlhs;
    std::string message;
    const char* identifier = kBadOption;
};

// Every name a call may give, as a refusal of an unknown one lists them.
const std::string kOptionList =
    "the options are Method, Seed, MinConfidence, TrianglesPerPoint, Neighbours, Scale, PowerStart, AllowMirror, "
    "Refine, Polish, SimilarityFirst, TransformModel, WalkIterations, WalkAlpha, PowerMode, PowerWeighted, Threads, "
    "AllTriplesMaxPoints, SampledDescriptors and Progress.\n";

void PrintTo(const RefusedCase& c, std::ostream* os) { *os << c.name; }

class Refused : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(Refused, WithOneLineItsIdentifierAndNoOutput) {
    const RefusedCase& c = GetParam();
    // The points are valid, so a refusal can only come from the options or the number of outputs.
    const auto p = problem(8, 0, 0.0, 2);
    std::vector<ArrayPtr> inputs = arrays(matrixOf(p.first), matrixOf(p.second));
    for (std::size_t k = 0; k < c.names.size(); ++k) {
        inputs.push_back(embedded::makeText(c.names[k]));
        if (k < c.values.size()) inputs.push_back(embedded::makeScalar(c.values[k]));
    }
    // The host can leave a raising call by an exception or by a long jump, and the refusal must
    // look the same both ways. The inputs are reused, so the first refused call must leave them
    // intact.
    for (const embedded::RaiseMode mode : {embedded::RaiseMode::Throw, embedded::RaiseMode::LongJump}) {
        const embedded::CallResult result = callMex("match_points", c.nlhs, pointersOf(inputs), mode);
        EXPECT_TRUE(result.failed);
        EXPECT_EQ(result.error, c.message);
        EXPECT_EQ(result.identifier, c.identifier);
        // A refusal has to come before any output is allocated, so the count of arrays made during
        // the call stays zero.
        EXPECT_EQ(result.arraysCreated, 0u);
    }
}

// Messages repeat the name the caller chose in its standard capitals: "alpha" is reported as
// 'Alpha', and "walkiterations" as 'WalkIterations' rather than 'Iterations'. A near miss such as
// 'Speed' gets a suggestion, 'Colour' only the list. Seeds stop at 2^53 because doubles beyond it
// cannot hold every whole number, so 1e17 is refused.
INSTANTIATE_TEST_SUITE_P(
    Table, Refused,
    ::testing::Values(
        RefusedCase{"NameWithoutValue", {"Alpha"}, {}, 1, "options come in name-value pairs.\n"},
        RefusedCase{"UnknownName", {"Colour"}, {1}, 1, std::string("unknown option 'Colour'; ") + kOptionList},
        RefusedCase{"NearAName", {"Speed"}, {1}, 1, std::string("unknown option 'Speed'; did you mean 'Seed'? ") + kOptionList},
        RefusedCase{"OutOfRange", {"alpha"}, {1.5}, 1, "option 'Alpha' should be from 0 to 1.\n"},
        RefusedCase{"NotWhole", {"Iterations"}, {2.5}, 1,
                    "option 'Iterations' should be a whole number from 1 to 100000.\n"},
        RefusedCase{"NewNameNotWhole", {"walkiterations"}, {2.5}, 1,
                    "option 'WalkIterations' should be a whole number from 1 to 100000.\n"},
        RefusedCase{"NaN", {"Scale"}, {std::nan("")}, 1, "option 'Scale' should be a finite number at least 0.\n"},
        RefusedCase{"FlagNotZeroOrOne", {"AllowMirror"}, {2}, 1, "option 'AllowMirror' should be true or false.\n"},
        RefusedCase{"NegativeSeed", {"Seed"}, {-1}, 1, "option 'Seed' should be a whole number from 0 to 2^53.\n"},
        RefusedCase{"SeedBeyondExactDoubles", {"Seed"}, {1e17}, 1,
                    "option 'Seed' should be a whole number from 0 to 2^53.\n"},
        RefusedCase{"MinConfidenceAboveOne", {"MinConfidence"}, {2}, 1,
                    "option 'MinConfidence' should be from 0 to 1.\n"},
        RefusedCase{"MethodAsANumber", {"Method"}, {1}, 1, "option 'Method' should be 'walk' or 'power'.\n"},
        // A '%' in a name is text, not a format.
        RefusedCase{"PercentInAName", {"%s%d"}, {1}, 1, std::string("unknown option '%s%d'; ") + kOptionList},
        RefusedCase{"FourOutputs", {}, {}, 4, "at most 3 output arguments.\n", kBadCall}),
    [](const auto& info) { return std::string(info.param.name); });

struct PointsCase {
    const char* name;
    std::function<ArrayPtr()> first;
    const char* message;
    const char* identifier = kBadPoints;
};

void PrintTo(const PointsCase& c, std::ostream* os) { *os << c.name; }

class RefusedPoints : public ::testing::TestWithParam<PointsCase> {};

TEST_P(RefusedPoints, NameTheSet) {
    const PointsCase& c = GetParam();
    // The second set is the four corners of the unit square, written column by column: x values 0
    // 1 0 1, then y values 0 0 1 1. It is valid, so the message must name P1.
    const auto inputs = arrays(c.first(), embedded::makeDoubles(4, 2, {0, 1, 0, 1, 0, 0, 1, 1}));
    const embedded::CallResult result = callMex("match_points", 1, pointersOf(inputs));
    EXPECT_TRUE(result.failed);
    EXPECT_EQ(result.error, c.message);
    EXPECT_EQ(result.identifier, c.identifier);
}

// The cases go from type and shape to content. A 2-by-4 matrix is refused rather than transposed,
// and two points have the right shape but are one short of the minimum. In the infinite case the
// fifth number is the y of the second point, as the three x values come first.
INSTANTIATE_TEST_SUITE_P(
    Table, RefusedPoints,
    ::testing::Values(
        PointsCase{"PointsAsColumns", [] { return embedded::makeDoubles(2, 4); },
                   "P1 should be an n-by-2 matrix of points, not of size 2-by-4.\n"},
        PointsCase{"ThreeColumns", [] { return embedded::makeDoubles(80, 3); },
                   "P1 should be an n-by-2 matrix of points, not of size 80-by-3.\n"},
        PointsCase{"Int32Points", [] { return embedded::makeInt32s(4, 2); }, "P1 should be double.\n"},
        PointsCase{"Complex", [] { return embedded::makeZeros(mxDOUBLE_CLASS, 4, 2, mxCOMPLEX); },
                   "P1 should not be complex.\n"},
        PointsCase{"TwoPoints", [] { return embedded::makeDoubles(2, 2, {0, 1, 0, 0}); },
                   "P1: at least 3 points are needed.\n"},
        PointsCase{"Infinite", [] { return embedded::makeDoubles(3, 2, {0, 1, 0, 0, HUGE_VAL, 1}); },
                   "P1: every coordinate must be a finite number.\n"}),
    [](const auto& info) { return std::string(info.param.name); });

// Arguments are counted from one and the two point sets come first, so the number 7 stands at
// position 3, where a name is expected.
TEST(MatchPoints, AnOptionNameMustBeText) {
    const auto inputs = arrays(embedded::makeDoubles(3, 2, {0, 1, 0, 0, 0, 1}),
                               embedded::makeDoubles(3, 2, {0, 1, 0, 0, 0, 1}), embedded::makeScalar(7),
                               embedded::makeScalar(1));
    const embedded::CallResult result = callMex("match_points", 1, pointersOf(inputs));
    EXPECT_EQ(result.error, "argument number 3 should be an option name.\n");
    EXPECT_EQ(result.identifier, kBadOption);
}

TEST(MatchPoints, TooFewInputsIsABadCall) {
    const auto inputs = arrays(embedded::makeDoubles(3, 2, {0, 1, 0, 0, 0, 1}));
    const embedded::CallResult result = callMex("match_points", 1, pointersOf(inputs));
    EXPECT_EQ(result.error, "2 input arguments required.\n");
    EXPECT_EQ(result.identifier, kBadCall);
}

// A null message marks a case that must be accepted. The other cases give the exact text of the
// refusal.
struct TextCase {
    const char* name;
    int rows, cols;
    std::string chars;  // column-major
    bool asName;        // the option name, or else the value of 'Method'
    const char* message;
};

void PrintTo(const TextCase& c, std::ostream* os) { *os << c.name; }

class TextArguments : public ::testing::TestWithParam<TextCase> {};

// A name or a text value is one row of characters, none of them NUL:
// mxGetString would read 'Method\0x' as 'Method', and two rows in column order.
TEST_P(TextArguments, ArePlainRowsOfText) {
    const TextCase& c = GetParam();
    const auto p = problem(8, 0, 0.0, 2);
    std::vector<ArrayPtr> inputs = arrays(matrixOf(p.first), matrixOf(p.second));
    // The text under test takes one place of the pair and a well-formed partner the other, "walk"
    // as the value or "Method" as the name. The message then shows which of the two was refused.
    inputs.push_back(c.asName ? embedded::makeChars(c.rows, c.cols, c.chars) : embedded::makeText("Method"));
    inputs.push_back(c.asName ? embedded::makeText("walk") : embedded::makeChars(c.rows, c.cols, c.chars));
    const embedded::CallResult result = callMex("match_points", 1, pointersOf(inputs));
    // The accepted spellings show that makeChars itself gives usable text, so the refusals of the
    // other cases come from their shape or their NUL.
    if (!c.message) {
        EXPECT_FALSE(result.failed) << result.error;
        return;
    }
    EXPECT_TRUE(result.failed);
    EXPECT_EQ(result.error, c.message);
    EXPECT_EQ(result.identifier, kBadOption);
}

const char* const kNotAName = "argument number 3 should be an option name.\n";
const char* const kNotAMethod = "option 'Method' should be 'walk' or 'power'.\n";

// Strings holding a NUL are given with their length, since a string built from the literal alone
// would stop at the first NUL: "Method", the NUL and "x" make 8 characters. The 6-by-1 column
// holds the same characters in memory as the accepted 1-by-6 row, so only its shape tells them
// apart.
INSTANTIATE_TEST_SUITE_P(
    Table, TextArguments,
    ::testing::Values(TextCase{"Name", 1, 6, "Method", true, nullptr},
                      TextCase{"NameWithNulAndMore", 1, 8, std::string("Method\0x", 8), true, kNotAName},
                      TextCase{"NameEndingInNul", 1, 7, std::string("Method\0", 7), true, kNotAName},
                      TextCase{"NameInTwoRows", 2, 3, "Mtehod", true, kNotAName},
                      TextCase{"NameAsAColumn", 6, 1, "Method", true, kNotAName},
                      TextCase{"EmptyName", 0, 0, "", true, kNotAName},
                      TextCase{"Value", 1, 5, "power", false, nullptr},
                      TextCase{"ValueWithNul", 1, 5, std::string("walk\0", 5), false, kNotAMethod},
                      TextCase{"ValueInTwoRows", 2, 2, "wlak", false, kNotAMethod}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
