/*
 * Fits a map of the plane, from a similarity up to a smoothed thin-plate spline, to index pairs
 * between two point sets, and measures how far it leaves a pair apart. A fit request goes to the
 * solver of its model; too few pairs, or a solver that reports failure, give the least-squares
 * similarity instead, so a caller gets a map either way. Matrix and spline share one
 * representation: a 3 x 3 row-major matrix, plus kernel weights that are empty unless a spline was
 * fitted. The trimmed variant repeats fit and measurement in turn, dropping pairs with large
 * residuals.
 */
#include "geometry/plane_map.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "geometry/median.h"

namespace matching {
namespace {

using Pairs = std::vector<std::pair<std::int32_t, std::int32_t>>;

// A squared distance at most this (in the pipeline's normalised units, where
// a set spreads over about 1): a homography takes points near its horizon
// arbitrarily far, and the assignment's gains need finite costs of one scale.
constexpr double kFarthestSquared = 1e4;

// Solves a x = b for the n x n row-major a and n x k row-major b in place
// (b gets x), by Gaussian elimination with partial pivoting; false when a
// pivot is below `tiny` times the largest entry of a.
bool solveInPlace(std::vector<double>& a, std::vector<double>& b, int n, int k, double tiny = 1e-13) {
    // Taken once, before elimination alters the entries, so the singularity test below is relative
    // to the system as given and does not depend on its units.
    double largest = 0.0;
    for (const double v : a) largest = std::max(largest, std::fabs(v));
    if (!(largest > 0.0)) return false;
    for (int c = 0; c < n; ++c) {
        int pivot = c;
        for (int r = c + 1; r < n; ++r)
            if (std::fabs(a[static_cast<std::size_t>(r) * n + c]) >
                std::fabs(a[static_cast<std::size_t>(pivot) * n + c]))
                pivot = r;
        // Written as a negated comparison so that a NaN pivot fails as well. On failure a and b
        // are left half reduced, so a caller must not reuse them.
        if (!(std::fabs(a[static_cast<std::size_t>(pivot) * n + c]) > tiny * largest)) return false;
        if (pivot != c) {
            for (int j = 0; j < n; ++j)
                std::swap(a[static_cast<std::size_t>(c) * n + j], a[static_cast<std::size_t>(pivot) * n + j]);
            for (int j = 0; j < k; ++j)
                std::swap(b[static_cast<std::size_t>(c) * k + j], b[static_cast<std::size_t>(pivot) * k + j]);
        }
        const double d = a[static_cast<std::size_t>(c) * n + c];
        for (int r = c + 1; r < n; ++r) {
            const double f = a[static_cast<std::size_t>(r) * n + c] / d;
            if (f == 0.0) continue;
            // Starting at column c is enough: entries further left are already eliminated, and
            // back substitution reads only the diagonal and what lies right of it.
            for (int j = c; j < n; ++j)
                a[static_cast<std::size_t>(r) * n + j] -= f * a[static_cast<std::size_t>(c) * n + j];
            for (int j = 0; j < k; ++j)
                b[static_cast<std::size_t>(r) * k + j] -= f * b[static_cast<std::size_t>(c) * k + j];
        }
    }
    // Back substitution has to run from the last row up, because row c subtracts the solutions of
    // the rows below it, which by then have replaced their right-hand sides in b.
    for (int c = n - 1; c >= 0; --c)
        for (int j = 0; j < k; ++j) {
            double v = b[static_cast<std::size_t>(c) * k + j];
            for (int q = c + 1; q < n; ++q)
                v -= a[static_cast<std::size_t>(c) * n + q] * b[static_cast<std::size_t>(q) * k + j];
            b[static_cast<std::size_t>(c) * k + j] = v / a[static_cast<std::size_t>(c) * n + c];
        }
    return true;
}

// The unit eigenvector of the least eigenvalue of a symmetric 9 x 9 matrix
// (cyclic Jacobi rotations).
void leastEigenvector(double m[81], double out[9]) {
    // v starts as the identity and collects every rotation applied to m, so its columns end as the
    // eigenvectors. m itself is overwritten.
    double v[81] = {};
    for (int i = 0; i < 9; ++i) v[i * 9 + i] = 1.0;
    for (int sweep = 0; sweep < 60; ++sweep) {
        double off = 0.0, all = 0.0;
        for (int i = 0; i < 9; ++i)
            for (int j = 0; j < 9; ++j) {
                all += m[i * 9 + j] * m[i * 9 + j];
                if (i != j) off += m[i * 9 + j] * m[i * 9 + j];
            }
        // Compares squared sums, so it stops once the off-diagonal part is about 1e-15 of the
        // whole matrix in norm. An all-zero matrix, or one with NaN, stops here too.
        if (!(off > 1e-30 * all)) break;
        for (int p = 0; p < 8; ++p)
            for (int q = p + 1; q < 9; ++q) {
                const double apq = m[p * 9 + q];
                if (apq == 0.0) continue;
                const double theta = (m[q * 9 + q] - m[p * 9 + p]) / (2.0 * apq);
                // The smaller root of t^2 + 2 theta t - 1 = 0, which keeps the rotation within 45
                // degrees. For equal diagonals 2, 2 and apq = 1: theta = 0, t = 1, c = s = 0.707,
                // and the diagonal becomes 1 and 3 with zero beside it.
                const double t = (theta >= 0 ? 1.0 : -1.0) / (std::fabs(theta) + std::sqrt(theta * theta + 1.0));
                const double c = 1.0 / std::sqrt(t * t + 1.0), s = t * c;
                for (int k = 0; k < 9; ++k) {
                    const double mkp = m[k * 9 + p], mkq = m[k * 9 + q];
                    m[k * 9 + p] = c * mkp - s * mkq;
                    m[k * 9 + q] = s * mkp + c * mkq;
                }
                // The row pass must follow the complete column pass, since it works on the values
                // just written; together they form J^T m J, which keeps m symmetric and its
                // eigenvalues unchanged.
                for (int k = 0; k < 9; ++k) {
                    const double mpk = m[p * 9 + k], mqk = m[q * 9 + k];
                    m[p * 9 + k] = c * mpk - s * mqk;
                    m[q * 9 + k] = s * mpk + c * mqk;
                }
                for (int k = 0; k < 9; ++k) {
                    const double vkp = v[k * 9 + p], vkq = v[k * 9 + q];
                    v[k * 9 + p] = c * vkp - s * vkq;
                    v[k * 9 + q] = s * vkp + c * vkq;
                }
            }
    }
    // The diagonal now holds the eigenvalues; column `least` of v belongs to the smallest, and has
    // unit length because v is a product of rotations.
    int least = 0;
    for (int i = 1; i < 9; ++i)
        if (m[i * 9 + i] < m[least * 9 + least]) least = i;
    for (int k = 0; k < 9; ++k) out[k] = v[k * 9 + least];
}

// Half of r^2 log(r^2) equals r^2 log r and saves a square root: at distance 2, 0.5 * 4 * log 4 =
// 4 * log 2 = 2.77. At distance 0 the limit 0 is returned, where the formula would give 0 times
// minus infinity, a NaN.
double kernel(double dx, double dy) {
    const double r2 = dx * dx + dy * dy;
    return r2 > 0.0 ? 0.5 * r2 * std::log(r2) : 0.0;  // r^2 log r
}

// out = a b for row-major 3 x 3 matrices. out must not be a or b, whose entries are still read
// after the first ones are written.
void product(const double a[9], const double b[9], double out[9]) {
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            out[i * 3 + j] = a[i * 3] * b[j] + a[i * 3 + 1] * b[3 + j] + a[i * 3 + 2] * b[6 + j];
}

// The similarity's matrix; the fallback of every fit.
PlaneMap similarityFit(TransformModel kind, const PointSet& from, const PointSet& to, const Pairs& pairs) {
    PlaneMap map = planeMapOf(fitSimilarity(from, to, pairs));
    // The requested kind is kept although the matrix is only a similarity. Evaluation still works:
    // the bottom row 0, 0, 1 makes a homography's divisor 1, and a warp without weights adds
    // nothing.
    map.kind = kind;
    return map;
}

// Least squares through the 3 x 3 normal equations, with both target coordinates solved at once as
// two right-hand sides. Needs at least one pair, for the mean; h is written only on success.
bool affineFit(const PointSet& from, const PointSet& to, const Pairs& pairs, double h[9]) {
    // Centred on set 1's mean, for a well-conditioned system.
    double cx = 0, cy = 0;
    for (const auto& [i, a] : pairs) {
        cx += from.xy[2 * i];
        cy += from.xy[2 * i + 1];
    }
    cx /= static_cast<double>(pairs.size());
    cy /= static_cast<double>(pairs.size());
    std::vector<double> m(9, 0.0), b(6, 0.0);
    for (const auto& [i, a] : pairs) {
        const double row[3] = {from.xy[2 * i] - cx, from.xy[2 * i + 1] - cy, 1.0};
        for (int r = 0; r < 3; ++r) {
            for (int c = 0; c < 3; ++c) m[r * 3 + c] += row[r] * row[c];
            b[r * 2] += row[r] * to.xy[2 * a];
            b[r * 2 + 1] += row[r] * to.xy[2 * a + 1];
        }
    }
    // Source points on a line, or fewer than three distinct ones, make the matrix singular. The
    // limit is looser than the default because the entries are sums of squares: points 1e-5 times
    // as wide as they are long already give a pivot of about 1e-10 of the long direction's entry.
    if (!solveInPlace(m, b, 3, 2, 1e-10)) return false;
    // x' = p (x - cx) + q (y - cy) + r
    for (int k = 0; k < 2; ++k) {
        // Column k of b holds p, q and r for target coordinate k, and the offset undoes the
        // centring. With cx = 2, cy = 0, p = 3, q = 0, r = 7 the offset is 7 - 6 = 1, so x = 2
        // still maps to 7.
        h[k * 3] = b[k];
        h[k * 3 + 1] = b[2 + k];
        h[k * 3 + 2] = b[4 + k] - b[k] * cx - b[2 + k] * cy;
    }
    h[6] = h[7] = 0.0;
    h[8] = 1.0;
    return true;
}

// Moves the listed points of a set to their centroid and scales them to an
// RMS distance of sqrt 2 from it; t gets the matrix that does it.
void normalising(const PointSet& set, const Pairs& pairs, bool second, double t[9]) {
    double cx = 0, cy = 0;
    for (const auto& pair : pairs) {
        const int p = second ? pair.second : pair.first;
        cx += set.xy[2 * p];
        cy += set.xy[2 * p + 1];
    }
    cx /= static_cast<double>(pairs.size());
    cy /= static_cast<double>(pairs.size());
    double s2 = 0;
    for (const auto& pair : pairs) {
        const int p = second ? pair.second : pair.first;
        s2 += (set.xy[2 * p] - cx) * (set.xy[2 * p] - cx) + (set.xy[2 * p + 1] - cy) * (set.xy[2 * p + 1] - cy);
    }
    const double rms = std::sqrt(s2 / static_cast<double>(pairs.size()));
    // Coincident points have no spread to scale by; a factor of 1 keeps the matrix finite and
    // invertible.
    const double f = rms > 0.0 ? std::sqrt(2.0) / rms : 1.0;
    const double m[9] = {f, 0, -f * cx, 0, f, -f * cy, 0, 0, 1};
    std::copy(m, m + 9, t);
}

// The direct linear transform: each pair gives two equations linear in the nine entries, obtained
// by multiplying u = (h0 x + h1 y + h2) / (h6 x + h7 y + h8), and the same for v, by the
// denominator. Both sets are normalised first so that the products of coordinates have comparable
// sizes.
bool homographyFit(const PointSet& from, const PointSet& to, const Pairs& pairs, double h[9]) {
    double t1[9], t2[9];
    normalising(from, pairs, false, t1);
    normalising(to, pairs, true, t2);
    double ata[81] = {};
    for (const auto& [i, a] : pairs) {
        const double x = t1[0] * from.xy[2 * i] + t1[2], y = t1[4] * from.xy[2 * i + 1] + t1[5];
        const double u = t2[0] * to.xy[2 * a] + t2[2], v = t2[4] * to.xy[2 * a + 1] + t2[5];
        const double rows[2][9] = {{-x, -y, -1, 0, 0, 0, u * x, u * y, u}, {0, 0, 0, -x, -y, -1, v * x, v * y, v}};
        for (const auto& row : rows)
            for (int r = 0; r < 9; ++r)
                for (int c = 0; c < 9; ++c) ata[r * 9 + c] += row[r] * row[c];
    }
    // The unit vector minimising the summed squared equation errors is the eigenvector of the
    // least eigenvalue of A^T A; fixing its length excludes the trivial solution of all zeros.
    double hn[9];
    leastEigenvector(ata, hn);
    // h = t2^-1 hn t1; t2^-1 scales by 1/f and moves back.
    const double f = t2[0];
    const double t2inverse[9] = {1.0 / f, 0, -t2[2] / f, 0, 1.0 / f, -t2[5] / f, 0, 0, 1};
    double left[9];
    product(t2inverse, hn, left);
    product(left, t1, h);
    // The entries are known only up to a common factor, fixed here by making the last one 1. That
    // is impossible when h[8], the divisor at set 1's origin, is practically zero, so such a map
    // is refused.
    if (!(std::fabs(h[8]) > 1e-12 * (std::fabs(h[0]) + std::fabs(h[4])))) return false;
    for (int k = 0; k < 9; ++k) h[k] /= h[8];
    h[8] = 1.0;
    for (int k = 0; k < 9; ++k)
        if (!std::isfinite(h[k])) return false;
    return true;
}

// The thin-plate spline through the pairs (at most kWarpCentres, taken
// evenly along the list), regularised by lambda chosen from a few by
// generalised cross-validation; its effective degrees of freedom per
// coordinate are the trace of the smoother, n - lambda trace(W) with W the
// top-left n x n block of the system's inverse.
bool warpFit(const PointSet& from, const PointSet& to, const Pairs& all, PlaneMap& map) {
    Pairs pairs;
    if (all.size() <= static_cast<std::size_t>(kWarpCentres)) {
        pairs = all;
    } else {
        // Multiplying before dividing spreads the picks over the whole list: with a cap of 100,
        // 250 pairs would give indices 0, 2, 5, 7 and so on.
        for (int k = 0; k < kWarpCentres; ++k) pairs.push_back(all[k * all.size() / kWarpCentres]);
    }
    const int n = static_cast<int>(pairs.size()), size = n + 3;
    // The kernel matrix depends on the centres alone, so it is computed once; lambda only changes
    // the diagonal added to it.
    std::vector<double> k(static_cast<std::size_t>(n) * n);
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) {
            const int p = pairs[i].first, q = pairs[j].first;
            k[static_cast<std::size_t>(i) * n + j] =
                kernel(from.xy[2 * p] - from.xy[2 * q], from.xy[2 * p + 1] - from.xy[2 * q + 1]);
        }
    double bestScore = HUGE_VAL;
    bool any = false;
    for (const double lambda : {1e-4, 1e-3, 1e-2, 1e-1, 1.0}) {
        // Both arrays are rebuilt for each lambda because the solver overwrites them.
        std::vector<double> a(static_cast<std::size_t>(size) * size, 0.0);
        // The right-hand sides: the targets (2 columns) and the first n unit
        // vectors (for the diagonal of the inverse).
        const int columns = 2 + n;
        // The last three rows stay zero on the right: they require the weights, and the weights
        // times x and times y, to sum to zero, which separates the kernel part from the affine
        // part.
        std::vector<double> b(static_cast<std::size_t>(size) * columns, 0.0);
        for (int i = 0; i < n; ++i) {
            for (int j = 0; j < n; ++j)
                a[static_cast<std::size_t>(i) * size + j] = k[static_cast<std::size_t>(i) * n + j];
            a[static_cast<std::size_t>(i) * size + i] += lambda;
            const int p = pairs[i].first;
            const double row[3] = {1.0, from.xy[2 * p], from.xy[2 * p + 1]};
            for (int c = 0; c < 3; ++c) {
                a[static_cast<std::size_t>(i) * size + n + c] = row[c];
                a[static_cast<std::size_t>(n + c) * size + i] = row[c];
            }
            b[static_cast<std::size_t>(i) * columns] = to.xy[2 * pairs[i].second];
            b[static_cast<std::size_t>(i) * columns + 1] = to.xy[2 * pairs[i].second + 1];
            b[static_cast<std::size_t>(i) * columns + 2 + i] = 1.0;
        }
        // Centres on a line leave the affine part undetermined whatever lambda is; if every lambda
        // is passed over, the caller falls back to the similarity.
        if (!solveInPlace(a, b, size, columns)) continue;
        double traceW = 0.0, rss = 0.0;
        for (int i = 0; i < n; ++i) {
            traceW += b[static_cast<std::size_t>(i) * columns + 2 + i];
            // The residual at a pair is lambda times its weight.
            const double wx = b[static_cast<std::size_t>(i) * columns],
                         wy = b[static_cast<std::size_t>(i) * columns + 1];
            rss += lambda * lambda * (wx * wx + wy * wy);
        }
        const double traceS = n - lambda * traceW;
        const double rest = n - traceS;
        // `rest` is the freedom left to the residuals. Near zero the spline almost interpolates,
        // and the score would divide one tiny number by another.
        if (!(rest > 0.5)) continue;
        // With n = 10 and lambda traceW = 4, traceS is 6 and rest 4; an rss of 0.8 scores 10 * 0.8
        // / 16 = 0.5, and the freedom stored below would be 12 for the two coordinates.
        const double score = n * rss / (rest * rest);
        // The map is overwritten only by a strictly better score, so a tie keeps the smaller
        // lambda, which was tried first.
        if (!(score < bestScore)) continue;
        bestScore = score;
        any = true;
        map.centres.assign(2 * static_cast<std::size_t>(n), 0.0);
        map.weights.assign(2 * static_cast<std::size_t>(n), 0.0);
        for (int i = 0; i < n; ++i) {
            map.centres[2 * i] = from.xy[2 * pairs[i].first];
            map.centres[2 * i + 1] = from.xy[2 * pairs[i].first + 1];
            map.weights[2 * i] = b[static_cast<std::size_t>(i) * columns];
            map.weights[2 * i + 1] = b[static_cast<std::size_t>(i) * columns + 1];
        }
        // The solution's last three rows are the constant, x and y coefficients, in that order;
        // the matrix wants the constant in its third column.
        for (int c = 0; c < 2; ++c) {
            map.h[c * 3 + 2] = b[static_cast<std::size_t>(n) * columns + c];
            map.h[c * 3] = b[static_cast<std::size_t>(n + 1) * columns + c];
            map.h[c * 3 + 1] = b[static_cast<std::size_t>(n + 2) * columns + c];
        }
        map.h[6] = map.h[7] = 0.0;
        map.h[8] = 1.0;
        map.freedom = 2.0 * traceS;
    }
    return any;
}

// Each pair gives two equations, so three pairs determine an affine map's six coefficients and
// four a homography's eight. A warp asks for six pairs, more than the three its affine part needs,
// so that some remain to judge the smoothing by.
std::size_t fewestPairs(TransformModel kind) {
    switch (kind) {
        case TransformModel::Affine:
            return 3;
        case TransformModel::Homography:
            return 4;
        case TransformModel::Warp:
            return 6;
        default:
            return 2;
    }
}

}  // namespace

