// Synthetic experiments: many independent trials per setting of noise and
// outliers, run on several threads, summarised as means with their standard
// errors. Every trial draws from its own random stream, derived from the
// seed and the trial's place, so the results do not depend on the number of
// threads or on the order in which trials finish.
#pragma once

#include <cstdint>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "base/parameters.h"
#include "experiment/synthetic.h"

namespace matching {

// Starts one thread running the given work. A starter throws std::system_error
// when the system gives no more threads (a process or address-space limit).
using ThreadStarter = std::function<std::thread(std::function<void()>)>;

// Threads started one after another with `start` (std::thread when empty)
// until `count` run or one cannot be started; the started ones are returned,
// all joinable. `reason`, if given, receives the system's reason for the
// first thread that could not be started ("" when all were).
std::vector<std::thread> startThreads(int count, const std::function<void()>& work, const ThreadStarter& start,
                                      std::string* reason = nullptr);

struct ExperimentPlan {
    SyntheticParameters problem;  // inliers, where outliers go, distribution, transformation
    std::vector<double> noises{0.0};
    std::vector<int> outliers{0};
    int trials = 20;
    std::uint64_t seed = 1;
    int jobs = 1;  // worker threads asked for; fewer run where the system gives fewer
    PipelineParameters pipeline;
    ThreadStarter startThread;  // empty: std::thread
};

struct MeanWithError {
    double mean = 0.0;
    double standardError = 0.0;  // sample standard deviation / sqrt(trials); 0 for one trial
};

struct SettingSummary {
    double noise = 0.0;
    int outliers = 0;
    MeanWithError accuracy[2];  // random walk, power iteration
    MeanWithError score[2];     // tolbin score of the found matching
    MeanWithError trueScore;    // tolbin score of the true matching
    // The accuracy of the optimal assignment under the true transformation
    // (accuracyCeiling), on the same problems: what no method can beat on
    // average. NaN where not computed.
    MeanWithError ceiling{std::numeric_limits<double>::quiet_NaN(), 0.0};
    MeanWithError milliseconds[2];
    MeanWithError precision[2];  // share of the written pairs that are true ones
};

// The random stream of trial `trial` of setting `setting`.
std::mt19937_64 trialStream(std::uint64_t seed, std::size_t setting, int trial);

// Settings in the order outliers (outer) then noise (inner). `progress`, if
// given, is called on the calling thread with the number of finished trials;
// `settingDone` with each setting's summary, in order, as soon as it and all
// settings before it are complete; `workersStarted`, before any summary,
// with the number of worker threads that run and the number asked for
// (min(jobs, trials in all)). Where not even one worker thread can be
// started it throws std::runtime_error naming the reason. The workers are
// joined on every way out, a callback's exception included.
std::vector<SettingSummary> runExperiment(const ExperimentPlan& plan,
                                          const std::function<void(std::size_t done, std::size_t total)>& progress,
                                          const std::function<void(const SettingSummary&)>& settingDone,
                                          const std::function<void(int started, int asked)>& workersStarted = {});

}  // namespace matching
