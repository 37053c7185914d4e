// A 2-D point set as the pipeline holds it.
#pragma once

#include <vector>

namespace matching {

// Points in a 2 x n column-major array: point p is (xy[2p], xy[2p + 1]).
struct PointSet {
    std::vector<double> xy;
    int size() const { return static_cast<int>(xy.size() / 2); }
};

}  // namespace matching
