#include "affinities/sampling.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <stdexcept>

#include "geometry/point_index.h"

namespace matching {
namespace {

bool counterClockwise(const PointSet& p, std::int32_t a, std::int32_t b, std::int32_t c) {
    const double abx = p.xy[2 * b] - p.xy[2 * a], aby = p.xy[2 * b + 1] - p.xy[2 * a + 1];
    const double acx = p.xy[2 * c] - p.xy[2 * a], acy = p.xy[2 * c + 1] - p.xy[2 * a + 1];
    return abx * acy - aby * acx > 0.0;
}

}  // namespace

std::vector<std::int32_t> sampleTriangles(int points, int perPoint, std::mt19937_64& random) {
    if (points < 3) throw std::invalid_argument("a triangle needs at least three points");
    std::uniform_int_distribution<int> pick(0, points - 1);
    std::vector<std::int32_t> triangles;
    for (int a = 0; a < points; ++a)
        for (int t = 0; t < perPoint; ++t) {
            int b = pick(random), c = pick(random);
            while (b == a) b = pick(random);
            while (c == a || c == b) c = pick(random);
            triangles.insert(triangles.end(), {a, b, c});
        }
    return triangles;
}

std::vector<std::int32_t> allTriangles(int n) {
    std::vector<std::int32_t> triangles;
    for (int a = 0; a < n; ++a)
        for (int b = a + 1; b < n; ++b)
            for (int c = b + 1; c < n; ++c) triangles.insert(triangles.end(), {a, b, c});
    return triangles;
}

void orientClockwise(const PointSet& points, std::vector<std::int32_t>& triangles) {
    for (std::size_t t = 0; t + 2 < triangles.size(); t += 3)
        if (counterClockwise(points, triangles[t], triangles[t + 1], triangles[t + 2]))
            std::swap(triangles[t + 1], triangles[t + 2]);
}

std::vector<std::int32_t> localTriangles(const PointSet& points, int nearest, int randomPairs, std::mt19937_64& random,
                                         const graphmatch::InterruptHook& interrupt) {
    const int n = points.size();
    graphmatch::InterruptPoll poll(interrupt);
    if (n < 3) throw std::invalid_argument("a triangle needs at least three points");
    const PointIndex index(points);
    const std::size_t k = static_cast<std::size_t>(std::min(nearest, n - 1)) + 1;  // the point itself comes first
    std::uniform_int_distribution<int> pick(0, n - 1);
    std::vector<std::array<std::int32_t, 3>> listed;
    listed.reserve(static_cast<std::size_t>(n) * (k * (k - 1) / 2 + static_cast<std::size_t>(std::max(randomPairs, 0))));
    const auto add = [&](std::int32_t a, std::int32_t b, std::int32_t c) {
        std::array<std::int32_t, 3> t{a, b, c};
        if (t[0] > t[1]) std::swap(t[0], t[1]);
        if (t[1] > t[2]) std::swap(t[1], t[2]);
        if (t[0] > t[1]) std::swap(t[0], t[1]);
        listed.push_back(t);
    };
    std::vector<std::int32_t> near;
    for (int a = 0; a < n; ++a) {
        poll.add(kPollUnitsPerQuery + 8 * k * k);
        near.clear();
        for (std::int32_t q : index.nearest(points.xy[2 * static_cast<std::size_t>(a)],
                                            points.xy[2 * static_cast<std::size_t>(a) + 1], static_cast<int>(k)))
            if (q != a) near.push_back(q);
        for (std::size_t i = 0; i < near.size(); ++i)
            for (std::size_t j = i + 1; j < near.size(); ++j) add(a, near[i], near[j]);
        for (int r = 0; r < randomPairs; ++r) {
            int b = pick(random), c = pick(random);
            while (b == a) b = pick(random);
            while (c == a || c == b) c = pick(random);
            add(a, b, c);
        }
    }
    // In increasing order of their sorted vertices, each once: a stable
    // counting sort by the last vertex, then the middle, then the first,
    // linear in the number listed where a comparison sort was most of the
    // time of the sampled path.
    std::vector<std::array<std::int32_t, 3>> buffer(listed.size());
    std::vector<std::size_t> start(static_cast<std::size_t>(n) + 1);
    for (int vertex = 2; vertex >= 0; --vertex) {
        std::fill(start.begin(), start.end(), 0);
        for (const auto& t : listed) ++start[static_cast<std::size_t>(t[vertex]) + 1];
        for (std::size_t v = 1; v < start.size(); ++v) start[v] += start[v - 1];
        for (const auto& t : listed) buffer[start[static_cast<std::size_t>(t[vertex])]++] = t;
        listed.swap(buffer);
    }
    std::vector<std::array<std::int32_t, 3>>().swap(buffer);
    const auto same = [](const std::array<std::int32_t, 3>& x, const std::array<std::int32_t, 3>& y) {
        return x[0] == y[0] && x[1] == y[1] && x[2] == y[2];
    };
    listed.erase(std::unique(listed.begin(), listed.end(), same), listed.end());
    std::vector<std::int32_t> triangles(3 * listed.size());
    for (std::size_t t = 0; t < listed.size(); ++t) std::copy_n(listed[t].begin(), 3, &triangles[3 * t]);
    orientClockwise(points, triangles);
    return triangles;
}

Settings chooseSettings(int n1, int n2, const PipelineParameters& p) {
    Settings s;
    s.sampled = n2 > std::min(p.allTriplesMaxPoints, kAllTriplesMaxPoints);
    s.scale = p.affinityScale;
    if (!s.sampled) {
        // Random triangles per point: 6,000 in all, but 30 to 200 per point;
        // every triangle of set 1 once when there are no more (up to 36
        // points), which avoids repeating the false entries of a triangle.
        const int perPoint = std::max(30, std::min(200, 6000 / n1));
        const double all = static_cast<double>(n1) * (n1 - 1) * (n1 - 2) / 6.0;
        s.allFirst = p.trianglesPerPoint == 0 && all <= static_cast<double>(perPoint) * n1;
        s.trianglesPerPoint = p.trianglesPerPoint > 0 ? p.trianglesPerPoint : perPoint;
        // 300 nearest, up to 1,000 while there are fewer than 120,000 entries
        // (few triangles in set 1), but never more than a twentieth of set 2's
        // triples.
        const double triples = static_cast<double>(n2) * (n2 - 1) * (n2 - 2);
        const double listed = s.allFirst ? all : static_cast<double>(s.trianglesPerPoint) * n1;
        const double wanted = std::min(1000.0, std::max(300.0, std::floor(1.2e5 / listed)));
        s.neighbours = p.neighbours > 0 ? p.neighbours
                                        : static_cast<int>(std::max(1.0, std::min(wanted, std::floor(triples / 20.0))));
        return s;
    }
    // Sampled path: each set-2 point with the pairs of its nearest points,
    // as many as the descriptor budget allows, and a ninth as many random
    // pairs; set-1 triangles among correspondingly fewer nearest points (set
    // 2 is denser by n2 / n1 where it holds outliers among the inliers), no
    // random ones (their images are rarely sampled: they only add false
    // entries).
    const double perPoint = p.sampledDescriptors / 3.0 / n2;  // unordered triangles per set-2 point
    s.nearestSecond = std::max(2, static_cast<int>(std::floor((1.0 + std::sqrt(1.0 + 8.0 * 0.9 * perPoint)) / 2.0)));
    s.randomPairsSecond = static_cast<int>(0.1 * perPoint);
    s.nearestFirst = std::max(3, std::min(8, static_cast<int>(std::floor(0.6 * s.nearestSecond * n1 / n2))));
    s.trianglesPerPoint = p.trianglesPerPoint;
    // 50 nearest descriptors, up to 1,000 while set 1's local triangles (at
    // most n1 C(nearestFirst, 2)) keep the entries under 200,000: a few
    // points in a large set have few triangles, and with noise their true
    // images lie beyond the first few; each entry is also a similarity that
    // the pipeline verifies on all of set 1.
    const double listed = static_cast<double>(n1) * s.nearestFirst * (s.nearestFirst - 1) / 2.0;
    s.neighbours = p.neighbours > 0 ? p.neighbours
                                    : static_cast<int>(std::max(50.0, std::min(1000.0, std::floor(2e5 / listed))));
    return s;
}

std::vector<std::int32_t> firstSetTriangles(const PointSet& first, const Settings& s, std::mt19937_64& random) {
    std::vector<std::int32_t> triangles;
    if (s.sampled) {
        triangles = localTriangles(first, s.nearestFirst, s.trianglesPerPoint, random);
    } else if (s.allFirst) {
        triangles = allTriangles(first.size());
    } else {
        triangles = sampleTriangles(first.size(), s.trianglesPerPoint, random);
    }
    orientClockwise(first, triangles);
    return triangles;
}

int seedSecondSize(int n1, int n2, int firstPoints) {
    const int s1 = std::min(n1, firstPoints);
    if (n1 <= 0) return 0;
    // Set 2 holds n2 / n1 times as many points per area; a margin keeps the
    // partners of the seed's outer points inside the second disc.
    const double wanted = std::ceil(1.6 * s1 * static_cast<double>(n2) / n1);
    return static_cast<int>(std::min<double>({static_cast<double>(n2), std::max<double>(s1, wanted),
                                              static_cast<double>(kAllTriplesMaxPoints)}));
}

}  // namespace matching
