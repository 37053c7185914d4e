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

// fit(pairs) refitted, up to three times, to the pairs whose residual(t, i,
// a) under the last fit is within trimLimit, while at least two are kept;
// below four pairs, the fit of them all.
template <class Pairs, class Fit, class Residual>
auto trimmedFit(const Pairs& pairs, Fit fit, Residual residual) {
    auto t = fit(pairs);
    Pairs kept;
    std::vector<double> errors;
    for (int round = 0; round < 3 && pairs.size() >= 4; ++round) {
        errors.clear();
        for (const auto& [i, a] : pairs) errors.push_back(residual(t, i, a));
        const double limit = trimLimit(errors);
        kept.clear();
        for (std::size_t e = 0; e < pairs.size(); ++e)
            if (errors[e] <= limit) kept.push_back(pairs[e]);
        if (kept.size() < 2) break;
        t = fit(kept);
    }
    return t;
}

}  // namespace matching