void PlaneMap::apply(double x, double y, double& outX, double& outY) const {
    double u = h[0] * x + h[1] * y + h[2];
    double v = h[3] * x + h[4] * y + h[5];
    if (kind == TransformModel::Homography) {
        // On the horizon w is 0 and the result is infinite or NaN; squaredResidual turns that into
        // its cap, but a direct caller gets it as it is.
        const double w = h[6] * x + h[7] * y + h[8];
        u /= w;
        v /= w;
    }
    // The spline's kernel part, added to the affine part above; its cost grows with the number of
    // centres.
    for (std::size_t c = 0; c < weights.size() / 2; ++c) {
        const double k = kernel(x - centres[2 * c], y - centres[2 * c + 1]);
        u += weights[2 * c] * k;
        v += weights[2 * c + 1] * k;
    }
    outX = u;
    outY = v;
}

// A similarity as a matrix: (x, y) goes to (a x - b y + tx, b x + a y + ty), so a = 0, b = 1 turns
// (1, 0) into (0, 1) before the shift.
PlaneMap planeMapOf(const Similarity& t) {
    PlaneMap map;
    const double h[9] = {t.a, -t.b, t.tx, t.b, t.a, t.ty, 0, 0, 1};
    std::copy(h, h + 9, map.h);
    return map;
}

