#include "triangle_descriptors.h"

#include <cmath>
#include <cstddef>
#include <limits>

namespace {

struct Unit {
    double x, y;
};

// sqrt(dx*dx + dy*dy), except where that sum of squares overflows (beyond
// about 1e154) or falls below the smallest normal double (below about 1e-154),
// losing the length entirely or in part: there the scaled std::hypot gives it.
// Every sum of squares in the normal range keeps the plain result to the bit.
double edgeLength(double dx, double dy) {
    const double squares = dx * dx + dy * dy;
    if (squares < std::numeric_limits<double>::min() || squares > std::numeric_limits<double>::max())
        return std::hypot(dx, dy);
    return std::sqrt(squares);  // also NaN for a NaN coordinate
}

// The unit vector from point `from` to point `to`; (0, 0) when the edge has
// zero or NaN length.
Unit unitEdge(const double* points, std::int32_t from, std::int32_t to) {
    const double* p = points + 2 * static_cast<std::ptrdiff_t>(from);
    const double* q = points + 2 * static_cast<std::ptrdiff_t>(to);
    const double dx = q[0] - p[0];
    const double dy = q[1] - p[1];
    const double length = edgeLength(dx, dy);
    if (length == 0.0 || std::isnan(length)) return {0.0, 0.0};
    return {dx / length, dy / length};
}

// Cross product of the edge arriving at a vertex and the edge leaving it.
double signedSine(const Unit& arriving, const Unit& leaving) {
    return leaving.x * arriving.y - leaving.y * arriving.x;
}

void fillSentinel(double* out) { out[0] = out[1] = out[2] = kRepeatedIndexSentinel; }

}  // namespace

void tripleDescriptor(const double* points, std::int32_t a, std::int32_t b, std::int32_t c,
                      double* out) {
    if (a == b || a == c || b == c) {
        fillSentinel(out);
        return;
    }
    const Unit u0 = unitEdge(points, a, b);
    const Unit u1 = unitEdge(points, b, c);
    const Unit u2 = unitEdge(points, c, a);
    out[0] = signedSine(u0, u1);
    out[1] = signedSine(u1, u2);
    out[2] = signedSine(u2, u0);
}

void describeTriples(const double* points1, std::int32_t /*nPoints1*/, const double* points2,
                     std::int32_t nPoints2, const std::int32_t* triangles, std::int32_t nT,
                     double* out1, double* out2) {
    for (std::int32_t t = 0; t < nT; ++t) {
        const std::int32_t* abc = triangles + 3 * static_cast<std::ptrdiff_t>(t);
        tripleDescriptor(points1, abc[0], abc[1], abc[2], out1 + 3 * static_cast<std::ptrdiff_t>(t));
    }
    double* column = out2;  // columns in order of (j, k, l), l fastest
    for (std::int32_t j = 0; j < nPoints2; ++j)
        for (std::int32_t k = 0; k < nPoints2; ++k)
            for (std::int32_t l = 0; l < nPoints2; ++l, column += 3) tripleDescriptor(points2, j, k, l, column);
}
