// The four cores timed side by side with plain transcriptions of their
// described loops (the baseline) and with the work that bounds them on this
// machine (the floor), on the same inputs in the same run. Before timing, each
// case checks that core and baseline give the same bits and stops otherwise.
// Prints medians as ratios, and the peak heap memory of each call.
//
// Built with GRAPHMATCH_PREVIOUS_SOURCE set, it also times the cores of that
// source tree (an earlier commit), renamed at compile time.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <new>
#include <random>
#include <string>
#include <vector>

#include "index_check.h"
#include "literal_cores.h"
#include "power_iteration.h"
#include "random_walk.h"
#include "third_order_score.h"
#include "triangle_descriptors.h"

using namespace graphmatch;  // the cores

#ifdef GRAPHMATCH_WITH_PREVIOUS
void previousRandomWalkMatch(const double*, std::int32_t, std::int32_t, const std::int32_t*, const double*,
                             std::int32_t, const std::int32_t*, const double*, std::int32_t,
                             const std::int32_t*, const double*, std::int32_t, std::int32_t, double, double*);
void previousRunPowerIteration(const double*, std::int32_t, std::int32_t, const std::int32_t*, const double*,
                               std::int32_t, const std::int32_t*, const double*, std::int32_t,
                               const std::int32_t*, const double*, std::int32_t, std::int32_t, std::int32_t,
                               double*, double*);
bool previousCheckedThirdOrderScore(const std::int32_t*, const double*, std::int32_t, const double*, std::int32_t,
                                    double*);
void previousDescribeTriples(const double*, std::int32_t, const double*, std::int32_t, const std::int32_t*,
                             std::int32_t, double*, double*);
#endif

// ---- Heap accounting: every operator new of the process is counted, so the
// peak of a call is what its vectors hold at the fullest moment.
namespace {
std::size_t liveBytes = 0, peakBytes = 0;
}

void* operator new(std::size_t size) {
    void* p = std::malloc(size + 16);
    if (!p) throw std::bad_alloc();
    *static_cast<std::size_t*>(p) = size;
    liveBytes += size;
    peakBytes = std::max(peakBytes, liveBytes);
    return static_cast<char*>(p) + 16;
}
void operator delete(void* p) noexcept {
    if (!p) return;
    char* base = static_cast<char*>(p) - 16;
    liveBytes -= *reinterpret_cast<std::size_t*>(base);
    std::free(base);
}
void operator delete(void* p, std::size_t) noexcept { operator delete(p); }

