#include "experiment/ceiling.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <utility>

#include "affinities/candidates.h"
#include "assignment/assignment.h"
#include "assignment/sparse_assignment.h"
#include "geometry/point_index.h"

namespace matching {
namespace {

constexpr double kPi = 3.14159265358979323846;

PointSet mappedFirstSet(const SyntheticProblem& problem) {
    PointSet mapped;
    mapped.xy.resize(problem.first.xy.size());
    for (int i = 0; i < problem.first.size(); ++i)
        problem.transformation.apply(problem.first.xy[2 * i], problem.first.xy[2 * i + 1], mapped.xy[2 * i],
                                     mapped.xy[2 * i + 1]);
    return mapped;
}

double squaredDistance(const PointSet& a, int i, const PointSet& b, int j) {
    const double dx = a.xy[2 * i] - b.xy[2 * j], dy = a.xy[2 * i + 1] - b.xy[2 * j + 1];
    return dx * dx + dy * dy;
}

// The set-2 points within squared distance `limit` of (x, y), nearest first
// (those at exactly `limit` included when `inclusive`).
std::vector<std::pair<double, std::int32_t>> partnersWithin(const PointIndex& index, const PointSet& second, double x,
                                                    double y, double limit, bool inclusive) {
    const int n2 = second.size();
    for (int k = std::min(n2, 8);; k = std::min(n2, 2 * k)) {
        const std::vector<std::int32_t> near = index.nearest(x, y, k);
        std::vector<std::pair<double, std::int32_t>> found;
        bool beyond = false;
        for (std::int32_t j : near) {
            const double dx = x - second.xy[2 * j], dy = y - second.xy[2 * j + 1];
            const double d = dx * dx + dy * dy;
            if (d < limit || (inclusive && d == limit))
                found.emplace_back(d, j);
            else
                beyond = true;
        }
        if (beyond || k >= n2) return found;
    }
}

}  // namespace

// A maximum-likelihood assignment. Paired with set-2 point j, set-1 point i's
// image T(x_i) has likelihood N(y_j; T(x_i), sigma^2 I) =
// exp(-d^2 / (2 sigma^2)) / (2 pi sigma^2); left unmatched, j is explained as
// an outlier, of density rho = (set-2 outliers) p(x_i) / s^2 near the image
// (p the points' density at the set-1 point, 1 in the unit square or
// exp(-|x|^2 / 2) / (2 pi) for N(0, 1); s the similarity's scale; the
// change of area of a warp, a tilted plane or a sine displacement is left
// out). Pairing pays when the likelihood exceeds rho:
//   d^2 < -2 sigma^2 ln(2 pi sigma^2 rho),
// and taking 2 sigma^2 times the negative log-likelihood, the assignment's
// cost is the sum of d^2 over pairs plus that bound for each unmatched set-1
// point. A bound below 0 leaves every point unmatched. Two views of a field
// have unpartnered points in both sets; rho is then their density near the
// image (a clustered field's own density there).
double unmatchedSquaredDistance(const SyntheticProblem& problem, const SyntheticParameters& p, int i) {
    const int outliers2 = problem.second.size() - problem.inliers;
    // Every point is matched where one set holds only partnered points: set 1
    // with outliers in set 2 only, unless the sets are two views of a field.
    const bool views = p.overlap != 1.0 || p.repeatability != 1.0;
    if ((!p.outliersInBoth && !views) || problem.first.size() == problem.inliers || outliers2 <= 0)
        return std::numeric_limits<double>::infinity();
    if (!(p.noise > 0.0)) return 0.0;
    const double x = problem.first.xy[2 * i], y = problem.first.xy[2 * i + 1];
    const double density = p.gaussianPoints ? std::exp(-0.5 * (x * x + y * y)) / (2.0 * kPi) : 1.0;
    const double scale = problem.transformation.scale;
    // Kept above 0 far out in a Gaussian's tail, where exp underflows.
    double rho = outliers2 * std::max(density, std::numeric_limits<double>::min()) / (scale * scale);
    if (views) {
        // Two views of a field. A point whose image falls outside set 2's
        // window has no partner: any pair would be wrong (set 2 holds
        // nothing there but what the noise carries over the edge). Near the
        // image of a point of both windows, set 2's unpartnered points are
        // the field's points kept in view 2 alone (density N R (1 - R), a
        // clustered field's own density there) and its outliers (uniform).
        // Where there are neither, rho is kept above 0 and any partner near
        // the image is taken.
        const bool inBoth = p.overlap == 1.0 || x >= 1.0 - p.overlap;
        if (!inBoth) return 0.0;
        const double fieldDensity = p.clustered ? problem.clusters.density(x, y) : density;
        const double field = p.inliers * p.repeatability * (1.0 - p.repeatability) * fieldDensity;
        rho = std::max(field + p.outliers * density, std::numeric_limits<double>::min()) / (scale * scale);
    }
    const double sigma2 = p.noise * p.noise;
    return std::max(0.0, -2.0 * sigma2 * std::log(2.0 * kPi * sigma2 * rho));
}

std::vector<int> ceilingAssignment(const SyntheticProblem& problem, const SyntheticParameters& p) {
    const PointSet mapped = mappedFirstSet(problem);
    const int n1 = mapped.size(), n2 = problem.second.size();
    if (n1 == 0 || n2 == 0) return std::vector<int>(n1, -1);
    std::vector<double> bound(n1);
    bool complete = true;
    for (int i = 0; i < n1; ++i) {
        bound[i] = unmatchedSquaredDistance(problem, p, i);
        complete = complete && std::isinf(bound[i]);
    }

    if (complete && static_cast<double>(n1) * n2 <= kDenseCeilingPairs) {
        std::vector<double> gain(static_cast<std::size_t>(n1) * n2);
        for (int i = 0; i < n1; ++i)
            for (int j = 0; j < n2; ++j) gain[static_cast<std::size_t>(i) * n2 + j] = -squaredDistance(mapped, i, problem.second, j);
        return maximumGainAssignment(gain, n1, n2);
    }

    // Sparse: each row's candidates and gains, unmatched rows at gain 0.
    const PointIndex index(problem.second);
    std::vector<std::pair<std::int32_t, std::int32_t>> pairs;
    std::vector<double> rowGain;  // in the order of `pairs`
    if (complete) {
        // Gains C - d^2 with C above the total of every row's largest d^2: one
        // more pair then outweighs any saving in distance, so the assignment
        // matches as many rows as the candidates allow, at least cost.
        const int k = std::min(n2, kCeilingNeighbours);
        double total = 0.0;
        for (int i = 0; i < n1; ++i) {
            double largest = 0.0;
            for (std::int32_t j : index.nearest(mapped.xy[2 * i], mapped.xy[2 * i + 1], k)) {
                const double d = squaredDistance(mapped, i, problem.second, j);
                pairs.emplace_back(i, j);
                rowGain.push_back(-d);
                largest = std::max(largest, d);
            }
            total += largest;
        }
        const double c = 1.0 + 2.0 * total;
        for (double& g : rowGain) g += c;
    } else {
        // Only partners nearer than the bound can lower the cost; at noise 0
        // the exact image alone (bound 0), paired in preference to none.
        for (int i = 0; i < n1; ++i) {
            const bool exact = bound[i] == 0.0;
            for (const auto& [d, j] : partnersWithin(index, problem.second, mapped.xy[2 * i], mapped.xy[2 * i + 1],
                                             bound[i], exact)) {
                pairs.emplace_back(i, j);
                rowGain.push_back(exact ? 1.0 : bound[i] - d);
            }
        }
    }
    // CandidateSet sorts its pairs: gains follow them by lookup.
    const CandidateSet candidates = CandidateSet::fromPairs(n1, n2, pairs);
    std::vector<double> gain(candidates.count(), 0.0);
    for (std::size_t q = 0; q < pairs.size(); ++q)
        gain[static_cast<std::size_t>(candidates.find(pairs[q].first, pairs[q].second))] = rowGain[q];
    return sparseMaximumGainAssignment(candidates, gain);
}

double accuracyCeiling(const SyntheticProblem& problem, const SyntheticParameters& parameters) {
    return accuracy(ceilingAssignment(problem, parameters), problem.truth, problem.inliers);
}

}  // namespace matching
