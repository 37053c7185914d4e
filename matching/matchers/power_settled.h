// When the pipeline's power iterations may stop before their 100 rounds:
// once the matching they lead to has settled.
#pragma once

#include <cstddef>
#include <utility>
#include <vector>

namespace matching {

// Rounds that a settled matching must last, and the fewest run.
constexpr int kSettledPowerRounds = 20;
constexpr int kLeastPowerRounds = 30;

// Asked after each round with the iterate: true once each set-1 point's
// largest value (the first of equal ones) has stayed on the same candidate
// for kSettledPowerRounds rounds running, after at least kLeastPowerRounds.
// Point i's values sit at rowStart[i] .. rowStart[i + 1] - 1 of the iterate.
class RowLeaders {
public:
    explicit RowLeaders(std::vector<std::size_t> rowStart)
        : rowStart_(std::move(rowStart)), leader_(rowStart_.empty() ? 0 : rowStart_.size() - 1, 0) {}

    bool settled(const double* x) {
        ++rounds_;
        bool same = rounds_ > 1;
        for (std::size_t i = 0; i < leader_.size(); ++i) {
            std::size_t best = rowStart_[i];
            for (std::size_t p = rowStart_[i] + 1; p < rowStart_[i + 1]; ++p)
                if (x[p] > x[best]) best = p;
            same = same && leader_[i] == best;
            leader_[i] = best;
        }
        unchanged_ = same ? unchanged_ + 1 : 0;
        return rounds_ >= kLeastPowerRounds && unchanged_ >= kSettledPowerRounds;
    }

private:
    std::vector<std::size_t> rowStart_;
    std::vector<std::size_t> leader_;
    int rounds_ = 0, unchanged_ = 0;
};

}  // namespace matching
