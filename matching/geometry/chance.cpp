#include "geometry/chance.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

namespace matching {
namespace {

// log Gamma(x). std::lgamma also writes the global signgam, which calls on
// several threads (the MEX file's callers, the experiment's trials) would
// race on; glibc's lgamma_r returns the same value and writes only the
// caller's sign.
double logGamma(double x) {
#if defined(__GLIBC__)
    int sign = 0;
    return ::lgamma_r(x, &sign);
#else
    return std::lgamma(x);
#endif
}

}  // namespace

double chanceWithin(double radius, double spacing) {
    if (!(spacing > 0.0)) return 1.0;
    const double ratio = radius / spacing;
    return -std::expm1(-std::log(2.0) * ratio * ratio);
}

double log10AtLeast(int k, int m, double p) {
    if (k <= 0) return 0.0;
    if (k > m || !(p > 0.0)) return -HUGE_VAL;
    if (p >= 1.0) return 0.0;
    // Terms from j = k up, summed in log space from the largest; the terms
    // past the mode fall geometrically, so the sum stops once they are
    // negligible.
    const double lp = std::log(p), lq = std::log1p(-p);
    const auto term = [&](int j) {
        return logGamma(m + 1.0) - logGamma(j + 1.0) - logGamma(m - j + 1.0) + j * lp + (m - j) * lq;
    };
    const int mode = std::max(k, static_cast<int>(std::floor((m + 1) * p)));
    const double top = term(std::min(mode, m));
    double sum = 0.0;
    for (int j = std::min(mode, m); j >= k; --j) {
        const double r = std::exp(term(j) - top);
        sum += r;
        if (r < 1e-17 * sum) break;
    }
    for (int j = std::min(mode, m) + 1; j <= m; ++j) {
        const double r = std::exp(term(j) - top);
        sum += r;
        if (r < 1e-17 * sum) break;
    }
    return std::min(0.0, (top + std::log(sum)) / std::log(10.0));
}

double log10ChanceOfPlacement(const PointSet& first, const PointSet& second, const PointIndex& secondIndex,
                              const Similarity& t, double spacing, int sample) {
    const int n1 = first.size();
    if (n1 == 0 || second.size() == 0 || sample <= 0) return 0.0;
    const int step = std::max(1, n1 / sample);
    std::vector<std::pair<std::int32_t, double>> nearest;  // (set-2 point, squared distance) per image
    std::vector<double> crowding;  // per image: k / (its k-th nearest set-2 point's squared distance)
    for (int i = 0; i < n1; i += step) {
        double x, y;
        t.apply(first.xy[2 * i], first.xy[2 * i + 1], x, y);
        const std::vector<std::int32_t> around = secondIndex.nearest(x, y, kDensityPoints);
        const auto squared = [&](std::int32_t j) {
            const double dx = second.xy[2 * j] - x, dy = second.xy[2 * j + 1] - y;
            return dx * dx + dy * dy;
        };
        const double d2 = squared(around.front()), farthest = squared(around.back());
        nearest.emplace_back(around.front(), std::isfinite(d2) ? d2 : HUGE_VAL);
        crowding.push_back(std::isfinite(farthest) && farthest > 0.0 ? static_cast<double>(around.size()) / farthest
                                                                     : HUGE_VAL);
    }
    std::sort(nearest.begin(), nearest.end());
    const int placed = static_cast<int>(nearest.size());
    double least = 0.0;
    for (const double share : {0.25, 0.5, 1.0}) {
        const double radius = share * spacing;
        int within = 0;
        for (std::size_t r = 0; r < nearest.size(); ++r)
            within += (r == 0 || nearest[r].first != nearest[r - 1].first) && nearest[r].second <= radius * radius;
        // The chance of a hit where each image fell: 1 - exp(-rho pi r^2)
        // with rho the density of set 2 around it; their mean bounds the
        // spread-out chances from above (a sum of unequal chances is more
        // concentrated than the binomial of the same mean).
        double sum = 0.0;
        for (const double c : crowding) sum += std::isfinite(c) ? -std::expm1(-c * radius * radius) : 1.0;
        least = std::min(least, log10AtLeast(within, placed, std::min(1.0, sum / placed)));
    }
    return std::min(0.0, least + std::log10(3.0));
}

}  // namespace matching
