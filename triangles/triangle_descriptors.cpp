#include "triangle_descriptors.h"

#include "triangle_table.h"

#include "cpu_features.h"

#include <cmath>
#include <cstddef>
#include <limits>
#include <vector>

namespace graphmatch {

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

// The unit vector of an edge depends only on its two endpoints, so the
// enumeration of all ordered triples looks them up in an n x n table instead of
// taking three square roots and six divisions per triple: the table costs n^2
// of each, and 16 n^2 bytes, 2 / (3n) of the 24 n^3 bytes of output (under 1%
// from n = 67 on). Each entry is the unitEdge of its two points, so every
// descriptor has the bits that tripleDescriptor gives it. With the table, the
// innermost index l runs over contiguous entries (row k gives the edges
// b -> c, row j the edges a -> c, reversed into c -> a), and the descriptors
// vectorise across l.
//
// The reversed edge: x(a) - x(c) = -(x(c) - x(a)) exactly, and the length
// is the same, so the unit vector from c to a is the negated one from a to c,
// except for the sign of a zero: 0.0 - u gives -u for every non-zero u and
// +0 for both zeros, as the subtraction and division of the direct computation
// do (a difference of equal numbers is +0, and a zero or NaN edge gets (0, 0)).
struct EdgeTable {
    std::vector<double> x, y;  // [from * n + to]: unit vector from -> to
};

EdgeTable edgeTable(const double* points, std::size_t n) {
    EdgeTable t{std::vector<double>(n * n), std::vector<double>(n * n)};
    for (std::size_t from = 0; from < n; ++from)
        for (std::size_t to = 0; to < n; ++to) {
            const Unit u = unitEdge(points, static_cast<std::int32_t>(from), static_cast<std::int32_t>(to));
            t.x[from * n + to] = u.x;
            t.y[from * n + to] = u.y;
        }
    return t;
}

#if defined(__GNUC__)
#define GM_ALWAYS_INLINE inline __attribute__((always_inline))
#else
#define GM_ALWAYS_INLINE inline
#endif

// Columns (j, k, 0 .. n-1) of the enumeration, that is 3n doubles at out.
GM_ALWAYS_INLINE void describeRun(const EdgeTable& t, std::size_t n, std::size_t j, std::size_t k, double* out) {
    if (j == k) {
        for (std::size_t i = 0; i < 3 * n; ++i) out[i] = kRepeatedIndexSentinel;
        return;
    }
    const double u0x = t.x[j * n + k], u0y = t.y[j * n + k];  // a -> b
    const double* u1x = t.x.data() + k * n;                   // b -> c, by c
    const double* u1y = t.y.data() + k * n;
    const double* acx = t.x.data() + j * n;                   // a -> c, by c
    const double* acy = t.y.data() + j * n;
    for (std::size_t l = 0; l < n; ++l) {
        const double u2x = 0.0 - acx[l], u2y = 0.0 - acy[l];  // c -> a
        out[3 * l] = u1x[l] * u0y - u1y[l] * u0x;
        out[3 * l + 1] = u2x * u1y[l] - u2y * u1x[l];
        out[3 * l + 2] = u0x * u2y - u0y * u2x;
    }
    for (const std::size_t l : {j, k}) out[3 * l] = out[3 * l + 1] = out[3 * l + 2] = kRepeatedIndexSentinel;
}

GM_ALWAYS_INLINE void describeAllWith(const EdgeTable& t, std::size_t n, double* out2) {
    for (std::size_t j = 0; j < n; ++j)
        for (std::size_t k = 0; k < n; ++k) describeRun(t, n, j, k, out2 + 3 * n * (j * n + k));
}

void describeAllPortable(const EdgeTable& t, std::size_t n, double* out2) { describeAllWith(t, n, out2); }

#if GRAPHMATCH_AVX2_KERNELS
// The same source with AVX2 instructions: the same IEEE products and
// differences (no FMA), so the same bits.
__attribute__((target("avx2"))) void describeAllAvx2(const EdgeTable& t, std::size_t n, double* out2) {
    describeAllWith(t, n, out2);
}
#endif

}  // namespace

bool cpuHasAvx2ForTriangles() { return cpuRunsAvx2Kernels(); }

void describeAllTriples(const double* points, std::size_t n, double* out2, bool avx2) {
    const EdgeTable table = edgeTable(points, n);
#if GRAPHMATCH_AVX2_KERNELS
    if (avx2) {
        describeAllAvx2(table, n, out2);
        return;
    }
#else
    (void)avx2;
#endif
    describeAllPortable(table, n, out2);
}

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

void unitEdgeVector(const double* points, std::int32_t from, std::int32_t to, double* unit) {
    const Unit u = unitEdge(points, from, to);
    unit[0] = u.x;
    unit[1] = u.y;
}

void descriptorFromEdges(const double* ab, const double* bc, const double* ca, double* out) {
    const Unit u0{ab[0], ab[1]}, u1{bc[0], bc[1]}, u2{ca[0], ca[1]};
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
    if (nPoints2 < 1) return;
    describeAllTriples(points2, static_cast<std::size_t>(nPoints2), out2, cpuRunsAvx2Kernels());
}

}  // namespace graphmatch
