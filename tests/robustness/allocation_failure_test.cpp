// Allocation failure inside a call: the program's operator new (which the
// loaded MEX files and the embedded host use too) is made to fail at the
// k-th allocation of a call, for every k the call reaches. Each time the call
// must end with the out-of-memory error and hand back no output, or (where
// the code can do without that allocation) give its usual result, and leave
// as many allocations alive as before it (no leak, nothing half made). Failures
// of the host's own array creation are covered too: it allocates through
// operator new. Both ways out of a rejected call are covered.
#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <map>
#include <memory>
#include <new>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "call_catalogue.h"

namespace {

std::atomic<long> allocationsLeft{-1};  // below 0: never fail
std::atomic<long> allocationsMade{0};
std::atomic<long> allocationsLive{0};

void* allocate(std::size_t size) {
    if (allocationsLeft.load() >= 0 && allocationsLeft.fetch_sub(1) == 0) throw std::bad_alloc();
    void* memory = std::malloc(size == 0 ? 1 : size);
    if (!memory) throw std::bad_alloc();
    ++allocationsMade;
    ++allocationsLive;
    return memory;
}

void release(void* memory) {
    if (!memory) return;
    --allocationsLive;
    std::free(memory);
}

}  // namespace

void* operator new(std::size_t size) { return allocate(size); }
void* operator new[](std::size_t size) { return allocate(size); }
void operator delete(void* memory) noexcept { release(memory); }
void operator delete[](void* memory) noexcept { release(memory); }
void operator delete(void* memory, std::size_t) noexcept { release(memory); }
void operator delete[](void* memory, std::size_t) noexcept { release(memory); }
// The forms that return null on failure (std::stable_sort's buffer asks so and
// does without): the same counts, so that every form pairs with its delete.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return allocate(size);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept { return operator new(size, tag); }
void operator delete(void* memory, const std::nothrow_t&) noexcept { release(memory); }
void operator delete[](void* memory, const std::nothrow_t&) noexcept { release(memory); }

namespace {

struct Attempt {
    bool threw = false;  // bad_alloc left the host before the MEX file was entered
    bool failed = false;
    CallOutcome outcome;
    std::string error;
    bool anyOutput = false;
};

class AllocationFailure : public ::testing::Test {
public:
    void SetUp() override {
        calls_ = callCatalogue();
        for (const CataloguedCall& call : calls_)
            if (!modules_.count(call.function))
                modules_[call.function] = std::make_unique<embedded::MexModule>(std::string(MEX_DIR) + "/" +
                                                                                call.function + MEX_EXTENSION);
    }

    // Makes the call with allocation number `failAt` (zero-based) failing, or
    // none if it is negative; reports how it ended and how many allocations
    // the call made.
    Attempt attempt(const CataloguedCall& call, const std::vector<const mxArray*>& inputs,
                    embedded::RaiseMode mode, long failAt, long& made) const {
        Attempt a;
        const embedded::MexModule& module = *modules_.at(call.function);
        const long before = allocationsMade.load();
        allocationsLeft = failAt;
        try {
            const embedded::CallResult r = module.call(call.nlhs, inputs, mode);
            allocationsLeft = -1;
            made = allocationsMade.load() - before;
            a.failed = r.failed;
            a.error = r.error;
            a.outcome = outcomeOf(r);
            for (const auto& output : r.outputs) a.anyOutput = a.anyOutput || output != nullptr;
        } catch (const std::bad_alloc&) {
            allocationsLeft = -1;
            made = allocationsMade.load() - before;
            a.threw = true;
        }
        return a;
    }

