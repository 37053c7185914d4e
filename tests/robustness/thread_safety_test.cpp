// All four MEX files called from several threads at once through the
// embedded host, accepted and rejected calls mixed, both ways of leaving a
// rejected call: every result and every message must equal, to the byte,
// what the same call gives on a single thread. Built with ThreadSanitizer as
// well (make test-threads), which reports any data race between the calls.
#include <atomic>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "call_catalogue.h"

namespace {

constexpr int kThreads = 4;
constexpr int kRounds = 6;

class ThreadSafety : public ::testing::Test {
protected:
    void SetUp() override {
        calls_ = callCatalogue();
        for (const CataloguedCall& call : calls_)
            if (!modules_.count(call.function))
                modules_[call.function] = std::make_unique<embedded::MexModule>(std::string(MEX_DIR) + "/" +
                                                                                call.function + MEX_EXTENSION);
    }

    CallOutcome run(std::size_t k, embedded::RaiseMode mode) const {
        const CataloguedCall& call = calls_[k];
        return outcomeOf(modules_.at(call.function)->call(call.nlhs, call.inputPointers(), mode));
    }

    std::vector<CataloguedCall> calls_;
    std::map<std::string, std::unique_ptr<embedded::MexModule>> modules_;
};

TEST_F(ThreadSafety, ConcurrentCallsGiveTheSingleThreadedResultsAndMessages) {
    const std::size_t count = calls_.size();
    const embedded::RaiseMode modes[] = {embedded::RaiseMode::Throw, embedded::RaiseMode::LongJump};
    std::vector<CallOutcome> expected;
    std::size_t rejected = 0;
    for (std::size_t k = 0; k < count; ++k) {
        expected.push_back(run(k, embedded::RaiseMode::Throw));
        rejected += expected.back().failed ? 1 : 0;
    }
    ASSERT_GT(rejected, 4u);
    ASSERT_LT(rejected, count - 4);

    // Each thread walks the catalogue from its own starting point and with its
    // own stride, so that different calls, and the same call, overlap.
    std::vector<std::vector<std::string>> mismatches(kThreads);
    std::atomic<int> ready{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            ++ready;
            while (ready.load() < kThreads) std::this_thread::yield();
            for (int round = 0; round < kRounds; ++round) {
                for (std::size_t step = 0; step < count; ++step) {
                    const std::size_t k = (t * 7 + step * (2 * t + 1)) % count;
                    const embedded::RaiseMode mode = modes[(round + t + step) % 2];
                    if (!(run(k, mode) == expected[k]))
                        mismatches[t].push_back(calls_[k].function + ", " + calls_[k].label);
                }
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    for (int t = 0; t < kThreads; ++t)
        for (const std::string& call : mismatches[t]) ADD_FAILURE() << "thread " << t << ": " << call;
}

}  // namespace
