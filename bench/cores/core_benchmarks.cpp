// Speed of the four cores on synthetic problems of growing size.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

#include "power_iteration.h"
#include "random_walk.h"
#include "third_order_score.h"
#include "triangle_descriptors.h"

using namespace graphmatch;  // the cores

namespace {

// n x n assignment with `perCandidate` random third-order entries per candidate.
struct Problem {
    std::int32_t n;
    std::vector<double> X, values;
    std::vector<std::int32_t> indices;
    std::int32_t count;

    Problem(std::int32_t size, std::int32_t perCandidate) : n(size) {
        // The fixed seed gives each run the same entries, so timings stay comparable between runs.
        std::mt19937 random(12345);
        std::uniform_real_distribution<double> unit(0.0, 1.0);
        const std::int32_t K = n * n;
        // Candidates are drawn independently from 0 to K - 1, so an entry may name the same
        // candidate twice.
        std::uniform_int_distribution<std::int32_t> candidate(0, K - 1);
        X.assign(static_cast<std::size_t>(K), 1.0);
        // With n = 100 and perCandidate = 10, K is 10000, count is 100000 and indices holds 300000
        // numbers, three per entry. Both products are 32-bit, which limits how far n can grow.
        count = K * perCandidate;
        indices.resize(3 * static_cast<std::size_t>(count));
        for (auto& index : indices) index = candidate(random);
        values.resize(static_cast<std::size_t>(count));
        for (auto& value : values) value = unit(random);
    }
};

void BM_RandomWalkMatch(benchmark::State& state) {
    const Problem p(static_cast<std::int32_t>(state.range(0)), 10);
    std::vector<double> out(p.X.size());
    for (auto _ : state) {
        // The first- and second-order lists are empty (null with count 0), so third-order entries
        // drive the walk. It is capped at 30 iterations with alpha 0.2.
        randomWalkMatch(p.X.data(), p.n, p.n, nullptr, nullptr, 0, nullptr, nullptr, 0, p.indices.data(),
                        p.values.data(), p.count, 30, 0.2, out.data());
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(BM_RandomWalkMatch)->Arg(20)->Arg(50)->Arg(100)->Unit(benchmark::kMillisecond);

void BM_PowerIteration(benchmark::State& state) {
    const Problem p(static_cast<std::int32_t>(state.range(0)), 10);
    std::vector<double> out(p.X.size());
    double score = 0.0;
    for (auto _ : state) {
        runPowerIteration(p.X.data(), p.n, p.n, nullptr, nullptr, 0, nullptr, nullptr, 0, p.indices.data(),
                          p.values.data(), p.count, 0, static_cast<std::int32_t>(state.range(1)), out.data(),
                          &score);
        // Marks the score as used, so that the compiler cannot drop the work behind it.
        benchmark::DoNotOptimize(score);
    }
}
// Each pair is the problem size n, then the normalisation mode.
BENCHMARK(BM_PowerIteration)->Args({50, 1})->Args({50, 2})->Args({100, 2})->Unit(benchmark::kMillisecond);

void BM_ThirdOrderScore(benchmark::State& state) {
    const Problem p(static_cast<std::int32_t>(state.range(0)), 10);
    double score = 0.0;
    for (auto _ : state) {
        thirdOrderScore(p.indices.data(), p.values.data(), p.count, p.X.data(), &score);
        benchmark::DoNotOptimize(score);
    }
    // Reports throughput as third-order entries per second.
    state.SetItemsProcessed(state.iterations() * p.count);
}
BENCHMARK(BM_ThirdOrderScore)->Arg(100)->Unit(benchmark::kMicrosecond);

void BM_DescribeTriples(benchmark::State& state) {
    const auto n = static_cast<std::int32_t>(state.range(0));
    std::mt19937 random(7);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    std::vector<double> points(2 * static_cast<std::size_t>(n));
    for (auto& coordinate : points) coordinate = unit(random);
    // The cast comes first so that the whole product is computed as size_t; n = 100 needs 3000000
    // doubles.
    std::vector<double> out(3 * static_cast<std::size_t>(n) * n * n);
    for (auto _ : state) {
        // The triangle list is empty and has no output, so the time measured is that of describing
        // all n * n * n ordered triples of the second point set.
        describeTriples(points.data(), n, points.data(), n, nullptr, 0, nullptr, out.data());
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * n * n * n);
}
BENCHMARK(BM_DescribeTriples)->Arg(30)->Arg(100)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