double squaredResidual(const PlaneMap& t, const PointSet& from, std::int32_t i, const PointSet& to, std::int32_t a) {
    double x, y;
    t.apply(from.xy[2 * i], from.xy[2 * i + 1], x, y);
    const double dx = x - to.xy[2 * a], dy = y - to.xy[2 * a + 1];
    const double d2 = dx * dx + dy * dy;
    // A miss by (3, 4) gives 25, one by 200 gives the cap 10000 instead of 40000. The result is
    // thus always a number, which the median in the trimmed fit needs to order the residuals.
    return d2 <= kFarthestSquared ? d2 : kFarthestSquared;  // NaN too
}

PlaneMap fitPlaneMap(TransformModel kind, const PointSet& from, const PointSet& to, const Pairs& pairs) {
    // Auto is not resolved here: it is fitted, and labelled, as a similarity.
    if (pairs.size() < fewestPairs(kind) || kind == TransformModel::Similarity || kind == TransformModel::Auto)
        return similarityFit(kind == TransformModel::Auto ? TransformModel::Similarity : kind, from, to, pairs);
    PlaneMap map;
    map.kind = kind;
    bool fitted = false;
    switch (kind) {
        case TransformModel::Affine:
            fitted = affineFit(from, to, pairs, map.h);
            map.freedom = 6.0;
            break;
        case TransformModel::Homography:
            fitted = homographyFit(from, to, pairs, map.h);
            map.freedom = 8.0;
            break;
        default:
            fitted = warpFit(from, to, pairs, map);
            break;
    }
    // After a failure the partly filled map is dropped whole, its freedom included.
    return fitted ? map : similarityFit(kind, from, to, pairs);
}

// Each round measures all the pairs again, so one dropped earlier can return. Refits pass through
// the same minimum as first fits: a warp on seven pairs that keeps only five is refitted as a
// similarity still labelled Warp.
PlaneMap fitPlaneMapTrimmed(TransformModel kind, const PointSet& from, const PointSet& to, const Pairs& pairs) {
    return trimmedFit(
        pairs, [&](const Pairs& p) { return fitPlaneMap(kind, from, to, p); },
        [&](const PlaneMap& t, std::int32_t i, std::int32_t a) { return squaredResidual(t, from, i, to, a); });
}

}  // namespace matching
