#include "geometry/normalisation.h"

#include <algorithm>
#include <cmath>

#include "geometry/median.h"

namespace matching {

std::vector<int> farPoints(const PointSet& points) {
    const int n = points.size();
    std::vector<int> far;
    if (n < 3) return far;
    // In quarters of the set's units, so that no difference of two finite
    // coordinates, nor its length, overflows.
    std::vector<double> xs(n), ys(n);
    for (int p = 0; p < n; ++p) {
        xs[p] = points.xy[2 * p] / 4;
        ys[p] = points.xy[2 * p + 1] / 4;
    }
    std::vector<double> distance(n);
    const double mx = upperMedian(xs), my = upperMedian(ys);
    for (int p = 0; p < n; ++p) distance[p] = std::hypot(xs[p] - mx, ys[p] - my);
    double typical = upperMedian(distance);
    if (typical == 0.0) {
        // Most points coincide with the median: the typical distance of the others.
        std::vector<double> sorted = distance;
        sorted.erase(std::remove(sorted.begin(), sorted.end(), 0.0), sorted.end());
        if (sorted.empty()) return far;
        typical = upperMedian(sorted);
    }
    const double limit = kFarFactor * typical;
    for (int p = 0; p < n; ++p)
        if (distance[p] > limit) far.push_back(p);
    return far;
}

PointSet normalisedPointSet(const PointSet& points, Normalisation* how) {
    Normalisation local;
    Normalisation& h = how ? *how : local;
    h = Normalisation{};
    PointSet out = points;
    const int n = points.size();
    if (n == 0) return out;
    h.far = farPoints(points);
    std::vector<char> far(n, 0);
    for (const int p : h.far) far[p] = 1;
    const int kept = n - static_cast<int>(h.far.size());

    // The points that are not far, as a set without far points is normalised.
    double largest = 0.0;
    for (int p = 0; p < n; ++p)
        if (!far[p])
            largest = std::fmax(largest, std::fmax(std::fabs(points.xy[2 * p]), std::fabs(points.xy[2 * p + 1])));
    if (largest > 0.0 && std::isfinite(largest)) {
        std::frexp(largest, &h.exponent);
        for (int p = 0; p < n; ++p)
            if (!far[p]) {
                out.xy[2 * p] = std::ldexp(out.xy[2 * p], -h.exponent);  // now below 1 in magnitude
                out.xy[2 * p + 1] = std::ldexp(out.xy[2 * p + 1], -h.exponent);
            }
    }
    double cx = 0.0, cy = 0.0;
    for (int p = 0; p < n; ++p)
        if (!far[p]) {
            cx += out.xy[2 * p];
            cy += out.xy[2 * p + 1];
        }
    cx /= kept;
    cy /= kept;
    double sum = 0.0;
    for (int p = 0; p < n; ++p)
        if (!far[p]) {
            out.xy[2 * p] -= cx;
            out.xy[2 * p + 1] -= cy;
            sum += out.xy[2 * p] * out.xy[2 * p] + out.xy[2 * p + 1] * out.xy[2 * p + 1];
        }
    const double spread = std::sqrt(sum / kept);
    if (spread > 0.0 && std::isfinite(spread)) {
        h.spread = spread;
        for (int p = 0; p < n; ++p)
            if (!far[p]) {
                out.xy[2 * p] /= spread;
                out.xy[2 * p + 1] /= spread;
            }
    }
    h.centreX = cx;
    h.centreY = cy;
    if (h.far.empty()) return out;

    // Each far point along its direction from the centre, at its distance in
    // spreads (beyond kFarthestLinear, that limit plus the logarithm of the
    // rest); the distance is taken through its logarithm, so that no
    // intermediate value overflows or underflows.
    const double quarterX = std::ldexp(cx, h.exponent - 2), quarterY = std::ldexp(cy, h.exponent - 2);
    const double logUnit = std::log(h.spread) + (h.exponent - 2) * std::log(2.0);  // a spread in quarters
    const double logLinear = std::log(kFarthestLinear);
    for (const int p : h.far) {
        const double dx = points.xy[2 * p] / 4 - quarterX, dy = points.xy[2 * p + 1] / 4 - quarterY;
        const double length = std::hypot(dx, dy);
        double x = 0.0, y = 0.0;
        if (length > 0.0) {
            const double logDistance = std::log(length) - logUnit;
            const double distance = logDistance <= logLinear ? std::exp(logDistance)
                                                             : kFarthestLinear * (1.0 + (logDistance - logLinear));
            x = dx / length * distance;
            y = dy / length * distance;
        }
        out.xy[2 * p] = x;
        out.xy[2 * p + 1] = y;
    }
    return out;
}

}  // namespace matching
