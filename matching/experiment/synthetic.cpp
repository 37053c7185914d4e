#include "experiment/synthetic.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numeric>
#include <stdexcept>

namespace matching {
namespace {

constexpr double kPi = 3.14159265358979323846;

// The spline's kernel r^2 log r, from the squared distance: r^2 log(r^2) / 2.
double kernel(double squared) { return squared > 0.0 ? 0.5 * squared * std::log(squared) : 0.0; }

// Solves a x = b in place for an n x n row-major a and `columns` right-hand
// sides (b: n x columns, row-major), by elimination with partial pivoting.
// False when a pivot is negligible against the matrix's largest entry.
bool solveInPlace(std::vector<double>& a, std::vector<double>& b, int n, int columns) {
    double largest = 0.0;
    for (double v : a) largest = std::max(largest, std::fabs(v));
    const auto at = [&](int r, int c) -> double& { return a[static_cast<std::size_t>(r) * n + c]; };
    const auto rhs = [&](int r, int c) -> double& { return b[static_cast<std::size_t>(r) * columns + c]; };
    for (int k = 0; k < n; ++k) {
        int pivot = k;
        for (int r = k + 1; r < n; ++r)
            if (std::fabs(at(r, k)) > std::fabs(at(pivot, k))) pivot = r;
        if (!(std::fabs(at(pivot, k)) > 1e-12 * largest)) return false;
        if (pivot != k) {
            for (int c = 0; c < n; ++c) std::swap(at(k, c), at(pivot, c));
            for (int c = 0; c < columns; ++c) std::swap(rhs(k, c), rhs(pivot, c));
        }
        for (int r = k + 1; r < n; ++r) {
            const double factor = at(r, k) / at(k, k);
            if (factor == 0.0) continue;
            for (int c = k; c < n; ++c) at(r, c) -= factor * at(k, c);
            for (int c = 0; c < columns; ++c) rhs(r, c) -= factor * rhs(k, c);
        }
    }
    for (int k = n - 1; k >= 0; --k)
        for (int c = 0; c < columns; ++c) {
            double v = rhs(k, c);
            for (int j = k + 1; j < n; ++j) v -= at(k, j) * rhs(j, c);
            rhs(k, c) = v / at(k, k);
        }
    return true;
}


// A random stream seeded from the next two values of `random` without
// taking them, and a tag of its own, so that what it draws leaves the
// problem's other draws as they were.
std::mt19937_64 sideStream(const std::mt19937_64& random, std::uint32_t tag) {
    std::mt19937_64 peek = random;
    std::seed_seq seeds{static_cast<std::uint32_t>(peek()), static_cast<std::uint32_t>(peek()), tag};
    return std::mt19937_64(seeds);
}

// The deformation of p (none, a tilted plane's view or a sine displacement)
// for points whose partnered ones are the first `partnered` of `images`,
// drawn from a side stream. It is laid over a bounding box (its centre, its
// larger side; a side of 1 for a single point): the sine over the partnered
// points', the plane over all the points', so that the camera sees every
// one of them in front of it (a catalogue reaches far beyond set 1).
void drawDeformation(TrueTransformation& t, const std::vector<double>& images, std::size_t partnered,
                     const SyntheticParameters& p, const std::mt19937_64& random) {
    if (p.deformation == SyntheticParameters::Deformation::None) return;
    const std::size_t n = p.deformation == SyntheticParameters::Deformation::TiltedPlane
                              ? images.size() / 2
                              : std::min(partnered, images.size() / 2);
    double lo[2] = {0, 0}, hi[2] = {0, 0};
    for (std::size_t i = 0; i < n; ++i)
        for (int d = 0; d < 2; ++d) {
            lo[d] = i == 0 ? images[2 * i + d] : std::min(lo[d], images[2 * i + d]);
            hi[d] = i == 0 ? images[2 * i + d] : std::max(hi[d], images[2 * i + d]);
        }
    double extent = std::max(hi[0] - lo[0], hi[1] - lo[1]);
    if (!(extent > 0.0)) extent = 1.0;
    const double centre[2] = {0.5 * (lo[0] + hi[0]), 0.5 * (lo[1] + hi[1])};
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    if (p.deformation == SyntheticParameters::Deformation::TiltedPlane) {
        std::mt19937_64 side = sideStream(random, 0x74696c74u);
        const double axis = 2.0 * kPi * unit(side);
        const double tilt = p.tiltDegrees * kPi / 180.0 * unit(side);
        t.plane = tiltedPlaneView(tilt, axis, kCameraDistance * extent, centre[0], centre[1]);
        return;
    }
    std::mt19937_64 side = sideStream(random, 0x73696e65u);
    const double waveAngle = 2.0 * kPi * unit(side), moveAngle = 2.0 * kPi * unit(side);
    SineDisplacement& s = t.sineDisplacement;
    s.phase = 2.0 * kPi * unit(side);
    s.amplitude = p.warpSize * extent;
    const double k = 2.0 * kPi * p.periods / extent;
    s.wave[0] = k * std::cos(waveAngle);
    s.wave[1] = k * std::sin(waveAngle);
    s.direction[0] = std::cos(moveAngle);
    s.direction[1] = std::sin(moveAngle);
    s.origin[0] = centre[0];
    s.origin[1] = centre[1];
}

// The images under t: the deformation of p (drawn here over the first
// `partnered` images), the similarity of t and, with p.warp, a random warp
// on top. Deformation and warp are drawn from side streams of `random`
// (t receives them).
std::vector<double> movedBy(TrueTransformation& t, const std::vector<double>& images, std::size_t partnered,
                            const SyntheticParameters& p, std::mt19937_64& random) {
    const std::size_t n = images.size() / 2;
    std::vector<double> moved(images.size());
    drawDeformation(t, images, partnered, p, random);
    for (std::size_t i = 0; i < n; ++i) t.apply(images[2 * i], images[2 * i + 1], moved[2 * i], moved[2 * i + 1]);
    if (p.warp) {
        std::mt19937_64 warpRandom = sideStream(random, 0x77617270u);
        PointSet similar;
        similar.xy = moved;
        t.warp = randomWarp(similar, p.warpSize, warpRandom);
        for (std::size_t i = 0; i < n; ++i)
            t.apply(images[2 * i], images[2 * i + 1], moved[2 * i], moved[2 * i + 1]);
    }
    return moved;
}

// Set 2 from its moved points in a random order, and the truth: the first
// `partnered` points of set 1 are the first of `moved`.
void placeShuffled(SyntheticProblem& problem, const std::vector<double>& moved, int n1, int partnered,
                   std::mt19937_64& random) {
    const int n2 = static_cast<int>(moved.size() / 2);
    std::vector<int> order(n2);  // set-2 position of each unshuffled point
    std::iota(order.begin(), order.end(), 0);
    std::shuffle(order.begin(), order.end(), random);
    problem.second.xy.resize(moved.size());
    problem.truth.assign(n1, -1);
    for (int i = 0; i < n2; ++i) {
        problem.second.xy[2 * order[i]] = moved[2 * i];
        problem.second.xy[2 * order[i] + 1] = moved[2 * i + 1];
        if (i < partnered) problem.truth[i] = order[i];
    }
}

constexpr double kPointsPerCluster = 40.0;  // clusters per unit area: inliers / this
constexpr double kClusterCover = 0.2;       // spread times sqrt(clusters per unit area)
constexpr double kClusterBackground = 0.2;  // the share of points between the clusters

// The share of N(centre, spread^2) in [lo, hi].
double gaussianShare(double centre, double spread, double lo, double hi) {
    const double s = spread * std::sqrt(2.0);
    return 0.5 * (std::erf((hi - centre) / s) - std::erf((lo - centre) / s));
}

// Clusters over [0, width] x [0, 1] for a field of `perUnitArea` points per
// unit area.
ClusteredField drawClusters(double width, int perUnitArea, std::mt19937_64& random) {
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    ClusteredField field;
    field.hi[0] = width;
    const double clustersPerArea = std::max(1.0, perUnitArea / kPointsPerCluster);
    field.spread = kClusterCover / std::sqrt(clustersPerArea);
    field.background = kClusterBackground;
    const int count = std::max(1, static_cast<int>(std::lround(clustersPerArea * width)));
    for (int k = 0; k < count; ++k) {
        const double x = width * unit(random), y = unit(random);
        field.centres.push_back(x);
        field.centres.push_back(y);
        field.inside.push_back(gaussianShare(x, field.spread, 0.0, width) * gaussianShare(y, field.spread, 0.0, 1.0));
    }
    return field;
}

// One point of the field: uniform in the box with the background's share,
// otherwise around a random centre, drawn again around it until in the box.
void drawClustered(const ClusteredField& field, std::mt19937_64& random, double& x, double& y) {
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    std::normal_distribution<double> gaussian(0.0, 1.0);
    if (unit(random) < field.background) {
        x = field.lo[0] + (field.hi[0] - field.lo[0]) * unit(random);
        y = field.lo[1] + (field.hi[1] - field.lo[1]) * unit(random);
        return;
    }
    const auto clusters = static_cast<int>(field.centres.size() / 2);
    const int k = std::min(clusters - 1, static_cast<int>(clusters * unit(random)));
    do {
        x = field.centres[2 * k] + field.spread * gaussian(random);
        y = field.centres[2 * k + 1] + field.spread * gaussian(random);
    } while (!(x >= field.lo[0] && x <= field.hi[0] && y >= field.lo[1] && y <= field.hi[1]));
}

// Two views of one field (see synthetic.h). Draws: the field's points (set 1's
// window's, then set 2's others; clustered: the clusters, then points of
// both windows until set 1's holds enough), the keep decisions, set 1's and
// set 2's outliers, the transformation, the noise, the warp's peeked stream
// and the shuffle of set 2.
SyntheticProblem makeFieldProblem(const SyntheticParameters& p, std::mt19937_64& random) {
    if (!(p.overlap > 0.0 && p.overlap <= 1.0) || !(p.repeatability > 0.0 && p.repeatability <= 1.0))
        throw std::invalid_argument("overlap and repeatability must be above 0 and at most 1");
    if (p.clustered && p.gaussianPoints) throw std::invalid_argument("clustered points are a field in the unit square");
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    std::normal_distribution<double> gaussian(0.0, 1.0);
    const auto draw = [&] { return p.gaussianPoints ? gaussian(random) : unit(random); };
    const double shift = 1.0 - p.overlap;  // set 2's window starts at x = shift

    SyntheticProblem problem;
    std::vector<double> field;  // x, y of each field point
    if (p.clustered) {
        problem.clusters = drawClusters(1.0 + shift, p.inliers, random);
        for (int inFirst = 0; inFirst < p.inliers;) {
            double x, y;
            drawClustered(problem.clusters, random, x, y);
            field.push_back(x);
            field.push_back(y);
            inFirst += x <= 1.0;
        }
    } else {
        for (int i = 0; i < p.inliers; ++i) {
            const double x = draw(), y = draw();
            field.push_back(x);
            field.push_back(y);
        }
    }
    if (p.overlap < 1.0 && !p.clustered)
        for (int i = 0; i < p.inliers; ++i) {  // as dense over set 2's window; its overlap is drawn already
            const double x = shift + unit(random), y = unit(random);
            if (x > 1.0) {
                field.push_back(x);
                field.push_back(y);
            }
        }
    const int fieldSize = static_cast<int>(field.size() / 2);
    std::vector<int> both, firstOnly, secondOnly;  // field points by the views they are in
    for (int f = 0; f < fieldSize; ++f) {
        const double x = field[2 * f];
        bool first = x <= 1.0, second = x >= shift;
        if (p.repeatability < 1.0) {
            first = unit(random) < p.repeatability && first;
            second = unit(random) < p.repeatability && second;
        }
        if (first && second)
            both.push_back(f);
        else if (first)
            firstOnly.push_back(f);
        else if (second)
            secondOnly.push_back(f);
    }

    problem.inliers = static_cast<int>(both.size());
    std::vector<double> images;  // set 2's points before the transformation
    for (int f : both) {
        problem.first.xy.push_back(field[2 * f]);
        problem.first.xy.push_back(field[2 * f + 1]);
        images.push_back(field[2 * f]);
        images.push_back(field[2 * f + 1]);
    }
    for (int f : firstOnly) {
        problem.first.xy.push_back(field[2 * f]);
        problem.first.xy.push_back(field[2 * f + 1]);
    }
    for (int f : secondOnly) {
        images.push_back(field[2 * f]);
        images.push_back(field[2 * f + 1]);
    }
    if (p.outliersInBoth)
        for (int i = 0; i < 2 * p.outliers; ++i) problem.first.xy.push_back(draw());
    for (int i = 0; i < p.outliers; ++i) {
        const double x = draw(), y = draw();
        images.push_back(p.gaussianPoints ? x : shift + x);
        images.push_back(y);
    }
    const int n1 = problem.first.size();
    const int n2 = static_cast<int>(images.size() / 2);

    const double angle = p.rotate ? 2.0 * kPi * unit(random) : 0.0;
    TrueTransformation& t = problem.transformation;
    t.scale = p.scaleMin + (p.scaleMax - p.scaleMin) * unit(random);
    t.cosine = std::cos(angle);
    t.sine = std::sin(angle);
    std::vector<double> noise(2 * static_cast<std::size_t>(n2), 0.0);  // on the field's points, not the outliers
    for (std::size_t i = 0; i < 2 * (both.size() + secondOnly.size()); ++i) noise[i] = p.noise * gaussian(random);
    std::vector<double> moved = movedBy(t, images, both.size(), p, random);
    for (std::size_t i = 0; i < moved.size(); ++i) moved[i] += noise[i];

    placeShuffled(problem, moved, n1, problem.inliers, random);
    return problem;
}

}  // namespace

void ThinPlateWarp::apply(double x, double y, double& outX, double& outY) const {
    double dx = affine[0] + affine[1] * x + affine[2] * y;
    double dy = affine[3] + affine[4] * x + affine[5] * y;
    for (std::size_t k = 0; 2 * k < control.size(); ++k) {
        const double ex = x - control[2 * k], ey = y - control[2 * k + 1];
        const double u = kernel(ex * ex + ey * ey);
        dx += weights[2 * k] * u;
        dy += weights[2 * k + 1] * u;
    }
    outX = x + dx;
    outY = y + dy;
}

// The spline's linear system [U P; P^T 0] [w; a] = [shifts; 0], with
// U_jk = U(|c_j - c_k|) and P's rows (1, x_k, y_k): the weights interpolate
// the shifts and carry no affine part of their own.
ThinPlateWarp fitThinPlateWarp(const std::vector<double>& control, const std::vector<double>& shifts) {
    const int k = static_cast<int>(control.size() / 2);
    if (control.size() % 2 != 0 || shifts.size() != control.size())
        throw std::invalid_argument("fitThinPlateWarp: control points and shifts must be 2 x k arrays of one size");
    if (k < 3) throw std::invalid_argument("fitThinPlateWarp: at least three control points are needed");
    const int n = k + 3;
    std::vector<double> a(static_cast<std::size_t>(n) * n, 0.0), b(static_cast<std::size_t>(n) * 2, 0.0);
    const auto at = [&](int r, int c) -> double& { return a[static_cast<std::size_t>(r) * n + c]; };
    for (int r = 0; r < k; ++r) {
        for (int c = 0; c < k; ++c) {
            const double ex = control[2 * r] - control[2 * c], ey = control[2 * r + 1] - control[2 * c + 1];
            at(r, c) = kernel(ex * ex + ey * ey);
        }
        const double p[3] = {1.0, control[2 * r], control[2 * r + 1]};
        for (int j = 0; j < 3; ++j) at(r, k + j) = at(k + j, r) = p[j];
        b[2 * r] = shifts[2 * r];
        b[2 * r + 1] = shifts[2 * r + 1];
    }
    if (!solveInPlace(a, b, n, 2))
        throw std::invalid_argument("fitThinPlateWarp: the control points lie on a line");
    ThinPlateWarp warp;
    warp.control = control;
    warp.weights.assign(b.begin(), b.begin() + 2 * static_cast<std::ptrdiff_t>(k));
    for (int j = 0; j < 3; ++j) {
        warp.affine[j] = b[2 * (k + j)];
        warp.affine[3 + j] = b[2 * (k + j) + 1];
    }
    return warp;
}

ThinPlateWarp randomWarp(const PointSet& points, double size, std::mt19937_64& random) {
    if (points.size() == 0) return {};
    double lo[2] = {points.xy[0], points.xy[1]}, hi[2] = {lo[0], lo[1]};
    for (int p = 0; p < points.size(); ++p)
        for (int d = 0; d < 2; ++d) {
            lo[d] = std::min(lo[d], points.xy[2 * p + d]);
            hi[d] = std::max(hi[d], points.xy[2 * p + d]);
        }
    if (!(hi[0] > lo[0] && hi[1] > lo[1])) return {};  // points on a line: no spline through the box
    const double extent = std::max(hi[0] - lo[0], hi[1] - lo[1]);
    // Control points spread over the whole box, so that no two close ones
    // pull apart (which would fold the set): the corners and the centre.
    const std::vector<double> control{lo[0], lo[1], hi[0], lo[1], lo[0], hi[1], hi[0], hi[1],
                                      0.5 * (lo[0] + hi[0]), 0.5 * (lo[1] + hi[1])};
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    std::vector<double> shifts(control.size());
    for (std::size_t k = 0; 2 * k < control.size(); ++k) {
        const double angle = 2.0 * kPi * unit(random);
        shifts[2 * k] = size * extent * std::cos(angle);
        shifts[2 * k + 1] = size * extent * std::sin(angle);
    }
    return fitThinPlateWarp(control, shifts);
}

double ClusteredField::density(double x, double y) const {
    if (!(x >= lo[0] && x <= hi[0] && y >= lo[1] && y <= hi[1])) return 0.0;
    const double area = (hi[0] - lo[0]) * (hi[1] - lo[1]);
    const double twoSpread2 = 2.0 * spread * spread;
    double clustered = 0.0;
    for (std::size_t k = 0; k < inside.size(); ++k) {
        const double dx = x - centres[2 * k], dy = y - centres[2 * k + 1];
        clustered += std::exp(-(dx * dx + dy * dy) / twoSpread2) / (kPi * twoSpread2) / inside[k];
    }
    if (!inside.empty()) clustered = clustered / static_cast<double>(inside.size());
    return background + (1.0 - background) * area * clustered;
}

PlaneView tiltedPlaneView(double tilt, double axis, double distance, double centreX, double centreY) {
    // The rotation by `tilt` about the unit axis a = (cos axis, sin axis, 0)
    // (Rodrigues): R = cos I + sin [a]x + (1 - cos) a a^T. The plane's
    // points have z = 0, so R's last column drops out.
    const double c = std::cos(tilt), s = std::sin(tilt), ax = std::cos(axis), ay = std::sin(axis);
    const double r[3][2] = {{c + (1.0 - c) * ax * ax, (1.0 - c) * ax * ay},
                            {(1.0 - c) * ax * ay, c + (1.0 - c) * ay * ay},
                            {-s * ay, s * ax}};
    // (x, y, 1) -> (u, v, 1) -> (distance X, distance Y, Z) -> centre added
    // back, over a common factor 1 / distance to keep the entries near 1.
    const double camera[3][3] = {{r[0][0], r[0][1], 0.0}, {r[1][0], r[1][1], 0.0},
                                 {r[2][0] / distance, r[2][1] / distance, 1.0}};
    const double toPlane[3][3] = {{1, 0, -centreX}, {0, 1, -centreY}, {0, 0, 1}};
    const double back[3][3] = {{1, 0, centreX}, {0, 1, centreY}, {0, 0, 1}};
    double seen[3][3] = {}, h[3][3] = {};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            for (int k = 0; k < 3; ++k) seen[i][j] += camera[i][k] * toPlane[k][j];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            for (int k = 0; k < 3; ++k) h[i][j] += back[i][k] * seen[k][j];
    PlaneView view;
    view.tilted = true;
    view.tilt = tilt;
    view.axis = axis;
    view.distance = distance;
    view.centre[0] = centreX;
    view.centre[1] = centreY;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) view.matrix[3 * i + j] = h[i][j];
    return view;
}

