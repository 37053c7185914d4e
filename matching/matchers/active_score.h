// The third-order score of a set of active candidates, kept up to date as
// candidates are switched on and off: shared by the local search over every
// pair of points and the one over a sparse candidate set.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <numeric>
#include <vector>

#include "affinities/affinities.h"
#include "interrupt.h"

namespace matching {
namespace detail {

// support[k] sums the entries holding k whose two other candidates are
// active, so moving a point from candidate k to a free k' changes the score
// by support[k'] - support[k] (an entry's three candidates belong to three
// different points of set 1). Candidates are numbered 0 .. candidates - 1.
class ActiveScore {
public:
    ActiveScore(const Affinities& affinities, std::size_t candidates, const graphmatch::InterruptHook& interrupt = {})
        : affinities_(affinities), count_(affinities.count()), candidates_(candidates),
          first_(candidates_ + 1, 0), active_(candidates_, 0), support_(candidates_, 0.0) {
        graphmatch::InterruptPoll poll(interrupt);
        const std::int32_t* k = affinities.indices.data();
        for (std::size_t e = 0; e < 3 * count_; ++e) {
            ++first_[static_cast<std::size_t>(k[e]) + 1];
            poll.add(1);
        }
        std::partial_sum(first_.begin(), first_.end(), first_.begin());
        entriesOf_.resize(3 * count_);
        std::vector<std::size_t> at(first_.begin(), first_.end() - 1);
        for (std::size_t e = 0; e < count_; ++e) {
            for (int c = 0; c < 3; ++c)
                entriesOf_[at[static_cast<std::size_t>(k[e + c * count_])]++] = static_cast<std::uint32_t>(e);
            poll.add(4);
        }
        // With few enough entries, each candidate's entries also list their
        // two other candidates and value side by side, so that switching it
        // reads one run of memory instead of three scattered arrays.
        if (3 * count_ <= kMostInlinePartners && candidates_ <= UINT32_MAX) {
            partners_.resize(3 * count_);
            for (std::size_t k = 0; k < candidates_; ++k)
                for (std::size_t r = first_[k]; r < first_[k + 1]; ++r) {
                    const std::size_t e = entriesOf_[r];
                    std::uint32_t other[2];
                    int n = 0;
                    for (int c = 0; c < 3; ++c) {
                        const auto kc = static_cast<std::size_t>(k_at(e, c));
                        if (kc != k) other[n++] = static_cast<std::uint32_t>(kc);
                    }
                    partners_[r] = {other[0], other[1], affinities.values[e]};
                }
        }
        mass_.assign(candidates_, 0.0);
        for (std::size_t e = 0; e < count_; ++e) {
            for (int c = 0; c < 3; ++c) mass_[static_cast<std::size_t>(k[e + c * count_])] += affinities.values[e];
            poll.add(4);
        }
    }

    // Every candidate off, as after the construction.
    void reset() {
        std::fill(active_.begin(), active_.end(), 0);
        std::fill(support_.begin(), support_.end(), 0.0);
        score_ = 0.0;
    }

    void set(std::size_t k, bool on) {
        if (static_cast<bool>(active_[k]) == on) return;
        const double sign = on ? 1.0 : -1.0;
        if (!partners_.empty()) {
            for (std::size_t r = first_[k]; r < first_[k + 1]; ++r) {
                const Partner& p = partners_[r];
                const double v = sign * p.value;
                if (active_[p.second]) support_[p.first] += v;
                if (active_[p.first]) support_[p.second] += v;
                if (active_[p.first] && active_[p.second]) score_ += v;
            }
            active_[k] = on;
            return;
        }
        const std::int32_t* idx = affinities_.indices.data();
        for (std::size_t r = first_[k]; r < first_[k + 1]; ++r) {
            const std::size_t e = entriesOf_[r];
            std::size_t other[2];
            int n = 0;
            for (int c = 0; c < 3; ++c) {
                const auto kc = static_cast<std::size_t>(idx[e + c * count_]);
                if (kc != k) other[n++] = kc;
            }
            const double v = sign * affinities_.values[e];
            if (active_[other[1]]) support_[other[0]] += v;
            if (active_[other[0]]) support_[other[1]] += v;
            if (active_[other[0]] && active_[other[1]]) score_ += v;
        }
        active_[k] = on;
    }

    double support(std::size_t k) const { return support_[k]; }
    // The entries holding k: the work of switching it.
    std::size_t entriesOf(std::size_t k) const { return first_[k + 1] - first_[k]; }
    // The summed values of every entry holding k.
    double mass(std::size_t k) const { return mass_[k]; }
    double score() const { return score_; }
    std::size_t entries() const { return count_; }

private:
    // At most this many entries of candidates (three per entry) are listed
    // with their partners: 16 bytes each.
    static constexpr std::size_t kMostInlinePartners = std::size_t{6} << 20;
    struct Partner {
        std::uint32_t first, second;  // the entry's other two candidates, in the entry's order
        double value;
    };
    std::int32_t k_at(std::size_t e, int c) const { return affinities_.indices[e + c * count_]; }

    const Affinities& affinities_;
    std::size_t count_, candidates_;
    std::vector<std::size_t> first_;
    std::vector<std::uint32_t> entriesOf_;  // an entry count fits an int32
    std::vector<Partner> partners_;         // by entry of a candidate, as entriesOf_; empty when too many
    std::vector<char> active_;
    std::vector<double> support_, mass_;
    double score_ = 0.0;
};

// A move must gain more than rounding can account for, so the search ends.
inline bool gains(double after, double before) { return after - before > 1e-12 * std::max(1.0, std::fabs(before)); }

// Swaps are tried for every pair of points while a pass over them stays
// cheap (each tried swap touches the entries of four candidates); on larger
// problems they changed no result that moves alone did not reach.
constexpr double kMaxSwapWork = 2e6;

}  // namespace detail
}  // namespace matching
