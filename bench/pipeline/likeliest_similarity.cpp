// Whether a few inliers among many outliers determine the transformation.
// The accuracy ceiling assigns under the true similarity; a method has to
// find it from the points. This program judges similarities by the model
// that generated the problem itself: Gaussian noise of the known sigma on
// set 2, and set 2's outliers at their known density. A similarity's
// log-likelihood ratio is that of the optimal one-to-one pairing of set 1
// with set 2 under it, against every set-2 point being an outlier:
//   gain(i, a) = log N(y_a; T x_i, sigma^2 I) - log density(y_a),
// summed over the pairs of positive gain. Each triangle correspondence that
// the pipeline's search lists proposes the similarity of its three pairs;
// the 300 likeliest are refined (pair, refit by least squares, while the
// likelihood rises), and so is the least-squares fit of the true pairs,
// which joins them: the likeliest is taken over all of these.
// Per setting it prints the trials in which a similarity pairing fewer than
// half of the inliers right is likelier than the true pairs' refined fit
// (a lower bound: only similarities the search proposes are tried), and the
// accuracy of the likeliest similarity's pairing beside the pipeline's
// (walk) and the ceiling.
//
//   likeliest_similarity [trials]   (default 100; built with `--target likeliest_similarity`)
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

#include "assignment/assignment.h"
#include "experiment/ceiling.h"
#include "experiment/synthetic.h"
#include "geometry/point_index.h"
#include "point_set_matching.h"

using namespace matching;

namespace {

using Pairs = std::vector<std::pair<std::int32_t, std::int32_t>>;

constexpr double kPi = 3.14159265358979323846;
constexpr int kRefined = 300;  // likeliest proposals refined per trial
constexpr int kNearest = 4;    // set-2 points a set-1 point's image is paired among while screening

// The generating model of one problem, in set 2's coordinates.
struct Model {
    const PointSet& first;
    const PointSet& second;
    const PointIndex& index;
    double sigma;       // noise per coordinate
    double spread;      // outliers N(0, spread^2 I): the similarity's scale, as it moved them
    int outliers;

    double gain(double x, double y, int a) const {
        const double dx = second.xy[2 * a] - x, dy = second.xy[2 * a + 1] - y;
        const double r2 = second.xy[2 * a] * second.xy[2 * a] + second.xy[2 * a + 1] * second.xy[2 * a + 1];
        const double logDensity = std::log(outliers / (2.0 * kPi * spread * spread)) - r2 / (2.0 * spread * spread);
        return -(dx * dx + dy * dy) / (2.0 * sigma * sigma) - std::log(2.0 * kPi * sigma * sigma) - logDensity;
    }
};

// The log-likelihood ratio of t with its pairs: greedy one-to-one over each
// image's nearest set-2 points while screening, the optimal assignment
// over all of set 2 when exact.
double likelihood(const Model& m, const Similarity& t, bool exact, Pairs& pairs) {
    const int n1 = m.first.size(), n2 = m.second.size();
    pairs.clear();
    double sum = 0.0, x, y;
    if (exact) {
        std::vector<double> gain(static_cast<std::size_t>(n1) * n2);
        for (int i = 0; i < n1; ++i) {
            t.apply(m.first.xy[2 * i], m.first.xy[2 * i + 1], x, y);
            for (int a = 0; a < n2; ++a) gain[static_cast<std::size_t>(i) * n2 + a] = std::max(0.0, m.gain(x, y, a));
        }
        const std::vector<int> match = maximumGainAssignment(gain, n1, n2);
        for (int i = 0; i < n1; ++i)
            if (match[i] >= 0 && gain[static_cast<std::size_t>(i) * n2 + match[i]] > 0.0) {
                sum += gain[static_cast<std::size_t>(i) * n2 + match[i]];
                pairs.emplace_back(i, match[i]);
            }
        return sum;
    }
    struct Gain {
        double g;
        int i, a;
    };
    std::vector<Gain> gains;
    for (int i = 0; i < n1; ++i) {
        t.apply(m.first.xy[2 * i], m.first.xy[2 * i + 1], x, y);
        for (const std::int32_t a : m.index.nearest(x, y, kNearest))
            if (const double g = m.gain(x, y, a); g > 0.0) gains.push_back({g, i, a});
    }
    std::sort(gains.begin(), gains.end(), [](const Gain& p, const Gain& q) { return p.g > q.g; });
    std::vector<char> used1(n1, 0), used2(n2, 0);
    for (const Gain& g : gains)
        if (!used1[g.i] && !used2[g.a]) {
            used1[g.i] = used2[g.a] = 1;
            sum += g.g;
            pairs.emplace_back(g.i, g.a);
        }
    return sum;
}

// t refitted to its own pairs while the exact likelihood rises.
double refine(const Model& m, Similarity& t, Pairs& pairs) {
    double best = likelihood(m, t, true, pairs);
    for (int round = 0; round < 20 && pairs.size() >= 2; ++round) {
        Pairs next;
        const Similarity u = fitSimilarity(m.first, m.second, pairs);
        const double value = likelihood(m, u, true, next);
        if (!(value > best)) break;
        best = value;
        t = u;
        pairs = std::move(next);
    }
    return best;
}

int rightPairs(const Pairs& pairs, const std::vector<int>& truth) {
    int right = 0;
    for (const auto& [i, a] : pairs) right += truth[i] >= 0 && truth[i] == a;
    return right;
}

}  // namespace