void PlaneView::apply(double x, double y, double& outX, double& outY) const {
    const double w = matrix[6] * x + matrix[7] * y + matrix[8];
    const double u = (matrix[0] * x + matrix[1] * y + matrix[2]) / w;
    const double v = (matrix[3] * x + matrix[4] * y + matrix[5]) / w;
    outX = u;
    outY = v;
}

void SineDisplacement::apply(double x, double y, double& outX, double& outY) const {
    const double move = amplitude * std::sin(wave[0] * (x - origin[0]) + wave[1] * (y - origin[1]) + phase);
    outX = x + move * direction[0];
    outY = y + move * direction[1];
}

void TrueTransformation::apply(double x, double y, double& outX, double& outY) const {
    if (plane.tilted) plane.apply(x, y, x, y);
    if (sineDisplacement.amplitude != 0.0) sineDisplacement.apply(x, y, x, y);
    outX = scale * (cosine * x - sine * y);
    outY = scale * (sine * x + cosine * y);
    if (!warp.control.empty()) warp.apply(outX, outY, outX, outY);
}

std::string protocolConflict(const SyntheticParameters& p, FrontEnd frontEnd) {
    const bool program = frontEnd == FrontEnd::Program;
    const auto option = [&](const char* name) { return (program ? "--" : "") + std::string(name); };
    if (p.overlap < 1.0 && p.gaussianPoints)
        return option("overlap") + ": the windows are of a field in the unit square; give " +
               (program ? "--points uniform or clustered" : "points='uniform' or 'clustered'");
    if (p.catalogue && p.outliersInBoth)
        return option("catalogue") + ": the catalogue is set 2's outliers; give " +
               (program ? "--outliers-in second" : "outliers_in='second'");
    if (p.catalogue && p.clustered) return option("catalogue") + ": the catalogue is of uniform or gaussian points";
    if (p.catalogue && (p.overlap != 1.0 || p.repeatability != 1.0))
        return option("catalogue") + ": set 1 is one field of the catalogue; leave out " + option("overlap") +
               " and " + option("repeatability");
    return "";
}

