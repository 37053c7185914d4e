/*
 * Builds a random point-matching problem and scores an answer to it. Set 1 is drawn first, its
 * inliers are turned, scaled and jittered into set 2, and fresh outliers follow before a shuffle
 * hides the correspondence. Every draw comes from the caller's generator, so the order of the
 * draws decides which problem a seed gives.
 */
#include "synthetic.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <stdexcept>

namespace matching {
namespace {

constexpr double kPi = 3.14159265358979323846;

}  // namespace

SyntheticProblem makeSyntheticProblem(const SyntheticParameters& p, std::mt19937_64& random) {
    if (p.inliers < 0 || p.outliers < 0) throw std::invalid_argument("point counts must not be negative");
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    std::normal_distribution<double> gaussian(0.0, 1.0);
    const auto draw = [&] { return p.gaussianPoints ? gaussian(random) : unit(random); };
    const int n1 = p.inliers + (p.outliersInBoth ? p.outliers : 0);
    const int n2 = p.inliers + p.outliers;

    SyntheticProblem problem;
    problem.inliers = p.inliers;
    problem.first.xy.resize(2 * static_cast<std::size_t>(n1));
    for (double& coordinate : problem.first.xy) coordinate = draw();

    // Without rotation no number is drawn here, so the flag also shifts every later draw.
    const double angle = p.rotate ? 2.0 * kPi * unit(random) : 0.0;
    const double scale = p.scaleMin + (p.scaleMax - p.scaleMin) * unit(random);
    const double c = std::cos(angle), s = std::sin(angle);
    std::vector<double> moved(2 * static_cast<std::size_t>(n2));
    for (int i = 0; i < p.inliers; ++i) {
        const double x = problem.first.xy[2 * i], y = problem.first.xy[2 * i + 1];
        // The Gaussian is drawn even at zero noise, which keeps the stream the same for every
        // noise level.
        moved[2 * i] = scale * (c * x - s * y) + p.noise * gaussian(random);
        moved[2 * i + 1] = scale * (s * x + c * y) + p.noise * gaussian(random);
    }
    for (int i = p.inliers; i < n2; ++i) {  // outliers of set 2, spread over the same area
        const double x = draw(), y = draw();
        moved[2 * i] = scale * (c * x - s * y);
        moved[2 * i + 1] = scale * (s * x + c * y);
    }

    std::vector<int> order(n2);  // set-2 position of each unshuffled point
    std::iota(order.begin(), order.end(), 0);
    std::shuffle(order.begin(), order.end(), random);
    problem.second.xy.resize(moved.size());
    problem.truth.assign(n1, -1);
    // With two inliers, one outlier and order {2, 0, 1}, truth starts {2, 0} and the outlier lands
    // at position 1.
    for (int i = 0; i < n2; ++i) {
        problem.second.xy[2 * order[i]] = moved[2 * i];
        problem.second.xy[2 * order[i] + 1] = moved[2 * i + 1];
        if (i < p.inliers) problem.truth[i] = order[i];
    }
    return problem;
}

double accuracy(const std::vector<int>& match, const std::vector<int>& truth, int inliers) {
    if (inliers <= 0) return 1.0;
    int correct = 0;
    // Both vectors need at least `inliers` entries; the sign test keeps an unmatched -1 from
    // counting as agreement with a -1 in truth.
    for (int i = 0; i < inliers; ++i) correct += match[i] >= 0 && match[i] == truth[i];
    return static_cast<double>(correct) / inliers;
}

}  // namespace matching
