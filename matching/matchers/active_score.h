// The third-order score of a set of active candidates, kept up to date as
// candidates are switched on and off: shared by the local search over every
// pair of points and the one over a sparse candidate set.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <numeric>
#include <vector>

#include "affinities/affinities.h"
#include "memory/large_buffer.h"
#include "interrupt.h"

namespace matching {
namespace detail {

// support[k] sums the entries holding k whose two other candidates are
// active, so moving a point from candidate k to a free k' changes the score
// by support[k'] - support[k] (an entry's three candidates belong to three
// different points of set 1). Candidates are numbered 0 .. candidates - 1.
class ActiveScore {
public:
    // With `listPartners`, each candidate's entries are also listed with
    // their partners (faster to switch, 16 more bytes per entry and
    // candidate): the dense path's few entries take it, the large path's
    // many do not.
    ActiveScore(const Affinities& affinities, std::size_t candidates, const graphmatch::InterruptHook& interrupt = {},
                bool listPartners = true)
        : tables_(std::make_shared<const Tables>(affinities, candidates, interrupt, listPartners)),
          active_(candidates, 0), support_(candidates, 0.0) {}
    // A copy shares the tables, which never change, and has its own state:
    // copies may be switched on different threads.
    ActiveScore(const ActiveScore&) = default;

    // Every candidate off, as after the construction.
    void reset() {
        std::fill(active_.begin(), active_.end(), 0);
        std::fill(support_.begin(), support_.end(), 0.0);
        score_ = 0.0;
    }

    void set(std::size_t k, bool on) {
        if (static_cast<bool>(active_[k]) == on) return;
        const double sign = on ? 1.0 : -1.0;
        const Tables& t = *tables_;
        if (!t.partners.empty()) {
            for (std::size_t r = t.first[k]; r < t.first[k + 1]; ++r) {
                const Partner& p = t.partners[r];
                const double v = sign * p.value;
                if (active_[p.second]) support_[p.first] += v;
                if (active_[p.first]) support_[p.second] += v;
                if (active_[p.first] && active_[p.second]) score_ += v;
            }
            active_[k] = on;
            return;
        }
        const std::int32_t* idx = t.affinities.indices.data();
        const std::size_t end = t.first[k + 1];
        for (std::size_t r = t.first[k]; r < end; ++r) {
            // The entries of a candidate lie scattered over the lists: those
            // a few places ahead are fetched while this one is added, and
            // their candidates' state nearer still.
#if defined(__GNUC__)
            if (r + 2 * kPrefetchAhead < end) {
                const std::size_t ahead = t.entriesOf[r + 2 * kPrefetchAhead];
                __builtin_prefetch(&idx[ahead]);
                __builtin_prefetch(&idx[ahead + t.count]);
                __builtin_prefetch(&idx[ahead + 2 * t.count]);
                __builtin_prefetch(&t.affinities.values[ahead]);
            }
            if (r + kPrefetchAhead < end) {
                // Its candidates' state, once its candidates are at hand.
                const std::size_t ahead = t.entriesOf[r + kPrefetchAhead];
                for (int c = 0; c < 3; ++c) {
                    const auto kc = static_cast<std::size_t>(idx[ahead + c * t.count]);
                    __builtin_prefetch(&active_[kc]);
                    __builtin_prefetch(&support_[kc], 1);
                }
            }
#endif
            const std::size_t e = t.entriesOf[r];
            std::size_t other[2];
            int n = 0;
            for (int c = 0; c < 3; ++c) {
                const auto kc = static_cast<std::size_t>(idx[e + c * t.count]);
                if (kc != k) other[n++] = kc;
            }
            const double v = sign * t.affinities.values[e];
            if (active_[other[1]]) support_[other[0]] += v;
            if (active_[other[0]]) support_[other[1]] += v;
            if (active_[other[0]] && active_[other[1]]) score_ += v;
        }
        active_[k] = on;
    }

    double support(std::size_t k) const { return support_[k]; }
    // The entries holding k: the work of switching it.
    std::size_t entriesOf(std::size_t k) const { return tables_->first[k + 1] - tables_->first[k]; }
    // The summed values of every entry holding k.
    double mass(std::size_t k) const { return tables_->mass[k]; }
    double score() const { return score_; }
    std::size_t entries() const { return tables_->count; }

private:
    // At most this many entries of candidates (three per entry) are listed
    // with their partners: 16 bytes each.
    static constexpr std::size_t kMostInlinePartners = std::size_t{6} << 20;
    static constexpr std::size_t kPrefetchAhead = 8;
    struct Partner {
        std::uint32_t first, second;  // the entry's other two candidates, in the entry's order
        double value;
    };
    // What the affinities say of each candidate: its entries, and their
    // summed values.
    struct Tables {
        Tables(const Affinities& a, std::size_t candidates, const graphmatch::InterruptHook& interrupt,
               bool listPartners)
            : affinities(a), count(a.count()), first(candidates + 1, 0) {
            graphmatch::InterruptPoll poll(interrupt);
            const std::int32_t* k = a.indices.data();
            for (std::size_t e = 0; e < 3 * count; ++e) {
                ++first[static_cast<std::size_t>(k[e]) + 1];
                poll.add(1);
            }
            std::partial_sum(first.begin(), first.end(), first.begin());
            std::vector<std::size_t> at(first.begin(), first.end() - 1);
            // With few enough entries, each candidate's entries list their
            // two other candidates and value side by side, so that switching
            // it reads one run of memory instead of three scattered arrays;
            // else the entries' numbers. Either by entry, in the entries'
            // order. (An entry's three candidates are distinct: its set-1
            // points are a triangle's.)
            if (listPartners && 3 * count <= kMostInlinePartners && candidates <= UINT32_MAX) {
                partners.resize(3 * count);
                for (std::size_t e = 0; e < count; ++e) {
                    const auto k0 = static_cast<std::uint32_t>(k[e]), k1 = static_cast<std::uint32_t>(k[e + count]),
                               k2 = static_cast<std::uint32_t>(k[e + 2 * count]);
                    const double v = a.values[e];
                    partners[at[k0]++] = {k1, k2, v};
                    partners[at[k1]++] = {k0, k2, v};
                    partners[at[k2]++] = {k0, k1, v};
                    poll.add(4);
                }
            } else {
                entriesOf.resize(3 * count);
                for (std::size_t e = 0; e < count; ++e) {
                    for (int c = 0; c < 3; ++c)
                        entriesOf[at[static_cast<std::size_t>(k[e + c * count])]++] = static_cast<std::uint32_t>(e);
                    poll.add(4);
                }
            }
            mass.assign(candidates, 0.0);
            for (std::size_t e = 0; e < count; ++e) {
                for (int c = 0; c < 3; ++c) mass[static_cast<std::size_t>(k[e + c * count])] += a.values[e];
                poll.add(4);
            }
        }
        const Affinities& affinities;
        std::size_t count;
        std::vector<std::size_t> first;
        std::vector<std::uint32_t> entriesOf;  // an entry count fits an int32; empty beside the partners
        LargeBuffer<Partner> partners;         // by entry of a candidate, as entriesOf; empty when too many
        std::vector<double> mass;
    };

    std::shared_ptr<const Tables> tables_;
    std::vector<char> active_;
    std::vector<double> support_;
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
