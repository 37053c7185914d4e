/*
 * Normalises a copy in three passes that must keep their order: shrink by a power of two, subtract
 * the mean, divide by the root mean square radius.
 */
#include "normalisation.h"

#include <cmath>

namespace matching {

PointSet normalisedPointSet(const PointSet& points) {
    PointSet out = points;
    const int n = points.size();
    if (n == 0) return out;
    double largest = 0.0;
    for (double v : points.xy) largest = std::fmax(largest, std::fabs(v));
    if (largest > 0.0 && std::isfinite(largest)) {
        int exponent = 0;
        // For a largest magnitude of 12, frexp gives 0.75 * 2^4, so dividing by 16 leaves 0.75.
        std::frexp(largest, &exponent);
        for (double& v : out.xy) v = std::ldexp(v, -exponent);  // now below 1 in magnitude
    }
    double cx = 0.0, cy = 0.0;
    for (int p = 0; p < n; ++p) {
        cx += out.xy[2 * p];
        cy += out.xy[2 * p + 1];
    }
    cx /= n;
    cy /= n;
    double sum = 0.0;
    for (int p = 0; p < n; ++p) {
        out.xy[2 * p] -= cx;
        out.xy[2 * p + 1] -= cy;
        sum += out.xy[2 * p] * out.xy[2 * p] + out.xy[2 * p + 1] * out.xy[2 * p + 1];
    }
    const double spread = std::sqrt(sum / n);
    // Dividing centred zeros by a zero spread would give NaN.
    if (spread > 0.0 && std::isfinite(spread))
        for (double& v : out.xy) v /= spread;
    return out;
}

}  // namespace matching