SyntheticProblem makeSyntheticProblem(const SyntheticParameters& p, std::mt19937_64& random) {
    if (p.inliers < 0 || p.outliers < 0) throw std::invalid_argument("point counts must not be negative");
    if (!(p.tiltDegrees >= 0.0 && p.tiltDegrees <= kMaxTiltDegrees))
        throw std::invalid_argument("the tilt must be from 0 to " + std::to_string(static_cast<int>(kMaxTiltDegrees)) +
                                    " degrees");
    if (!(p.periods > 0.0 && std::isfinite(p.periods))) throw std::invalid_argument("the periods must be above 0");
    if (const std::string conflict = protocolConflict(p, FrontEnd::Program); !conflict.empty())
        throw std::invalid_argument(conflict);
    if (p.overlap != 1.0 || p.repeatability != 1.0 || p.clustered) return makeFieldProblem(p, random);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    std::normal_distribution<double> gaussian(0.0, 1.0);
    const auto draw = [&] { return p.gaussianPoints ? gaussian(random) : unit(random); };
    const int n1 = p.inliers + (p.outliersInBoth ? p.outliers : 0);
    const int n2 = p.inliers + p.outliers;

    SyntheticProblem problem;
    problem.inliers = p.inliers;
    problem.first.xy.resize(2 * static_cast<std::size_t>(n1));
    for (double& coordinate : problem.first.xy) coordinate = draw();

    const double angle = p.rotate ? 2.0 * kPi * unit(random) : 0.0;
    TrueTransformation& t = problem.transformation;
    t.scale = p.scaleMin + (p.scaleMax - p.scaleMin) * unit(random);
    t.cosine = std::cos(angle);
    t.sine = std::sin(angle);
    // The similarity's images and the noise first, in the stream's order;
    // the warp, drawn from the points' box, moves the images before the noise.
    PointSet images;
    images.xy.resize(2 * static_cast<std::size_t>(n2));
    std::vector<double> noise(2 * static_cast<std::size_t>(p.inliers));
    // A catalogue's outliers: the distribution widened by `wide`, starting
    // at `shift` (uniform) or centred there (Gaussian).
    double wide = 1.0, shift[2] = {0.0, 0.0};
    if (p.catalogue) {
        wide = std::sqrt(std::max(1.0, static_cast<double>(p.outliers) / std::max(1, p.inliers)));
        if (p.gaussianPoints) {
            const double turn = 2.0 * kPi * unit(random), reach = wide * std::sqrt(unit(random));
            shift[0] = reach * std::cos(turn);
            shift[1] = reach * std::sin(turn);
        } else {
            shift[0] = -(wide - 1.0) * unit(random);
            shift[1] = -(wide - 1.0) * unit(random);
        }
    }
    for (int i = 0; i < n2; ++i) {
        double x, y;
        if (i < p.inliers) {
            x = problem.first.xy[2 * i];
            y = problem.first.xy[2 * i + 1];
            noise[2 * i] = p.noise * gaussian(random);
            noise[2 * i + 1] = p.noise * gaussian(random);
        } else {  // outliers of set 2, spread over the same area or the catalogue's
            x = shift[0] + wide * draw();
            y = shift[1] + wide * draw();
        }
        images.xy[2 * i] = x;
        images.xy[2 * i + 1] = y;
    }
    std::vector<double> moved = movedBy(t, images.xy, p.inliers, p, random);  // the similarity alone, then with the warp
    for (int i = 0; i < p.inliers; ++i) {
        moved[2 * i] = moved[2 * i] + noise[2 * i];
        moved[2 * i + 1] = moved[2 * i + 1] + noise[2 * i + 1];
    }

    placeShuffled(problem, moved, n1, p.inliers, random);
    return problem;
}

double accuracy(const std::vector<int>& match, const std::vector<int>& truth, int inliers) {
    if (inliers <= 0) return 1.0;
    int correct = 0;
    for (int i = 0; i < inliers; ++i) correct += match[i] >= 0 && match[i] == truth[i];
    return static_cast<double>(correct) / inliers;
}

double precision(const std::vector<int>& match, const std::vector<int>& truth) {
    int written = 0, right = 0;
    for (std::size_t i = 0; i < match.size(); ++i) {
        written += match[i] >= 0;
        right += match[i] >= 0 && i < truth.size() && match[i] == truth[i];
    }
    return written == 0 ? 1.0 : static_cast<double>(right) / written;
}

}  // namespace matching
