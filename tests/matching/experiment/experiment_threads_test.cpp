// The experiment's worker threads where the system gives fewer than asked:
// a starter that fails after k threads stands for a process or address-space
// limit. The run degrades to the threads it has, with the same results.
#include <atomic>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "experiment/experiment.h"

namespace {

using namespace matching;

// Starts threads until `limit` have been started, then throws as
// std::thread does when the system has no thread to give.
ThreadStarter failingAfter(int limit, std::atomic<int>& started) {
    return [limit, &started](std::function<void()> work) {
        if (started >= limit) throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
        ++started;
        return std::thread(std::move(work));
    };
}

ExperimentPlan smallPlan() {
    ExperimentPlan plan;
    plan.problem.inliers = 6;
    plan.noises = {0.0, 0.02};
    plan.outliers = {0, 2};
    plan.trials = 3;
    plan.seed = 11;
    plan.jobs = 8;
    return plan;
}

void expectSameSummaries(const std::vector<SettingSummary>& got, const std::vector<SettingSummary>& expected) {
    ASSERT_EQ(got.size(), expected.size());
    for (std::size_t s = 0; s < got.size(); ++s) {
        for (int m = 0; m < 2; ++m) {
            EXPECT_EQ(got[s].accuracy[m].mean, expected[s].accuracy[m].mean) << s;
            EXPECT_EQ(got[s].accuracy[m].standardError, expected[s].accuracy[m].standardError) << s;
            EXPECT_EQ(got[s].score[m].mean, expected[s].score[m].mean) << s;
            EXPECT_EQ(got[s].score[m].standardError, expected[s].score[m].standardError) << s;
        }
        EXPECT_EQ(got[s].trueScore.mean, expected[s].trueScore.mean) << s;
    }
}

TEST(StartThreads, KeepsTheThreadsStartedBeforeTheFirstFailure) {
    for (const int limit : {0, 1, 3, 5}) {
        SCOPED_TRACE(limit);
        std::atomic<int> started{0}, ran{0};
        std::string reason = "left over";
        std::vector<std::thread> threads = startThreads(5, [&] { ++ran; }, failingAfter(limit, started), &reason);
        EXPECT_EQ(threads.size(), static_cast<std::size_t>(limit));
        for (std::thread& t : threads) {
            EXPECT_TRUE(t.joinable());
            t.join();
        }
        EXPECT_EQ(ran, limit);
        if (limit < 5)
            EXPECT_EQ(reason, std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again)).what());
        else
            EXPECT_EQ(reason, "");
    }
}

// Whatever number of workers could be started, the summaries are those of
// a run with every worker, and the caller hears how many ran.
TEST(ExperimentWorkers, FewerWorkersGiveTheSameSummaries) {
    const ExperimentPlan full = smallPlan();
    int fullStarted = 0, fullAsked = 0;
    const std::vector<SettingSummary> expected = runExperiment(full, nullptr, nullptr, [&](int started, int asked) {
        fullStarted = started;
        fullAsked = asked;
    });
    EXPECT_EQ(fullStarted, 8);
    EXPECT_EQ(fullAsked, 8);
    for (const int limit : {1, 2, 7}) {
        SCOPED_TRACE(limit);
        ExperimentPlan plan = smallPlan();
        std::atomic<int> started{0};
        plan.startThread = failingAfter(limit, started);
        int reportedStarted = 0, reportedAsked = 0;
        std::vector<double> order;
        const std::vector<SettingSummary> got = runExperiment(
            plan, nullptr, [&](const SettingSummary& s) { order.push_back(s.noise + 1000 * s.outliers); },
            [&](int s, int a) {
                reportedStarted = s;
                reportedAsked = a;
            });
        EXPECT_EQ(reportedStarted, limit);
        EXPECT_EQ(reportedAsked, 8);
        EXPECT_EQ(order, (std::vector<double>{0.0, 0.02, 2000.0, 2000.02}));
        expectSameSummaries(got, expected);
    }
    // More jobs than trials: only as many workers as trials are asked for.
    ExperimentPlan many = smallPlan();
    many.jobs = 100;
    int asked = 0;
    runExperiment(many, nullptr, nullptr, [&](int, int a) { asked = a; });
    EXPECT_EQ(asked, 12);
}

TEST(ExperimentWorkers, NoWorkerAtAllIsAnErrorThatNamesTheReason) {
    ExperimentPlan plan = smallPlan();
    std::atomic<int> started{0};
    plan.startThread = failingAfter(0, started);
    bool rowShown = false;
    try {
        runExperiment(plan, nullptr, [&](const SettingSummary&) { rowShown = true; });
        FAIL() << "no error";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("no worker thread could be started (Resource temporarily unavailable"),
                  std::string::npos)
            << e.what();
    }
    EXPECT_FALSE(rowShown);
}

// A callback that throws (a row that cannot be written) leaves through the
// caller with the workers joined, instead of ending the process.
TEST(ExperimentWorkers, ACallbackThatThrowsLeavesWithTheWorkersJoined) {
    ExperimentPlan plan = smallPlan();
    plan.trials = 6;
    int rows = 0;
    EXPECT_THROW(runExperiment(plan, nullptr,
                               [&](const SettingSummary&) {
                                   if (++rows == 1) throw std::runtime_error("row lost");
                               }),
                 std::runtime_error);
    EXPECT_EQ(rows, 1);
    EXPECT_THROW(runExperiment(plan, [](std::size_t, std::size_t) { throw std::runtime_error("progress lost"); },
                               nullptr),
                 std::runtime_error);
}

}  // namespace