    std::vector<CataloguedCall> calls_;
    std::map<std::string, std::unique_ptr<embedded::MexModule>> modules_;
};

// Fails each allocation that `call` makes in turn; counts the attempts, and
// those that failed inside an accepted call.
void failEveryAllocationOf(const AllocationFailure& fixture, const CataloguedCall& call,
                           embedded::RaiseMode mode, int shard, int shards, std::size_t& injected,
                           std::size_t& inAcceptedCalls);

// The functions of the catalogue, each with both ways out of a rejected
// call: a test each, so that they run side by side. match_points makes
// thousands of allocations per call, each failed in a run of its own: its
// allocations are dealt among several tests (shard k takes every k-th).
const char* const kFunctions[] = {"dravel", "sunmere", "tolbin", "ostrane", "match_points", "read_points"};
constexpr int kMatchPointsShards = 8;

struct FailureCase {
    const char* function;
    embedded::RaiseMode mode;
    int shard = 0, shards = 1;
};

void PrintTo(const FailureCase& c, std::ostream* os) {
    *os << c.function << (c.mode == embedded::RaiseMode::Throw ? ", throwing" : ", long jump") << ", part "
        << c.shard + 1 << " of " << c.shards;
}

std::vector<FailureCase> failureCases() {
    std::vector<FailureCase> cases;
    for (const auto mode : {embedded::RaiseMode::Throw, embedded::RaiseMode::LongJump})
        for (const char* function : kFunctions) {
            const int shards = std::string(function) == "match_points" ? kMatchPointsShards : 1;
            for (int shard = 0; shard < shards; ++shard) cases.push_back({function, mode, shard, shards});
        }
    return cases;
}

class EveryAllocation : public AllocationFailure, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(EveryAllocation, FailingEndsTheCallWithOutOfMemoryAndLeaksNothing) {
    const FailureCase& c = GetParam();
    std::size_t injected = 0, inAcceptedCalls = 0;
    for (const CataloguedCall& call : calls_) {
        if (call.function != c.function) continue;
        SCOPED_TRACE(call.function + ", " + call.label);
        failEveryAllocationOf(*this, call, c.mode, c.shard, c.shards, injected, inAcceptedCalls);
    }
    EXPECT_GT(injected, 10u);
    EXPECT_GT(inAcceptedCalls, 5u);
}

INSTANTIATE_TEST_SUITE_P(Functions, EveryAllocation, ::testing::ValuesIn(failureCases()), [](const auto& info) {
    const FailureCase& c = info.param;
    return std::string(c.function) + (c.mode == embedded::RaiseMode::Throw ? "_throwing" : "_long_jump") +
           (c.shards > 1 ? "_part" + std::to_string(c.shard + 1) : "");
});

TEST_F(AllocationFailure, EveryCataloguedFunctionHasItsTest) {
    for (const CataloguedCall& call : calls_)
        EXPECT_NE(std::find(std::begin(kFunctions), std::end(kFunctions), call.function), std::end(kFunctions))
            << call.function;
}

void failEveryAllocationOf(const AllocationFailure& fixture, const CataloguedCall& call,
                           embedded::RaiseMode mode, int shard, int shards, std::size_t& injected,
                           std::size_t& inAcceptedCalls) {
    const std::vector<const mxArray*> inputs = call.inputPointers();
    long total = 0;
    const Attempt plain = fixture.attempt(call, inputs, mode, -1, total);
    ASSERT_FALSE(plain.threw);
    for (long k = shard; k < total; k += shards) {
        SCOPED_TRACE("allocation " + std::to_string(k + 1) + " of " + std::to_string(total));
        const long liveBefore = allocationsLive.load();
        {
            long made = 0;
            const Attempt a = fixture.attempt(call, inputs, mode, k, made);
            ++injected;
            if (!a.threw && !a.failed && !plain.failed) {
                // A function that can do without the allocation (std::stable_sort
                // falls back to sorting in place) gives the same result.
                EXPECT_TRUE(a.outcome == plain.outcome) << "the result changed";
            } else if (!a.threw) {  // else the host's own set-up failed, before anything was made
                EXPECT_TRUE(a.failed);
                // The host's own text, or a function's that says more after it.
                EXPECT_EQ(a.error.rfind("out of memory", 0), 0u) << a.error;
                EXPECT_FALSE(a.anyOutput) << "an output was handed back";
                if (!plain.failed) ++inAcceptedCalls;
            }
        }
        EXPECT_EQ(allocationsLive.load(), liveBefore) << "the failed call leaked";
    }
}

}  // namespace