int main(int argc, char** argv) {
    const int trials = argc > 1 ? std::max(1, std::atoi(argv[1])) : 100;
    const struct {
        double noise;
        int outliers;
    } settings[] = {{0.01, 200}, {0.03, 50}, {0.03, 100}, {0.03, 150}, {0.03, 200}};
    std::printf("10 inliers N(0,1), outliers in set 2 only, %d trials per row\n", trials);
    std::printf("%6s %9s %22s %12s %12s %10s\n", "noise", "outliers", "wrong one likelier", "likeliest %",
                "pipeline %", "ceiling %");
    for (const auto& setting : settings) {
        SyntheticParameters sp;
        sp.inliers = 10;
        sp.outliers = setting.outliers;
        sp.noise = setting.noise;
        sp.outliersInBoth = false;
        sp.gaussianPoints = true;
        const PipelineParameters p;
        int wrongLikelier = 0;
        double likeliestAccuracy = 0, pipelineAccuracy = 0, ceiling = 0;
        for (int trial = 0; trial < trials; ++trial) {
            std::mt19937_64 random(5000 + trial);
            const SyntheticProblem problem = makeSyntheticProblem(sp, random);
            const DescribedProblem a = describeProblem(problem.first, problem.second, p, random);
            const PointSetMatch found = matchProblem(a, Method::RandomWalk, p);
            pipelineAccuracy += accuracy(found.matching.match, problem.truth, problem.inliers) / trials;
            ceiling += accuracyCeiling(problem, sp) / trials;

            // The search's proposals, in the caller's coordinates (set 1 is
            // the smaller set, so the pipeline's order is the caller's).
            const PointIndex index(problem.second);
            const Model m{problem.first, problem.second, index, sp.noise, problem.transformation.scale, sp.outliers};
            const Affinities& listed = a.orientation[0];
            const std::size_t count = static_cast<std::size_t>(listed.count());
            std::vector<std::pair<double, Similarity>> proposals;
            Pairs three(3), pairs;
            for (std::size_t e = 0; e < count; ++e) {
                for (int c = 0; c < 3; ++c) {
                    const std::int32_t k = listed.indices[e + c * count];
                    three[c] = {k % a.n1, k / a.n1};
                }
                const Similarity t = fitSimilarity(problem.first, problem.second, three);
                proposals.emplace_back(likelihood(m, t, false, pairs), t);
            }
            const std::size_t kept = std::min<std::size_t>(kRefined, proposals.size());
            std::partial_sort(proposals.begin(), proposals.begin() + static_cast<std::ptrdiff_t>(kept),
                              proposals.end(), [](const auto& x, const auto& y) { return x.first > y.first; });
            double best = -HUGE_VAL, bestWrong = -HUGE_VAL;
            Pairs bestPairs;
            for (std::size_t h = 0; h < kept; ++h) {
                Similarity t = proposals[h].second;
                const double value = refine(m, t, pairs);
                if (2 * rightPairs(pairs, problem.truth) < problem.inliers) bestWrong = std::max(bestWrong, value);
                if (value > best) {
                    best = value;
                    bestPairs = pairs;
                }
            }
            Pairs truePairs;
            for (int i = 0; i < problem.first.size(); ++i)
                if (problem.truth[i] >= 0) truePairs.emplace_back(i, problem.truth[i]);
            Similarity truth = fitSimilarity(problem.first, problem.second, truePairs);
            const double trueValue = refine(m, truth, pairs);
            if (trueValue > best) {
                best = trueValue;
                bestPairs = pairs;
            }
            wrongLikelier += bestWrong > trueValue;
            likeliestAccuracy += static_cast<double>(rightPairs(bestPairs, problem.truth)) / problem.inliers / trials;
        }
        std::printf("%6.3f %9d %15d of %3d %12.1f %12.1f %10.1f\n", setting.noise, setting.outliers, wrongLikelier,
                    trials, 100 * likeliestAccuracy, 100 * pipelineAccuracy, 100 * ceiling);
        std::fflush(stdout);
    }
}
