// Synthetic matching problems with a known answer, and the share of it
// that a matching gets right.
#pragma once

#include <random>
#include <string>
#include <vector>

#include "base/options.h"
#include "base/point_set.h"

namespace matching {

struct SyntheticParameters {
    int inliers = 20;
    int outliers = 0;             // added to both sets, or to set 2 only
    double noise = 0.0;           // standard deviation of the Gaussian noise on set 2
    bool outliersInBoth = true;   // false: set 1 holds the inliers alone
    bool gaussianPoints = false;  // points N(0, 1) in each coordinate instead of uniform in the unit square
    bool rotate = true;           // a random rotation of set 2
    double scaleMin = 0.5, scaleMax = 1.5;  // the range of its random uniform scale
    // A smooth non-rigid deformation of set 2 after the similarity (see
    // randomWarp): its control points move by warpSize times the extent of
    // set 2. Its random draws come from a stream of their own, so that a warp
    // of size 0 leaves every point and every later draw as without it.
    bool warp = false;
    double warpSize = 0.15;
    // A deformation of the points before the similarity (see
    // TrueTransformation), drawn from a stream of its own as the warp is:
    // the view of a tilted plane (a homography; the camera kCameraDistance
    // times the extent of all the points away), or a sinusoidal
    // displacement of amplitude warpSize times the extent of set 1's inliers.
    enum class Deformation { None, TiltedPlane, Sine };
    Deformation deformation = Deformation::None;
    double tiltDegrees = 40.0;  // TiltedPlane: the tilt is uniform from 0 to this
    double periods = 1.0;       // Sine: periods of the wave across the extent
    // Views of one uniform field (see makeSyntheticProblem): set 2's window
    // shares `overlap` of its area with set 1's, and each field point is kept
    // in each view with probability `repeatability`. Both 1: the sets above.
    double overlap = 1.0;
    double repeatability = 1.0;
    // A field in a catalogue (with outliersInBoth false): set 2's outliers
    // spread at the inliers' density over an area `outliers / inliers` times
    // theirs, set 1's field at a random place inside it (see
    // makeSyntheticProblem).
    bool catalogue = false;
    // Field points in clusters with blank areas between them, as keypoints
    // gather on texture (see ClusteredField); uniform points otherwise.
    // Outliers stay uniform.
    bool clustered = false;
};

// A clustered field over a box: a share `background` of its points uniform,
// the others around centres drawn uniformly in the box, N(centre, spread^2)
// cut to the box. density() is relative to a uniform field of as many
// points (1 on average over the box).
struct ClusteredField {
    double lo[2] = {0, 0}, hi[2] = {1, 1};
    std::vector<double> centres;  // 2 x k
    std::vector<double> inside;   // the share of cluster k's Gaussian that falls in the box
    double spread = 0.0, background = 0.0;
    double density(double x, double y) const;
};

// A thin-plate spline displacement field: (x, y) moves by
// affine + sum_k weight_k U(|(x, y) - control_k|), U(r) = r^2 log r, which
// interpolates the given shifts at the control points and bends least in
// between. Without control points it moves nothing.
struct ThinPlateWarp {
    std::vector<double> control;   // 2 x k, point k at (control[2k], control[2k + 1])
    std::vector<double> weights;   // 2 x k, the x and y weights of point k
    double affine[6] = {0, 0, 0, 0, 0, 0};  // dx = a0 + a1 x + a2 y, dy = a3 + a4 x + a5 y
    void apply(double x, double y, double& outX, double& outY) const;
};

// The spline through the control points (2 x k) moving each by its shift
// (2 x k). Throws std::invalid_argument for fewer than three control points or
// ones on a line (no unique spline).
ThinPlateWarp fitThinPlateWarp(const std::vector<double>& control, const std::vector<double>& shifts);

// The spline through the corners and the centre of the bounding box of
// `points`, each moved by size * extent (the box's larger side) in a
// uniformly random direction. Nothing moves for points on a line.
ThinPlateWarp randomWarp(const PointSet& points, double size, std::mt19937_64& random);

// A plane tilted by `tilt` radians about an axis through `centre` at angle
// `axis` (radians, in the plane), seen by a pinhole camera at `distance`
// above the centre, looking down the untilted plane's normal, its focal
// length `distance` (so an untilted plane is seen as it is). A plane point
// c + (u, v) goes to R (u, v, 0) + (0, 0, distance) in the camera's frame
// (R the rotation about the axis) and is seen at c + distance (X, Y) / Z:
// the homography `matrix` (3 x 3, row-major) applied to (x, y, 1). Untilted
// (tilted false) it is skipped.
struct PlaneView {
    bool tilted = false;
    double tilt = 0.0, axis = 0.0, distance = 1.0, centre[2] = {0, 0};
    double matrix[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    void apply(double x, double y, double& outX, double& outY) const;
};

// The homography of a plane so tilted and seen (see PlaneView).
PlaneView tiltedPlaneView(double tilt, double axis, double distance, double centreX, double centreY);

// A camera this many times the extent of the points away from their
// centre: about the field of view of a normal lens, and every point of
// the box in front of it at any tilt.
constexpr double kCameraDistance = 2.0;
// The largest tilt drawn: the plane is still seen well off edge-on.
constexpr double kMaxTiltDegrees = 80.0;

// (x, y) moves by amplitude * sin(wave . ((x, y) - origin) + phase) along
// the unit vector `direction`; `wave` is 2 pi periods / extent along a unit
// vector. Of amplitude 0 it moves nothing.
struct SineDisplacement {
    double amplitude = 0.0, phase = 0.0;
    double wave[2] = {0, 0}, direction[2] = {1, 0}, origin[2] = {0, 0};
    void apply(double x, double y, double& outX, double& outY) const;
};

// Set 2's noise-free image of a set-1 point: the plane's view or the sine
// displacement, then rotation and scale, then the warp. makeSyntheticProblem
// computes set 2 with this, so it maps set 1's inliers onto set 2's
// noise-free points bit for bit.
struct TrueTransformation {
    PlaneView plane;
    SineDisplacement sineDisplacement;
    double scale = 1.0, cosine = 1.0, sine = 0.0;
    ThinPlateWarp warp;
    void apply(double x, double y, double& outX, double& outY) const;
};

// Set 1: inliers then its outliers. Set 2: set 1's inliers under the random
// similarity (and warp) plus noise, and its own outliers drawn from the same
// distribution and moved by the same transformation, all shuffled. truth[i] is
// the set-2 index of set-1 point i (-1 for outliers).
//
// As a catalogue, set 2's outliers come from the points' distribution
// widened by w = sqrt(max(1, outliers / inliers)) and shifted, so that
// around set 1's field they are about as dense as its inliers: uniform over
// a square of side w holding the unit square at a uniformly random place;
// N(c, w^2) with c at a uniformly random place within distance w of the
// origin.
//
// With overlap S < 1 or repeatability R < 1, the sets are two views of one
// field: `inliers` points uniform in set 1's window, the unit square, and as
// dense a field over set 2's window, [1 - S, 2 - S] x [0, 1] (the two share
// the share S of their area). Each field point is kept in each view with
// probability R, independently; set 1 holds the kept points of its window,
// set 2 those of its window under the transformation plus noise. The points
// kept in both views are the partnered ones: set 1 lists them first
// (`inliers` in the problem counts them), then its other field points, then
// its outliers (drawn in its window, set 2's in set 2's). Overlap below 1
// takes uniform points.
//
// Clustered, the field is one ClusteredField over both windows: about
// inliers / 40 clusters per unit area, each of spread 0.2 / sqrt(that),
// so that they cover about half of the area whatever the size, and a fifth
// of the points between them. Its points are drawn until set 1's window
// holds `inliers`.
struct SyntheticProblem {
    PointSet first, second;
    std::vector<int> truth;
    int inliers = 0;                    // set 1's partnered points, its first ones
    TrueTransformation transformation;  // set 2's inliers are its images of set 1's plus noise
    ClusteredField clusters;            // the field's, when clustered
};

// The first combination of protocols that cannot be drawn, said as
// `frontEnd` names its options ("--catalogue: the catalogue is set 2's
// outliers; give --outliers-in second"); empty when there is none.
std::string protocolConflict(const SyntheticParameters& p, FrontEnd frontEnd);

SyntheticProblem makeSyntheticProblem(const SyntheticParameters& parameters, std::mt19937_64& random);

// The fraction of inliers matched to their true partner.
double accuracy(const std::vector<int>& match, const std::vector<int>& truth, int inliers);

// The share of the pairs in `match` (entries >= 0) that are true ones; 1
// when there are none.
double precision(const std::vector<int>& match, const std::vector<int>& truth);

}  // namespace matching