namespace {

using Clock = std::chrono::steady_clock;

// Peak heap bytes that `call` adds to what is live when it starts.
std::size_t peakOf(const std::function<void()>& call) {
    const std::size_t before = liveBytes;
    peakBytes = before;
    call();
    return peakBytes - before;
}

double seconds(const std::function<void()>& call) {
    const auto start = Clock::now();
    call();
    return std::chrono::duration<double>(Clock::now() - start).count();
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Bitwise equality, so that +0 / -0 and NaN payloads count.
bool sameBits(const double* a, const double* b, std::size_t n) { return std::memcmp(a, b, n * sizeof(double)) == 0; }

[[noreturn]] void disagree(const std::string& name) {
    std::fprintf(stderr, "FAIL: %s: the core and the baseline give different bits\n", name.c_str());
    std::exit(1);
}

// A strictly sequential chain of n dependent additions (over streamed values,
// which cost less than the chain).
double additionChain(const double* values, std::size_t n) {
    double s = 0.0;
    for (std::size_t k = 0; k < n; ++k) s = s + values[k];
    return s;
}

// Runs a chain of `length` dependent additions through a buffer of a few
// thousand values, which stays in the first-level cache.
double chainOfLength(std::int64_t length) {
    static const std::vector<double> ones(4096, 1.0);
    volatile double sink = 0.0;
    double s = 0.0;
    while (length > 0) {
        const std::size_t n = static_cast<std::size_t>(std::min<std::int64_t>(length, 4096));
        for (std::size_t k = 0; k < n; ++k) s = s + ones[k];
        length -= static_cast<std::int64_t>(n);
    }
    sink = s;
    return sink;
}

struct Row {
    std::string name;
    double core, baseline, floor, previous;
    std::size_t coreBytes, baselineBytes;
    std::string note;
};

std::vector<Row> rows;

// Alternates core, baseline, floor (and previous) for `rounds` rounds.
void timeCase(const std::string& name, int rounds, const std::function<void()>& core,
              const std::function<void()>& baseline, const std::function<void()>& floor,
              const std::function<void()>& previous, const std::string& note) {
    std::vector<double> c, b, f, p;
    core();  // warm-up
    for (int r = 0; r < rounds; ++r) {
        c.push_back(seconds(core));
        b.push_back(seconds(baseline));
        f.push_back(seconds(floor));
        if (previous) p.push_back(seconds(previous));
    }
    rows.push_back({name, median(c), median(b), median(f), previous ? median(p) : 0.0, peakOf(core),
                    peakOf(baseline), note});
    std::fprintf(stderr, "  %s done\n", name.c_str());
}

// An n x n assignment with 10 third-order entries per candidate (and, for the
// power iteration, one first- and two second-order entries per candidate).
struct Problem {
    std::int32_t M, N, K;
    std::vector<double> X, val1, val2, val3;
    std::vector<std::int32_t> idx1, idx2, idx3;

    Problem(std::int32_t rows, std::int32_t cols, unsigned seed) : M(rows), N(cols), K(rows * cols) {
        std::mt19937 random(seed);
        std::uniform_real_distribution<double> unit(0.0, 1.0);
        std::uniform_int_distribution<std::int32_t> candidate(0, K - 1);
        for (std::int32_t k = 0; k < K; ++k) X.push_back(unit(random) + 0.01);
        auto fill = [&](std::vector<std::int32_t>& idx, std::vector<double>& val, int order, std::int32_t count) {
            for (std::int64_t k = 0; k < static_cast<std::int64_t>(order) * count; ++k) idx.push_back(candidate(random));
            for (std::int32_t e = 0; e < count; ++e) val.push_back(unit(random));
        };
        fill(idx3, val3, 3, 10 * K);
        fill(idx1, val1, 1, K);
        fill(idx2, val2, 2, 2 * K);
    }
    std::int32_t count(const std::vector<double>& v) const { return static_cast<std::int32_t>(v.size()); }

    // The largest number of terms that one candidate accumulates in a pass
    // over the given lists: the longest chain that the entry order forces.
    std::int64_t longestCandidateChain(bool lowerOrders) const {
        std::vector<std::int64_t> terms(static_cast<std::size_t>(K), 0);
        for (std::int32_t i : idx3) ++terms[i];
        if (lowerOrders) {
            for (std::int32_t i : idx1) ++terms[i];
            for (std::int32_t i : idx2) ++terms[i];
        }
        return *std::max_element(terms.begin(), terms.end());
    }
};

void walkCase(std::int32_t n) {
    const Problem p(n, n, 11);
    const std::int32_t maxIter = 100;
    const double alpha = 0.2;
    std::vector<double> fast(p.X.size()), plain(p.X.size());
    WalkWork work;
    auto core = [&] {
        std::fill(fast.begin(), fast.end(), 0.0);
        randomWalkMatch(p.X.data(), n, n, p.idx1.data(), p.val1.data(), p.count(p.val1), p.idx2.data(),
                        p.val2.data(), p.count(p.val2), p.idx3.data(), p.val3.data(), p.count(p.val3), maxIter,
                        alpha, fast.data());
    };
    auto baseline = [&] {
        std::fill(plain.begin(), plain.end(), 0.0);
        work = WalkWork{};
        literalRandomWalkMatch(p.X.data(), n, n, p.idx3.data(), p.val3.data(), p.count(p.val3), maxIter, alpha,
                               plain.data(), &work);
    };
    core();
    baseline();
    if (!sameBits(fast.data(), plain.data(), fast.size())) disagree("dravel " + std::to_string(n));
    // Forced chains: the normalisation of X, three normalising sums per
    // iteration, each candidate's walk terms in entry order; per balancing
    // pass a row sum (N terms; the rows in parallel) then a column sum (M).
    const std::int64_t chain = p.K + work.iterations * (3 * std::int64_t{p.K} + p.longestCandidateChain(false)) +
                               work.balancingPasses * (std::int64_t{p.M} + p.N);
    std::function<void()> previous;
#ifdef GRAPHMATCH_WITH_PREVIOUS
    previous = [&] {
        std::vector<double> out(p.X.size(), 0.0);
        previousRandomWalkMatch(p.X.data(), n, n, p.idx1.data(), p.val1.data(), p.count(p.val1), p.idx2.data(),
                                p.val2.data(), p.count(p.val2), p.idx3.data(), p.val3.data(), p.count(p.val3),
                                maxIter, alpha, out.data());
    };
#endif
    const std::string note = std::to_string(work.iterations) + " iterations, " +
                             std::to_string(work.balancingPasses) + " balancing passes";
    timeCase("dravel M = N = " + std::to_string(n), n >= 200 ? 3 : 9, core, baseline,
             [&] { chainOfLength(chain); }, previous, note);
}

void powerCase(std::int32_t n, std::int32_t mode) {
    const Problem p(n, n, 21);
    std::vector<double> fast(p.X.size()), plain(p.X.size());
    double fastScore = 0.0, plainScore = 0.0;
    auto core = [&] {
        runPowerIteration(p.X.data(), n, n, p.idx1.data(), p.val1.data(), p.count(p.val1), p.idx2.data(),
                          p.val2.data(), p.count(p.val2), p.idx3.data(), p.val3.data(), p.count(p.val3), 0, mode,
                          fast.data(), &fastScore);
    };
    auto baseline = [&] {
        literalPowerIteration(p.X.data(), n, n, p.idx1.data(), p.val1.data(), p.count(p.val1), p.idx2.data(),
                              p.val2.data(), p.count(p.val2), p.idx3.data(), p.val3.data(), p.count(p.val3), 0,
                              mode, plain.data(), &plainScore);
    };
    core();
    baseline();
    if (!sameBits(fast.data(), plain.data(), fast.size()) || !sameBits(&fastScore, &plainScore, 1))
        disagree("sunmere " + std::to_string(n) + " mode " + std::to_string(mode));
    // Forced chains per iteration: each candidate's contributions in list
    // order, then the sums of squares (one of L terms in mode 0; in mode 2
    // ten sweeps of a block sum of N terms and a stripe sum of M terms, the
    // groups in parallel); the score of the last iteration, one chain over
    // all entries.
    const std::int64_t normChain = mode == 0 ? p.K : 10 * (std::int64_t{p.M} + p.N);
    const std::int64_t chain = 100 * (p.longestCandidateChain(true) + normChain) + p.count(p.val1) +
                               p.count(p.val2) + p.count(p.val3);
    std::function<void()> previous;
#ifdef GRAPHMATCH_WITH_PREVIOUS
    previous = [&] {
        std::vector<double> out(p.X.size());
        double score = 0.0;
        previousRunPowerIteration(p.X.data(), n, n, p.idx1.data(), p.val1.data(), p.count(p.val1), p.idx2.data(),
                                  p.val2.data(), p.count(p.val2), p.idx3.data(), p.val3.data(), p.count(p.val3), 0,
                                  mode, out.data(), &score);
    };
#endif
    timeCase("sunmere M = N = " + std::to_string(n) + ", mode " + std::to_string(mode), n >= 200 ? 5 : 11, core,
             baseline, [&] { chainOfLength(chain); }, previous, "");
}

void scoreCase(std::int32_t count) {
    // The assignment of a 200 x 200 problem, the index check included: the
    // entry point checks every index before it scores.
    const std::int32_t elements = 40000;
    std::mt19937 random(31);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    std::uniform_int_distribution<std::int32_t> candidate(0, elements - 1);
    std::vector<double> x(elements), v(static_cast<std::size_t>(count));
    for (double& value : x) value = unit(random);
    for (double& value : v) value = unit(random);
    std::vector<std::int32_t> indices(3 * static_cast<std::size_t>(count));
    for (std::int32_t& index : indices) index = candidate(random);
    double fast = 0.0, plain = 0.0;
    auto core = [&] {
        if (!checkedThirdOrderScore(indices.data(), v.data(), count, x.data(), elements, &fast)) std::abort();
    };
    auto baseline = [&] { literalThirdOrderScore(indices.data(), v.data(), count, x.data(), &plain); };
    core();
    baseline();
    if (!sameBits(&fast, &plain, 1)) disagree("tolbin " + std::to_string(count));
    volatile double sink = 0.0;
    std::function<void()> previous;
#ifdef GRAPHMATCH_WITH_PREVIOUS
    previous = [&] {
        double score = 0.0;
        if (!previousCheckedThirdOrderScore(indices.data(), v.data(), count, x.data(), elements, &score)) std::abort();
        sink = score;
    };
#endif
    timeCase("tolbin " + std::to_string(count) + " entries", 11, core, baseline,
             [&] { sink = additionChain(v.data(), v.size()); }, previous, "core includes the index check");
}

void trianglesCase(std::int32_t n) {
    std::mt19937 random(41);
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    std::vector<double> points(2 * static_cast<std::size_t>(n));
    for (double& c : points) c = unit(random);
    const std::vector<std::int32_t> triangles{0, 1, 2, 3, 4, 5};
    const std::size_t columns = static_cast<std::size_t>(n) * n * n;
    const std::size_t doubles = 3 * columns;
    double out1[6];
    double plain1[6];
    // Like the host, each call gets a fresh zero-filled output.
    auto fresh = [&] { return static_cast<double*>(std::calloc(doubles, sizeof(double))); };
    double* check = fresh();
    double* plainCheck = fresh();
    describeTriples(points.data(), n, points.data(), n, triangles.data(), 2, out1, check);
    literalDescribeTriples(points.data(), points.data(), n, triangles.data(), 2, plain1, plainCheck);
    if (!sameBits(check, plainCheck, doubles) || !sameBits(out1, plain1, 6)) disagree("ostrane " + std::to_string(n));
    std::free(check);
    std::free(plainCheck);
    volatile double sink = 0.0;
    auto core = [&] {
        double* out2 = fresh();
        describeTriples(points.data(), n, points.data(), n, triangles.data(), 2, out1, out2);
        sink = out2[doubles - 1];
        std::free(out2);
    };
    auto baseline = [&] {
        double* out2 = fresh();
        literalDescribeTriples(points.data(), points.data(), n, triangles.data(), 2, plain1, out2);
        sink = out2[doubles - 1];
        std::free(out2);
    };
    auto floor = [&] {
        double* out2 = fresh();
        for (std::size_t k = 0; k < doubles; ++k) out2[k] = -10.0;
        sink = out2[doubles - 1];
        std::free(out2);
    };
    std::function<void()> previous;
#ifdef GRAPHMATCH_WITH_PREVIOUS
    previous = [&] {
        double* out2 = fresh();
        previousDescribeTriples(points.data(), n, points.data(), n, triangles.data(), 2, out1, out2);
        sink = out2[doubles - 1];
        std::free(out2);
    };
#endif
    timeCase("ostrane nPoints2 = " + std::to_string(n), n >= 200 ? 7 : 11, core, baseline, floor, previous,
             "output " + std::to_string(doubles * 8 / 1000000) + " MB");
}

std::string kib(std::size_t bytes) { return std::to_string((bytes + 512) / 1024) + " KiB"; }

}  // namespace

int main(int argc, char** argv) {
    const bool quick = argc > 1 && std::strcmp(argv[1], "--quick") == 0;  // smaller sizes only
    std::fprintf(stderr, "timing the cores (medians of alternating runs)...\n");
    walkCase(50);
    if (!quick) walkCase(200);
    for (std::int32_t mode : {0, 2}) {
        powerCase(50, mode);
        if (!quick) powerCase(200, mode);
    }
    scoreCase(1000000);
    if (!quick) scoreCase(10000000);
    trianglesCase(100);
    if (!quick) trianglesCase(200);

#ifdef GRAPHMATCH_WITH_PREVIOUS
    const bool withPrevious = true;
#else
    const bool withPrevious = false;
#endif
    std::printf("| call | core / baseline | core / floor |%s peak memory (core, baseline) | note |\n",
                withPrevious ? " core / previous |" : "");
    std::printf("|---|---|---|%s---|---|\n", withPrevious ? "---|" : "");
    for (const Row& r : rows) {
        std::printf("| %s | %.3f | %.2f |", r.name.c_str(), r.core / r.baseline, r.core / r.floor);
        if (withPrevious) std::printf(" %.3f |", r.core / r.previous);
        std::printf(" %s, %s | %s |\n", kib(r.coreBytes).c_str(), kib(r.baselineBytes).c_str(), r.note.c_str());
    }
    return 0;
}
