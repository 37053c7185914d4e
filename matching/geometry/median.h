// The median the pipeline takes, and the trim of pairs that it bounds.
#pragma once

#include <algorithm>
#include <cstddef>
#include <vector>

namespace matching {

// The median of the values; of an even count, the upper of the two middle
// ones (the value at size / 2 in sorted order). 0 for none.
inline double upperMedian(std::vector<double> values) {
    if (values.empty()) return 0.0;
    const auto middle = values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2);
    std::nth_element(values.begin(), middle, values.end());
    return *middle;
}

// A pair whose squared residual exceeds kTrimFactor times the median one is
// taken as unexplained: 2.5 times the median distance.
constexpr double kTrimFactor = 6.25;

// That bound for a list of squared residuals.
inline double trimLimit(const std::vector<double>& squaredResiduals) {
    return kTrimFactor * upperMedian(squaredResiduals);
}

}  // namespace matching
