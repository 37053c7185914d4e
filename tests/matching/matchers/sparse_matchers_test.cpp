// The matchers, the assignment and the local search over a sparse candidate
// set: with every pair a candidate they give the dense cores' and the dense
// pipeline's results bit for bit; over fewer candidates the matchers follow
// their plain transcriptions bit for bit, the assignment is still optimal and
// the search uses candidates only.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <set>
#include <stdexcept>
#include <string>

#include "affinities/candidates.h"
#include "assignment/assignment.h"
#include "assignment/sparse_assignment.h"
#include "experiment/candidate_problem.h"
#include "experiment/synthetic.h"
#include "geometry/point_index.h"
#include "matchers/dense_matching.h"
#include "matchers/refinement.h"
#include "matchers/sparse_matchers.h"
#include "matchers/sparse_refinement.h"
#include "point_set_matching.h"
#include "power_iteration.h"
#include "random_walk.h"
#include "triangle_descriptors.h"

using namespace graphmatch;  // the cores

namespace matching {
namespace {

// Copies the bytes of the double, so the tests compare representations rather than values: 0.0 and
// -0.0 come out different, and two NaNs with the same bits come out equal, the reverse of what ==
// says. memcpy is the well-defined way to read a double as an integer.
std::uint64_t bitsOf(double d) {
    std::uint64_t b;
    std::memcpy(&b, &d, sizeof b);
    return b;
}

// Random entries over candidates 0 .. K-1, values in (0, 1]. With repeats,
// about one entry in four names one candidate twice.
Affinities randomAffinities(std::size_t K, std::size_t count, bool repeats, std::mt19937_64& random) {
    // The bounds are inclusive, hence K - 1; K must be at least 1 or the range is empty.
    std::uniform_int_distribution<std::int32_t> pick(0, static_cast<std::int32_t>(K) - 1);
    // Values start at 0.05, so a candidate named by an entry has a degree above zero and the
    // largest degree is a usable divisor in the walk.
    std::uniform_real_distribution<double> value(0.05, 1.0);
    std::vector<std::int32_t> c[3];
    Affinities a;
    for (std::size_t e = 0; e < count; ++e) {
        const std::int32_t p = pick(random), q = pick(random);
        // With repeats, entries 1, 5, 9 and so on reuse p as their third candidate and draw
        // nothing for it, so the flag also shifts the later draws. Without repeats the three picks
        // are still independent, and chance may name a candidate twice.
        const std::int32_t r = repeats && e % 4 == 1 ? p : pick(random);
        c[0].push_back(p);
        c[1].push_back(q);
        c[2].push_back(r);
        a.values.push_back(value(random));
    }
    // The layout is three blocks of count indices, not triples side by side: two entries are
    // stored as p0 p1 q0 q1 r0 r1, and entry e is read at e, e + n and e + 2n.
    for (const auto& side : c) a.indices.insert(a.indices.end(), side.begin(), side.end());
    return a;
}

// A problem of n1 by n2 points for the comparisons with the dense cores, where K = n1 * n2 pairs
// are all candidates; repeats goes to randomAffinities.
struct Shape {
    const char* name;
    int n1, n2;
    bool repeats;
};

const Shape kShapes[] = {
    {"square", 6, 6, false},
    {"fewer rows", 4, 9, false},
    {"more rows", 9, 5, false},
    {"repeated candidates in an entry", 7, 7, true},
    {"one row", 1, 5, true},
};

TEST(CandidateSet, SortedByColumnThenRowWithRowListsAndLookup) {
    // Unsorted, with a repeat: (row, column) pairs of a 3 x 4 problem.
    const CandidateSet s = CandidateSet::fromPairs(3, 4, {{2, 1}, {0, 3}, {1, 1}, {0, 1}, {2, 1}, {1, 0}});
    // Six pairs go in and (2, 1) is there twice, so five candidates remain.
    EXPECT_EQ(s.count(), 5u);
    EXPECT_EQ(s.row, (std::vector<std::int32_t>{1, 0, 1, 2, 0}));
    EXPECT_EQ(s.column, (std::vector<std::int32_t>{0, 1, 1, 1, 3}));
    // Column a owns candidates columnStart[a] up to but not including columnStart[a + 1]. Column 1
    // owns 1 to 3, and column 2, which has no candidate, is the empty run from 4 to 4.
    EXPECT_EQ(s.columnStart, (std::vector<std::int32_t>{0, 1, 4, 4, 5}));
    EXPECT_EQ(s.rowStart, (std::vector<std::int32_t>{0, 2, 4, 5}));
    // Columns are contiguous runs but rows are not, so a row goes through this list: rowStart
    // gives row 0 the places 0 and 1, which hold candidates 1 and 4, the pairs (0, 1) and (0, 3).
    EXPECT_EQ(s.byRow, (std::vector<std::int32_t>{1, 4, 0, 2, 3}));
    EXPECT_EQ(s.find(0, 3), 4);
    EXPECT_EQ(s.find(1, 0), 0);
    EXPECT_EQ(s.find(2, 1), 3);
    // Both pairs lie inside the 3 x 4 problem without being candidates, and the second asks in a
    // column that has none: the answer is -1, not an exception.
    EXPECT_EQ(s.find(2, 0), -1);
    EXPECT_EQ(s.find(0, 2), -1);
    // Rows run from 0 to 2 here, so row 3 is the first one out of range; a negative column is
    // refused as well.
    EXPECT_THROW(CandidateSet::fromPairs(3, 4, {{3, 0}}), std::invalid_argument);
    EXPECT_THROW(CandidateSet::fromPairs(3, 4, {{0, -1}}), std::invalid_argument);

    // Every pair: candidate k is dense candidate i + a * n1.
    const CandidateSet f = CandidateSet::full(3, 4);
    ASSERT_EQ(f.count(), 12u);
    for (int i = 0; i < 3; ++i)
        for (int a = 0; a < 4; ++a) EXPECT_EQ(f.find(i, a), i + a * 3);
    EXPECT_EQ(CandidateSet::full(0, 5).count(), 0u);
}

// The dense core is the reference. Limits of 3 and 100 iterations with different alphas compare
// walks cut short as well as walks given room to settle.
TEST(SparseRandomWalk, EveryPairAsCandidateIsDravelBitForBit) {
    std::mt19937_64 random(21);
    struct Run {
        int maxIter;
        double alpha;
    };
    for (const Shape& shape : kShapes)
        for (const Run run : {Run{100, 0.5}, Run{3, 0.2}, Run{30, 0.9}}) {
            const std::size_t K = static_cast<std::size_t>(shape.n1) * shape.n2;
            const Affinities a = randomAffinities(K, 3 * K, shape.repeats, random);
            // The sparse walk takes no start vector, so the dense one must be handed the uniform
            // start of 1 / K for the two to agree in their bits.
            const std::vector<double> X(K, 1.0 / static_cast<double>(K));
            std::vector<double> dense(K, 0.0);
            randomWalkMatch(X.data(), shape.n1, shape.n2, nullptr, nullptr, 0, nullptr, nullptr, 0, a.indices.data(),
                            a.values.data(), a.count(), run.maxIter, run.alpha, dense.data());
            const std::vector<double> sparse =
                sparseRandomWalk(CandidateSet::full(shape.n1, shape.n2), a, run.maxIter, run.alpha, kInnerTolerance);
            // The size is asserted before the loop, which would otherwise read past the end of a
            // shorter result.
            ASSERT_EQ(sparse.size(), K);
            for (std::size_t k = 0; k < K; ++k)
                ASSERT_EQ(bitsOf(sparse[k]), bitsOf(dense[k]))
                    << shape.name << ", " << run.maxIter << " iterations, candidate " << k;
        }
}

TEST(SparsePowerIteration, EveryPairAsCandidateIsSunmereAsThePipelineCallsIt) {
    std::mt19937_64 random(22);
    struct Run {
        int weighted, mode;
        double start;
    };
    // A start of 0.0 is the degenerate case: in the iteration as plainSparsePower writes it, the
    // products and norms are then zero, and only the test for a positive norm avoids dividing zero
    // by zero.
    const Run runs[] = {{1, kBlockStripeSweeps, 0.1}, {0, kBlockStripeSweeps, 1.0}, {1, kGlobalNormalisation, 0.1},
                        {0, 1, 0.5}, {1, 2, 0.0}};
    for (const Shape& shape : kShapes)
        for (const Run& run : runs) {
            const int n1 = shape.n1, n2 = shape.n2;
            const std::size_t K = static_cast<std::size_t>(n1) * n2;
            const Affinities a = randomAffinities(K, 3 * K, shape.repeats, random);
            // The pipeline's numbering for sunmere: candidate i + a n1 as i n2 + a.
            std::vector<std::int32_t> byRowIndices(a.indices.size());
            // Turns a column-major pair number into a row-major one. With n1 = 4 and n2 = 9,
            // candidate 6 is row 6 % 4 = 2 and column 6 / 4 = 1, which becomes 2 * 9 + 1 = 19.
            for (std::size_t e = 0; e < a.indices.size(); ++e)
                byRowIndices[e] = (a.indices[e] % n1) * n2 + a.indices[e] / n1;
            const std::vector<double> X(K, run.start);
            std::vector<double> dense(K);
            double denseScore = -1.0;
            runPowerIteration(X.data(), n1, n2, nullptr, nullptr, 0, nullptr, nullptr, 0, byRowIndices.data(),
                              a.values.data(), a.count(), run.weighted, run.mode, dense.data(), &denseScore);
            // The two scores start at different values, -1 and -2, so a score that neither
            // function writes shows up as a mismatch.
            double score = -2.0;
            const std::vector<double> sparse =
                sparsePowerIteration(CandidateSet::full(n1, n2), a, run.start, run.weighted, run.mode, &score);
            ASSERT_EQ(sparse.size(), K);
            const std::string what = std::string(shape.name) + ", mode " + std::to_string(run.mode) + ", weighted " +
                                     std::to_string(run.weighted) + ", start " + std::to_string(run.start);
            EXPECT_EQ(bitsOf(score), bitsOf(denseScore)) << what;
            // The results are numbered differently, the sparse one as i + b * n1 and the dense one
            // as i * n2 + b, so they are compared pair by pair rather than element by element.
            for (int i = 0; i < n1; ++i)
                for (int b = 0; b < n2; ++b)
                    ASSERT_EQ(bitsOf(sparse[i + static_cast<std::size_t>(b) * n1]),
                              bitsOf(dense[static_cast<std::size_t>(i) * n2 + b]))
                        << what << ", pair " << i << ", " << b;
        }
}

// The walk over a candidate set as plainly written: every sum in candidate
// order (a row's over its list), each balancing pass by rows then columns.
std::vector<double> plainSparseWalk(const CandidateSet& s, const Affinities& A, int maxIter, double alpha,
                                    double tolerance) {
    // Needs at least one candidate, since the first elements of degree and W are read below to
    // start the searches for the maximum.
    const std::size_t K = s.count(), n = A.values.size();
    const auto sumOf = [](const std::vector<double>& v) {
        double t = 0.0;
        for (double x : v) t += x;
        return t;
    };
    std::vector<double> x(K, 1.0 / static_cast<double>(K)), W(K), Z(K), P(K), out(K, 0.0);
    const double sx = sumOf(x);
    // K copies of 1 / K need not add up to exactly 1 in floating point, so this division can
    // change the last bits and has to stay for a bitwise comparison.
    for (double& v : x) v = v / sx;
    std::vector<double> degree(K, 0.0);
    // A candidate collects an entry's value once for each place it holds in it, so one named twice
    // collects it twice. The largest of these sums then scales the values.
    for (std::size_t e = 0; e < n; ++e)
        for (int side = 0; side < 3; ++side) degree[A.indices[e + side * n]] += A.values[e];
    double maxDegree = degree[0];
    for (double d : degree) maxDegree = d > maxDegree ? d : maxDegree;
    std::vector<double> w(n);
    for (std::size_t e = 0; e < n; ++e) w[e] = A.values[e] / maxDegree;
    // With no iterations allowed the result is the zero vector that out began as, not the uniform
    // start.
    if (maxIter <= 0) return out;
    // This value only lets the loop begin; from the first pass on, delta is the squared change
    // between successive iterates.
    double delta = 1.0 + kInnerTolerance;
    for (int t = 1; delta > kOuterTolerance; ++t) {
        std::fill(W.begin(), W.end(), 0.0);
        for (std::size_t e = 0; e < n; ++e) {
            const std::int32_t a = A.indices[e], b = A.indices[e + n], c = A.indices[e + 2 * n];
            // The products read the old x and add to W, so one entry's update cannot feed the
            // next. When a and c are the same candidate it receives x[b] * x[a] * w[e] twice, from
            // the first and the third line.
            W[a] += x[b] * x[c] * w[e];
            W[b] += x[a] * x[c] * w[e];
            W[c] += x[a] * x[b] * w[e];
        }
        const double sw = sumOf(W);
        for (double& v : W) v = v / sw;
        double maxW = W[0];
        for (double v : W) maxW = v > maxW ? v : maxW;
        // Scales the exponents so that the largest is about 30. W is not negative, so Z lies
        // between 1 and about e to the 30th, roughly 1e13: nothing overflows, and a row or column
        // that has candidates has a positive sum to divide by.
        const double f = 30.0 / maxW;
        for (std::size_t k = 0; k < K; ++k) Z[k] = std::exp(f * W[k]);
        // d starts above the tolerance so that at least one balancing pass runs; P keeps the
        // values from before the pass to measure its change.
        for (double d = 1.0 + tolerance; d > tolerance;) {
            P = Z;
            // Rows come before columns, and swapping them would change the result: after a pass
            // the columns have just been scaled to sum to 1, while the rows hold that only as far
            // as the balancing has converged. A row without candidates has empty loops, so its
            // zero sum divides nothing.
            for (int i = 0; i < s.n1; ++i) {
                double r = 0.0;
                for (std::int32_t q = s.rowStart[i]; q < s.rowStart[i + 1]; ++q) r += Z[s.byRow[q]];
                for (std::int32_t q = s.rowStart[i]; q < s.rowStart[i + 1]; ++q) Z[s.byRow[q]] /= r;
            }
            for (int a = 0; a < s.n2; ++a) {
                double r = 0.0;
                for (std::int32_t k = s.columnStart[a]; k < s.columnStart[a + 1]; ++k) r += Z[k];
                for (std::int32_t k = s.columnStart[a]; k < s.columnStart[a + 1]; ++k) Z[k] /= r;
            }
            d = 0.0;
            for (std::size_t k = 0; k < K; ++k) d += (Z[k] - P[k]) * (Z[k] - P[k]);
        }
        const double sz = sumOf(Z);
        for (double& v : Z) v = v / sz;
        // Z and W have both been scaled to sum to 1, so alpha is the share of the unbalanced step:
        // 0.2 keeps 80% of the balanced vector.
        for (std::size_t k = 0; k < K; ++k) out[k] = (1.0 - alpha) * Z[k] + alpha * W[k];
        const double so = sumOf(out);
        for (double& v : out) v = v / so;
        delta = 0.0;
        // The change has to be taken before x is overwritten by out on the next line, or it would
        // be zero and end the loop at once.
        for (std::size_t k = 0; k < K; ++k) delta += (out[k] - x[k]) * (out[k] - x[k]);
        x = out;
        // Checked after the update, so a limit of maxIter performs exactly that many iterations
        // unless the walk settles earlier.
        if (t >= maxIter) break;
    }
    return out;
}

// sunmere's iteration over a candidate set as plainly written, mode 2 pass
// after pass: rows over their lists, columns over their runs.
std::vector<double> plainSparsePower(const CandidateSet& s, const Affinities& A, double start, bool weigh,
                                     double* score) {
    const std::size_t K = s.count(), n = A.values.size();
    std::vector<double> x(K, start), y(K);
    // Scales row i of from to Euclidean length 1 and writes it into x. from may be x itself,
    // because the sum is finished before the first write and each element is read just before it
    // is replaced. A row of norm zero is not written, so x keeps its previous values there even
    // when from is y.
    const auto scaleRow = [&](int i, const std::vector<double>& from) {
        double sum = 0.0;
        for (std::int32_t q = s.rowStart[i]; q < s.rowStart[i + 1]; ++q) sum += from[s.byRow[q]] * from[s.byRow[q]];
        const double norm = std::sqrt(sum);
        if (norm > 0.0)
            for (std::int32_t q = s.rowStart[i]; q < s.rowStart[i + 1]; ++q) x[s.byRow[q]] = from[s.byRow[q]] / norm;
    };
    for (int t = 0; t < 100; ++t) {
        // The score is taken at the top of the last round, before its update: it belongs to the
        // vector after 99 updates, while the vector returned has had 100. score must point to a
        // double here, unlike in sparsePowerIteration, which the tests also call with a null
        // pointer.
        if (t == 99) {
            *score = 0.0;
            for (std::size_t e = 0; e < n; ++e) {
                const double P = x[A.indices[e + n]] * x[A.indices[e]] * x[A.indices[e + 2 * n]];
                *score = P * P * 3.0 + *score;
            }
        }
        // y restarts from the start value rather than zero, so a candidate that no entry names
        // still enters the normalisation with that value.
        std::fill(y.begin(), y.end(), start);
        for (std::size_t e = 0; e < n; ++e) {
            const std::int32_t p = A.indices[e], q = A.indices[e + n], r = A.indices[e + 2 * n];
            const double v = A.values[e];
            // With weighing, an entry also counts by the product of its three current values, so
            // entries whose candidates are strong together gain influence; without it the factor
            // is 1.
            const double w = weigh ? x[q] * x[p] * x[r] : 1.0;
            // The order of the factors and the addition of y at the end are part of the reference:
            // floating-point products regrouped can differ in the last bit, which the comparison
            // would report.
            y[p] = x[q] * x[r] * v * w + y[p];
            y[q] = x[p] * x[r] * v * w + y[q];
            y[r] = x[q] * x[p] * v * w + y[r];
        }
        for (int sweep = 0; sweep < 10; ++sweep) {
            // Only the first sweep reads the fresh sums in y; later ones rescale x, which the
            // column step has just changed. Reading y again would throw that column scaling away.
            for (int i = 0; i < s.n1; ++i) scaleRow(i, sweep == 0 ? y : x);
            for (int a = 0; a < s.n2; ++a) {
                // Columns are scaled to Euclidean length 1, where the walk above scales them to
                // sum 1; an empty column has norm 0 and is passed over.
                double sum = 0.0;
                for (std::int32_t k = s.columnStart[a]; k < s.columnStart[a + 1]; ++k) sum += x[k] * x[k];
                const double norm = std::sqrt(sum);
                if (norm > 0.0)
                    for (std::int32_t k = s.columnStart[a]; k < s.columnStart[a + 1]; ++k) x[k] = x[k] / norm;
            }
        }
    }
    return x;
}

TEST(SparseMatchers, OverFewerCandidatesAsPlainlyWritten) {
    // Random candidate sets, some rows and columns without any, and entries
    // that may name a candidate twice: each matcher agrees bit for bit with
    // its plain transcription over the candidates.
    struct Case {
        const char* name;
        int n1, n2;
        double density;
    };
    // The last case is meant to leave gaps: at density 0.08 a row of 30 pairs is empty with
    // probability 0.92 to the 30th, about 0.08, so two or three of its 30 rows are expected to
    // have no candidate.
    const Case cases[] = {{"square", 12, 12, 0.3}, {"wide", 6, 20, 0.25}, {"tall", 20, 7, 0.4}, {"very sparse", 30, 30, 0.08}};
    std::mt19937_64 random(31);
    for (const Case& c : cases) {
        std::bernoulli_distribution keep(c.density);
        std::vector<std::pair<std::int32_t, std::int32_t>> pairs;
        for (int i = 0; i < c.n1; ++i)
            for (int a = 0; a < c.n2; ++a)
                if (keep(random)) pairs.emplace_back(i, a);
        const CandidateSet s = CandidateSet::fromPairs(c.n1, c.n2, pairs);
        // A draw with next to no candidates would make the comparison say little, and an empty one
        // would break the reference functions and the random picks.
        ASSERT_GT(s.count(), 3u) << c.name;
        const Affinities a = randomAffinities(s.count(), 3 * s.count(), true, random);
        for (const double tolerance : {kInnerTolerance, std::pow(0.1, 8)})
            for (const int maxIter : {2, 100}) {
                const std::vector<double> fast = sparseRandomWalk(s, a, maxIter, 0.5, tolerance);
                const std::vector<double> plain = plainSparseWalk(s, a, maxIter, 0.5, tolerance);
                for (std::size_t k = 0; k < s.count(); ++k)
                    ASSERT_EQ(bitsOf(fast[k]), bitsOf(plain[k])) << c.name << ", walk, candidate " << k;
            }
        for (const int weighted : {0, 1}) {
            double score = -1.0, plainScore = -2.0;
            const std::vector<double> fast = sparsePowerIteration(s, a, 0.1, weighted, kBlockStripeSweeps, &score);
            const std::vector<double> plain = plainSparsePower(s, a, 0.1, weighted == 1, &plainScore);
            EXPECT_EQ(bitsOf(score), bitsOf(plainScore)) << c.name;
            for (std::size_t k = 0; k < s.count(); ++k)
                ASSERT_EQ(bitsOf(fast[k]), bitsOf(plain[k])) << c.name << ", power, candidate " << k;
        }
    }
}

TEST(SparseMatchers, RejectEntriesThatNameNoCandidate) {
    const CandidateSet s = CandidateSet::fromPairs(2, 2, {{0, 0}, {1, 1}});
    Affinities a;
    // The set has candidates 0 and 1 only, so index 2 is the first that names none.
    a.indices = {0, 1, 2};
    a.values = {1.0};
    EXPECT_THROW(sparseRandomWalk(s, a, 10, 0.5, kInnerTolerance), std::invalid_argument);
    EXPECT_THROW(sparsePowerIteration(s, a, 0.1, 1, 2, nullptr), std::invalid_argument);
    // An entry takes three indices for its one value; two indices do not form an entry, and the
    // mismatch is refused although both indices are valid candidates.
    a.indices = {0, 1};
    EXPECT_THROW(sparseRandomWalk(s, a, 10, 0.5, kInnerTolerance), std::invalid_argument);
}

// Makes a matcher's output acceptable to the sparse assignment, which throws on negative or NaN
// gains. A value that is not finite becomes 0, and the assignment does not use pairs of gain 0, so
// such a candidate is dropped.
std::vector<double> absoluteFinite(const std::vector<double>& values) {
    std::vector<double> gain(values.size());
    for (std::size_t k = 0; k < values.size(); ++k) gain[k] = std::isfinite(values[k]) ? std::fabs(values[k]) : 0.0;
    return gain;
}

TEST(SparseMatchers, FindTheTrueMatchingOverFewCandidates) {
    // A clean problem over five candidates per point: both matchers,
    // discretised by the sparse assignment, recover the truth, with the
    // looser balancing too.
    std::mt19937_64 random(5);
    SyntheticParameters sp;
    sp.inliers = 30;
    const SyntheticProblem problem = makeSyntheticProblem(sp, random);
    const CandidateProblem p = candidateProblem(problem, 5, 10, 3, random);
    // The assignment can only pick candidates, so a true pair missing from the set would make the
    // expected result unreachable; this separates a poor fixture from a failing matcher.
    for (int i = 0; i < sp.inliers; ++i) ASSERT_GE(p.candidates.find(i, problem.truth[i]), 0);
    const std::vector<double> walk = sparseRandomWalk(p.candidates, p.affinities, 100, 0.5, kInnerTolerance);
    EXPECT_EQ(sparseMaximumGainAssignment(p.candidates, absoluteFinite(walk)), problem.truth);
    const std::vector<double> loose = sparseRandomWalk(p.candidates, p.affinities, 100, 0.5, std::pow(0.1, 8));
    EXPECT_EQ(sparseMaximumGainAssignment(p.candidates, absoluteFinite(loose)), problem.truth);
    const std::vector<double> power = sparsePowerIteration(p.candidates, p.affinities, 0.1, 1, 2, nullptr);
    EXPECT_EQ(sparseMaximumGainAssignment(p.candidates, absoluteFinite(power)), problem.truth);
}

// Total gain of a matching over the candidates; fails the test unless it is
// one-to-one and uses candidates only.
double checkedTotal(const CandidateSet& s, const std::vector<double>& gain, const std::vector<int>& match) {
    EXPECT_EQ(match.size(), static_cast<std::size_t>(s.n1));
    std::set<int> used;
    double total = 0.0;
    for (int i = 0; i < s.n1; ++i) {
        if (match[i] < 0) continue;
        // insert reports false in second when the column is already in the set, which is how a
        // partner used twice is found.
        EXPECT_TRUE(used.insert(match[i]).second) << "column " << match[i] << " used twice";
        const std::int32_t k = s.find(i, match[i]);
        EXPECT_GE(k, 0) << "row " << i << " matched outside its candidates";
        // find gives -1 for a pair that is no candidate. The failure above does not stop the
        // function, so the guard keeps gain from being read at -1.
        if (k >= 0) total += gain[k];
    }
    return total;
}

TEST(SparseAssignment, OptimalLikeTheDenseAssignmentWithMissingPairsAtZero) {
    struct Case {
        const char* name;
        int n1, n2;
        double density;  // the fraction of pairs kept
        int levels;      // gains drawn from 0 .. levels - 1 (ties), or uniform when 0
    };
    const Case cases[] = {
        {"all pairs, square", 12, 12, 1.0, 0},    {"all pairs, wide", 8, 15, 1.0, 0},
        {"all pairs, tall", 15, 8, 1.0, 0},       {"half, square, ties", 20, 20, 0.5, 4},
        {"a fifth, wide", 25, 40, 0.2, 0},        {"a fifth, tall, ties", 40, 25, 0.2, 3},
        {"sparse, large", 300, 300, 0.03, 0},     {"very sparse, zero gains", 60, 50, 0.05, 2},
    };
    std::mt19937_64 random(9);
    for (const Case& c : cases)
        for (int trial = 0; trial < 5; ++trial) {
            std::bernoulli_distribution keep(c.density);
            std::uniform_real_distribution<double> uniform(0.0, 1.0);
            // The bounds must not cross: with levels 0 the upper one would be -1, so it is held at
            // 0, and that distribution is then not drawn from.
            std::uniform_int_distribution<int> level(0, std::max(0, c.levels - 1));
            std::vector<std::pair<std::int32_t, std::int32_t>> pairs;
            for (int i = 0; i < c.n1; ++i)
                for (int a = 0; a < c.n2; ++a)
                    if (c.density >= 1.0 || keep(random)) pairs.emplace_back(i, a);
            const CandidateSet s = CandidateSet::fromPairs(c.n1, c.n2, pairs);
            std::vector<double> gain(s.count());
            // Missing pairs stay at 0. Gains are not negative, so a dense match on a missing pair
            // adds as much as leaving the row unmatched, and the two optimal totals can be
            // compared.
            std::vector<double> dense(static_cast<std::size_t>(c.n1) * c.n2, 0.0);
            for (std::size_t k = 0; k < s.count(); ++k) {
                gain[k] = c.levels > 0 ? level(random) : uniform(random);
                dense[static_cast<std::size_t>(s.row[k]) * c.n2 + s.column[k]] = gain[k];
            }
            const std::vector<int> denseMatch = maximumGainAssignment(dense, c.n1, c.n2);
            double best = 0.0;
            for (int i = 0; i < c.n1; ++i)
                if (denseMatch[i] >= 0) best += dense[static_cast<std::size_t>(i) * c.n2 + denseMatch[i]];
            const std::vector<int> match = sparseMaximumGainAssignment(s, gain);
            const double total = checkedTotal(s, gain, match);
            // The totals are compared and not the matchings, because tied gains allow several
            // optimal ones. The tolerance grows with the total, as the sums may be added in
            // different orders.
            EXPECT_NEAR(total, best, 1e-9 * std::max(1.0, best)) << c.name << ", trial " << trial;
            for (int i = 0; i < c.n1; ++i)
                if (match[i] >= 0) {
                    // Pairs of gain 0 leave the total unchanged, so the optimality check alone
                    // would not notice them; rows that could only take such a pair must stay
                    // unmatched.
                    EXPECT_GT(gain[s.find(i, match[i])], 0.0) << c.name << ": a pair of gain 0 used";
                }
        }
}

TEST(SparseAssignment, GivesUpABestPairWhenTheTotalGains) {
    // Rows 0 and 1 both prefer column 0: the optimum moves row 0 to column 1
    // (9 + 10 > 10 + 0). Row 2's only pair is taken by a better total, so it
    // stays unmatched; row 3 has nothing but a pair of gain 0.
    const CandidateSet s = CandidateSet::fromPairs(4, 3, {{0, 0}, {0, 1}, {1, 0}, {2, 1}, {3, 2}});
    // Candidate order (by column, then row): (0,0) (1,0) (0,1) (2,1) (3,2).
    const std::vector<int> match = sparseMaximumGainAssignment(s, {10.0, 10.0, 9.0, 1.0, 0.0});
    // The total is 9 + 10 = 19. Giving column 1 to row 2 would leave rows 0 and 1 to share column
    // 0, for 10 + 1 = 11.
    EXPECT_EQ(match, (std::vector<int>{1, 0, -1, -1}));
    // Refused are a negative gain, a NaN and a gain vector whose length is not the number of
    // candidates.
    EXPECT_THROW(sparseMaximumGainAssignment(s, {1.0, 1.0, 1.0, -1.0, 0.0}), std::invalid_argument);
    EXPECT_THROW(sparseMaximumGainAssignment(s, {1.0, 1.0, NAN, 1.0, 0.0}), std::invalid_argument);
    EXPECT_THROW(sparseMaximumGainAssignment(s, {1.0}), std::invalid_argument);
}

// A chain: row r may take column r or r + 1, and prefers column r a little;
// row n comes last and wants column 0 most. Its augmenting path moves every
// row one column on, through all n columns (cheaper than leaving a row out):
// a search cut after fewer settled columns leaves row n alone and the others
// where they were; an uncut one finds the optimum.
TEST(SparseAssignment, ACutSearchLeavesItsRowAloneAndTheRestOptimal) {
    const int n = 50;
    std::vector<std::pair<std::int32_t, std::int32_t>> pairs;
    for (int r = 0; r < n; ++r) pairs.insert(pairs.end(), {{r, r}, {r, r + 1}});
    pairs.emplace_back(n, 0);
    // One column more than the chain has rows, so that column n is free and the augmenting path
    // has somewhere to end.
    const CandidateSet s = CandidateSet::fromPairs(n + 1, n + 1, pairs);
    std::vector<double> gain(s.count());
    // The full shift totals 100 + 50 * 1.99 = 199.5. Seating row n and dropping row 0 instead
    // gives 100 + 49 * 2 = 198, and leaving row n out gives 50 * 2 = 100, so the long path is the
    // only optimum.
    for (std::size_t k = 0; k < s.count(); ++k) gain[k] = s.row[k] == n ? 100.0 : (s.column[k] == s.row[k] ? 2.0 : 1.99);
    const std::vector<int> optimal = sparseMaximumGainAssignment(s, gain);
    EXPECT_EQ(optimal[n], 0);
    for (int r = 0; r < n; ++r) EXPECT_EQ(optimal[r], r + 1) << r;
    // The path has to pass the 50 occupied columns 0 to 49, so 49 is the largest cut that still
    // stops it; the cut after the loop, 55, exceeds the 51 columns there are.
    for (std::size_t cut : {std::size_t{1}, std::size_t{10}, std::size_t{n - 1}}) {
        const std::vector<int> match = sparseMaximumGainAssignment(s, gain, cut);
        EXPECT_EQ(match[n], -1) << "cut at " << cut;
        for (int r = 0; r < n; ++r) EXPECT_EQ(match[r], r) << "cut at " << cut << ", row " << r;
    }
    EXPECT_EQ(sparseMaximumGainAssignment(s, gain, n + 5), optimal) << "a cut the search never reaches";
}

// Takes partners from the front of a shuffled list of columns, so no column is used twice. About a
// fifth of the rows are left unmatched, and with n1 above n2 the rows from n2 on stay at -1.
std::vector<int> randomMatching(int n1, int n2, std::mt19937_64& random) {
    std::vector<int> columns(n2);
    for (int a = 0; a < n2; ++a) columns[a] = a;
    std::shuffle(columns.begin(), columns.end(), random);
    std::vector<int> match(n1, -1);
    std::bernoulli_distribution matched(0.8);
    for (int i = 0; i < n1 && i < n2; ++i)
        if (matched(random)) match[i] = columns[i];
    return match;
}

TEST(SparseRefinement, EveryPairAsCandidateRefinesLikeRefineMatching) {
    struct Case {
        const char* name;
        int inliers, outliers;
        bool outliersInBoth;
    };
    const Case cases[] = {
        {"outliers in set 2", 10, 40, false},
        {"outliers in both", 12, 8, true},
        {"no outliers", 15, 0, true},
    };
    std::mt19937_64 random(13);
    for (const Case& c : cases) {
        SyntheticParameters sp;
        sp.inliers = c.inliers;
        sp.outliers = c.outliers;
        sp.outliersInBoth = c.outliersInBoth;
        sp.gaussianPoints = true;
        sp.noise = 0.03;
        const SyntheticProblem problem = makeSyntheticProblem(sp, random);
        const DescribedProblem pa = describeProblem(problem.first, problem.second, {}, random);
        const Affinities& a = pa.orientation[0];
        // The full set numbers its candidates i + a * n1, as the dense entries do, so the same
        // Affinities serve both searches without renumbering.
        const CandidateSet full = CandidateSet::full(pa.n1, pa.n2);
        std::vector<std::vector<int>> starts{std::vector<int>(pa.n1, -1), problem.truth};
        PipelineParameters plain;
        // Leaves out the local search inside the pipeline, so that this start does not come from
        // the very search under test.
        plain.refine = false;
        starts.push_back(matchProblem(pa, Method::RandomWalk, plain).matching.match);
        for (int trial = 0; trial < 4; ++trial) starts.push_back(randomMatching(pa.n1, pa.n2, random));
        for (std::size_t t = 0; t < starts.size(); ++t) {
            const std::vector<int> dense = refineMatching(a, pa.n1, pa.n2, starts[t]);
            // Demands the same matching and not just the same score, so the sparse search has to
            // end at the same local optimum as the dense one, with ties decided alike.
            EXPECT_EQ(refineSparseMatching(full, a, starts[t]), dense) << c.name << ", start " << t;
            EXPECT_EQ(sparseMatchingScore(full, a, dense), matchingScore(a, dense, pa.n1, pa.n2)) << c.name;
        }
        // Support and confidence against the dense functions (row-major there).
        const std::vector<int>& match = starts[2];
        // The matching used here is the walk's own, the third start pushed; inserting a start
        // before it would silently change what these checks cover.
        const std::vector<double> support = sparseMatchingSupport(full, a, match);
        const std::vector<double> denseSupport = matchingSupport(a, pa.n1, pa.n2, match);
        std::vector<double> value(full.count());
        // Gives varied values between 0 and 1 that depend on k alone, without using up random
        // numbers that the later cases draw on.
        for (std::size_t k = 0; k < full.count(); ++k) value[k] = std::fabs(std::sin(1.0 + static_cast<double>(k)));
        std::vector<double> denseValue(full.count());
        for (std::size_t k = 0; k < full.count(); ++k) {
            // The dense functions here index row by row, i * n2 + a, so each value is copied to
            // its pair's place there.
            const std::size_t at = static_cast<std::size_t>(full.row[k]) * pa.n2 + full.column[k];
            EXPECT_EQ(support[k], denseSupport[at]) << c.name << ", candidate " << k;
            denseValue[at] = value[k];
        }
        EXPECT_EQ(sparseMatchConfidence(full, value, match), matchConfidence(denseValue, pa.n1, pa.n2, match))
            << c.name;
    }
}

TEST(SparseRefinement, UsesCandidatesOnlyAndEndsAtALocalOptimum) {
    std::mt19937_64 random(17);
    SyntheticParameters sp;
    sp.inliers = 40;
    sp.outliers = 20;
    sp.outliersInBoth = false;
    sp.noise = 0.002;
    const SyntheticProblem problem = makeSyntheticProblem(sp, random);
    const CandidateProblem p = candidateProblem(problem, 6, 10, 8, random);
    const CandidateSet& s = p.candidates;
    const int n1 = s.n1, n2 = s.n2;
    Affinities dense = p.affinities;  // the same entries over all pairs
    // Rewrites candidate numbers as pair numbers i + a * n1 for the dense scoring. It works on a
    // copy because the sparse calls below still need p.affinities in candidate numbering.
    for (std::int32_t& k : dense.indices) k = s.row[k] + s.column[k] * n1;
    // The truth with partners swapped between neighbouring points wherever
    // both swapped pairs are candidates: moves alone cannot undo it.
    std::vector<int> swapped = problem.truth;
    int swaps = 0;
    // Steps by two so that a point takes part in at most one swap: points 0 and 1, then 2 and 3,
    // and the matching stays one-to-one.
    for (int i = 0; i + 1 < sp.inliers; i += 2)
        if (s.find(i, swapped[i + 1]) >= 0 && s.find(i + 1, swapped[i]) >= 0) {
            std::swap(swapped[i], swapped[i + 1]);
            ++swaps;
        }
    // Without a swap the first start would be the truth itself, and recovering it would prove
    // nothing.
    ASSERT_GT(swaps, 0);
    std::vector<std::vector<int>> starts{swapped, std::vector<int>(n1, -1)};
    for (int trial = 0; trial < 4; ++trial) starts.push_back(randomMatching(n1, n2, random));
    for (std::size_t t = 0; t < starts.size(); ++t) {
        const std::vector<int>& start = starts[t];
        std::vector<int> kept = start;  // pairs outside the candidates count as unmatched
        for (int i = 0; i < n1; ++i)
            if (kept[i] >= 0 && s.find(i, kept[i]) < 0) kept[i] = -1;
        const std::vector<int> refined = refineSparseMatching(s, p.affinities, start);
        // Called for its checks that the result is one-to-one and inside the candidates; the gains
        // of 1 are placeholders and the total is ignored.
        checkedTotal(s, std::vector<double>(s.count(), 1.0), refined);
        const double score = sparseMatchingScore(s, p.affinities, refined);
        // The start may hold pairs that are no candidates. The sparse score must treat those
        // points as unmatched, which kept spells out for the dense score.
        EXPECT_EQ(sparseMatchingScore(s, p.affinities, start), matchingScore(dense, kept, n1, n2)) << "start " << t;
        EXPECT_EQ(score, matchingScore(dense, refined, n1, n2)) << "start " << t;
        EXPECT_GE(score, sparseMatchingScore(s, p.affinities, start)) << "start " << t;
        // Refining a second time must change nothing, which is what ending at a local optimum
        // means for this search.
        EXPECT_EQ(refineSparseMatching(s, p.affinities, refined), refined) << "start " << t;
        // Only the swapped truth is expected to lead back to it; the empty and random starts may
        // end at other local optima.
        if (t == 0) {
            EXPECT_EQ(accuracy(refined, problem.truth, sp.inliers), 1.0) << "the swaps are undone";
        }
    }
}

TEST(SparseRefinement, SupportConfidenceAndScoreOnAFixture) {
    // Set 1: points 0, 1, 2; set 2: points 0 .. 3. Candidates (row, column):
    // 0: (0,0)  1: (1,0)  2: (0,1)  3: (1,1)  4: (2,2)  5: (0,3)  6: (2,3)
    const CandidateSet s = CandidateSet::fromPairs(3, 4, {{0, 0}, {1, 0}, {0, 1}, {1, 1}, {2, 2}, {0, 3}, {2, 3}});
    ASSERT_EQ(s.find(2, 3), 6);
    // Entries (0->0, 1->1, 2->2) of 2, (0->3, 1->1, 2->2) of 1, (0->1, 1->0, 2->3) of 0.5.
    Affinities a;
    // Read in blocks of three: 0 5 2, then 3 3 1, then 4 4 6. The first entry is therefore
    // candidates 0, 3 and 4, that is (0,0), (1,1) and (2,2).
    a.indices = {0, 5, 2, 3, 3, 1, 4, 4, 6};
    a.values = {2.0, 1.0, 0.5};
    const std::vector<int> match{0, 1, 2};
    EXPECT_EQ(sparseMatchingScore(s, a, match), 2.0);
    EXPECT_EQ(sparseMatchingScore(s, a, {3, 1, 2}), 1.0);
    // Two of the third entry's pairs are present, but it needs 2->3 and the matching has 2->2; an
    // incomplete entry adds nothing.
    EXPECT_EQ(sparseMatchingScore(s, a, {1, 0, 2}), 0.0);
    EXPECT_EQ(sparseMatchingScore(s, a, {2, 1, 2}), 0.0);  // (0,2) is no candidate: point 0 unmatched
    // Point 0 starts out unmatched, since (0,2) is no candidate. Matching it to 0 completes the
    // entry of 2 and matching it to 3 the entry of 1, so the search takes 0.
    EXPECT_EQ(refineSparseMatching(s, a, {2, 1, 2}), match);
    EXPECT_THROW(refineSparseMatching(s, a, {0, 0, -1}), std::invalid_argument);  // not one-to-one
    EXPECT_THROW(refineSparseMatching(s, a, {0, 1}), std::invalid_argument);
    // Set 2 has points 0 to 3, so partner 4 is out of range and throws, unlike (0,2) above, which
    // is in range and merely counts as unmatched.
    EXPECT_THROW(sparseMatchingScore(s, a, {0, 4, -1}), std::invalid_argument);
    // Given 0->0, 1->1, 2->2: each matched pair has its entry of 2; 0->3 has
    // the second entry's 1; no other candidate has an entry completed.
    EXPECT_EQ(sparseMatchingSupport(s, a, match), (std::vector<double>{2.0, 0.0, 0.0, 2.0, 2.0, 1.0, 0.0}));
    // Confidence from one value per candidate. Row 0 on (0,0) = 4: the best
    // alternative is 3 in its column (row 1) against 1 and 2 in its row,
    // 1 - 3/4. Row 1 on (1,1) = 5: alternatives 3 in its row and 1 in its
    // column, 1 - 3/5. Row 2 on (2,2) = 6: nothing else in its column, 6 in
    // its row: a tie, 0.
    const std::vector<double> value{4.0, 3.0, 1.0, 5.0, 6.0, 2.0, 6.0};
    const std::vector<double> c = sparseMatchConfidence(s, value, match);
    EXPECT_DOUBLE_EQ(c[0], 1.0 - 3.0 / 4.0);
    EXPECT_DOUBLE_EQ(c[1], 1.0 - 3.0 / 5.0);
    EXPECT_EQ(c[2], 0.0);
    // Row 1 on (1,0) = 3 is beaten by unmatched row 0's 4 in its column; row
    // 2 on (2,3) ties with its own (2,2).
    EXPECT_EQ(sparseMatchConfidence(s, value, {-1, 0, 3}), (std::vector<double>{0.0, 0.0, 0.0}));
    // With candidate 6 at 0, row 2's own value is zero beside the 6 of (2,2): the confidence is 0,
    // not the result of a division by zero. Row 1 is on (1,1) again and gets 1 - 3/5 as before.
    EXPECT_EQ(sparseMatchConfidence(s, {4.0, 3.0, 1.0, 5.0, 6.0, 2.0, 0.0}, {-1, 1, 3}),
              (std::vector<double>{0.0, 1.0 - 3.0 / 5.0, 0.0}));
}


TEST(SparseMatchers, APlateauEndsAWalkThatDoesNotSettleWhereItStands) {
    // A walk that has not settled in 100 iterations ends, with a plateau of
    // 5, on the iterate that a limit of that many iterations gives, bit for
    // bit; a walk that settles is left alone.
    std::mt19937_64 random(37);
    int plateaus = 0;
    for (int draw = 0; draw < 20; ++draw) {
        std::bernoulli_distribution keep(0.3);
        std::vector<std::pair<std::int32_t, std::int32_t>> pairs;
        for (int i = 0; i < 16; ++i)
            for (int a = 0; a < 16; ++a)
                if (keep(random)) pairs.emplace_back(i, a);
        const CandidateSet s = CandidateSet::fromPairs(16, 16, pairs);
        const Affinities a = randomAffinities(s.count(), 3 * s.count(), true, random);
        SparseWalkCounts whole, stopped;
        const std::vector<double> all = sparseRandomWalk(s, a, 100, 0.5, kInnerTolerance, &whole);
        // The final argument is the plateau of 5; the same call without it, just above, runs on
        // until it settles or reaches its 100 iterations.
        const std::vector<double> early = sparseRandomWalk(s, a, 100, 0.5, kInnerTolerance, &stopped, 0, false, {}, 5);
        // Using the stopped walk's own count as the limit shows that the plateau only chooses when
        // to end and leaves the iterate itself unaltered.
        const std::vector<double> limited = sparseRandomWalk(s, a, stopped.iterations, 0.5, kInnerTolerance);
        ASSERT_LE(stopped.iterations, whole.iterations);
        // Adds 1 for a draw the plateau ended early; the check after the loop needs at least one,
        // or the comparison would only have covered walks the plateau left alone.
        plateaus += stopped.iterations < whole.iterations;
        for (std::size_t k = 0; k < s.count(); ++k) {
            ASSERT_EQ(bitsOf(early[k]), bitsOf(limited[k])) << "draw " << draw << ", candidate " << k;
            // Equal counts mean the plateau did not cut this walk short, so its result must also
            // match the unrestricted one.
            if (stopped.iterations == whole.iterations) {
                ASSERT_EQ(bitsOf(early[k]), bitsOf(all[k]));
            }
        }
    }
    EXPECT_GT(plateaus, 0) << "no walk reached a plateau";

    // A generator of its own keeps this problem independent of how many numbers the draws above
    // consumed.
    std::mt19937_64 problemRandom(5);
    SyntheticParameters sp;
    sp.inliers = 30;
    const SyntheticProblem problem = makeSyntheticProblem(sp, problemRandom);
    const CandidateProblem p = candidateProblem(problem, 5, 10, 3, problemRandom);
    const std::vector<double> settled = sparseRandomWalk(p.candidates, p.affinities, 100, 0.5, kInnerTolerance);
    // The clean problem stands for a walk that settles by itself: watching for a plateau must not
    // change a bit of its result.
    const std::vector<double> watched =
        sparseRandomWalk(p.candidates, p.affinities, 100, 0.5, kInnerTolerance, nullptr, 0, false, {}, 5);
    for (std::size_t k = 0; k < settled.size(); ++k) ASSERT_EQ(bitsOf(settled[k]), bitsOf(watched[k]));
}

}  // namespace
}  // namespace matching
