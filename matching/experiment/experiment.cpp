/*
 * Runs a grid of noise and outlier settings, several trials each, on worker threads and averages
 * the results per setting. Workers take task numbers from one atomic counter and write each result
 * to its own slot; a mutex guards the completion counts and the first exception. The calling
 * thread waits on those counts, summarises settings in grid order as they complete and makes the
 * callbacks. Each trial's random stream depends on its position in the grid, not on the worker
 * that runs it.
 */
#include "experiment/experiment.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "base/parallel.h"
#include "experiment/ceiling.h"
#include "point_set_matching.h"

namespace matching {
namespace {

// One trial's figures; the arrays are indexed as kMethods is.
struct TrialResult {
    double accuracy[2] = {0, 0};
    double precision[2] = {0, 0};
    double score[2] = {0, 0};
    double trueScore = 0;
    double ceiling = 0;
    double milliseconds[2] = {0, 0};
};

// Both matchers get the same described problem, so their figures differ by the method and not by
// the draw. The generator is taken by value: a trial's draws affect no other trial.
TrialResult runTrial(const ExperimentPlan& plan, double noise, int outliers, std::mt19937_64 random) {
    SyntheticParameters parameters = plan.problem;
    parameters.noise = noise;
    parameters.outliers = outliers;
    const SyntheticProblem problem = makeSyntheticProblem(parameters, random);
    const DescribedProblem affinities = describeProblem(problem.first, problem.second, plan.pipeline, random);
    TrialResult r;
    r.ceiling = accuracyCeiling(problem, parameters);
    for (int m = 0; m < 2; ++m) {
        const PointSetMatch found = matchProblem(affinities, kMethods[m], plan.pipeline);
        r.accuracy[m] = accuracy(found.matching.match, problem.truth, problem.inliers);
        r.precision[m] = precision(found.matching.match, problem.truth);
        r.score[m] = found.score;
        r.milliseconds[m] = 1000.0 * found.matching.seconds;
        if (m == 0) r.trueScore = scoreLike(affinities, found, problem.truth);
    }
    return r;
}

// The standard error is the sample deviation (divisor n - 1) over sqrt(n): values 1 and 3 have
// mean 2, squares summing to 2, and error sqrt(2) / sqrt(2) = 1. A single trial leaves it at its
// default. `trials` must not be empty, which runExperiment ensures by running at least one.
MeanWithError summarise(const std::vector<TrialResult>& trials, double (*value)(const TrialResult&)) {
    MeanWithError s;
    const double n = static_cast<double>(trials.size());
    double sum = 0.0;
    for (const TrialResult& t : trials) sum += value(t);
    s.mean = sum / n;
    if (trials.size() > 1) {
        double squares = 0.0;
        for (const TrialResult& t : trials) squares += (value(t) - s.mean) * (value(t) - s.mean);
        s.standardError = std::sqrt(squares / (n - 1.0)) / std::sqrt(n);
    }
    return s;
}

// Stops the workers (no further task is taken) and joins them, however the
// caller leaves: a std::thread destroyed while joinable ends the process.
class WorkerJoiner {
public:
    // Holds references, so the vector and the counter must be declared before the joiner and
    // outlive it.
    WorkerJoiner(std::vector<std::thread>& workers, std::atomic<std::size_t>& next, std::size_t total)
        : workers_(workers), next_(next), total_(total) {}
    ~WorkerJoiner() {
        // A worker in the middle of a trial still finishes it; the join waits for that.
        next_ = total_;
        for (std::thread& w : workers_)
            if (w.joinable()) w.join();
    }
    WorkerJoiner(const WorkerJoiner&) = delete;
    WorkerJoiner& operator=(const WorkerJoiner&) = delete;

private:
    std::vector<std::thread>& workers_;
    std::atomic<std::size_t>& next_;
    std::size_t total_;
};

}  // namespace

// May return fewer threads than asked for, even none, with the cause in `reason`; the caller
// decides whether that is enough. Those returned may already be running `work`, and the caller
// must join them.
std::vector<std::thread> startThreads(int count, const std::function<void()>& work, const ThreadStarter& start,
                                      std::string* reason) {
    if (reason) reason->clear();
    std::vector<std::thread> threads;
    // Reserved before any thread runs: a push_back that failed to allocate would destroy a
    // joinable thread.
    threads.reserve(static_cast<std::size_t>(std::max(count, 0)));
    for (int k = 0; k < count; ++k) {
        try {
            threads.push_back(start ? start(work) : std::thread(work));
        } catch (const std::exception& e) {  // std::system_error, or std::bad_alloc on the way
            if (reason) *reason = e.what();
            break;  // the next one would fail alike
        }
    }
    return threads;
}

// seed_seq keeps 32 bits of each value, so the 64-bit seed goes in as two halves. The same seed,
// setting and trial give the same stream whatever the number of jobs.
std::mt19937_64 trialStream(std::uint64_t seed, std::size_t setting, int trial) {
    std::seed_seq sequence{static_cast<std::uint32_t>(seed), static_cast<std::uint32_t>(seed >> 32),
                           static_cast<std::uint32_t>(setting), static_cast<std::uint32_t>(trial)};
    return std::mt19937_64(sequence);
}

std::vector<SettingSummary> runExperiment(const ExperimentPlan& plan,
                                          const std::function<void(std::size_t, std::size_t)>& progress,
                                          const std::function<void(const SettingSummary&)>& settingDone,
                                          const std::function<void(int, int)>& workersStarted) {
    struct Setting {
        double noise;
        int outliers;
    };
    std::vector<Setting> settings;
    // Noise varies fastest: two outlier counts and three noises put the second count's first noise
    // at setting 3. This order fixes the trial streams and the order of the summaries.
    for (int outliers : plan.outliers)
        for (double noise : plan.noises) settings.push_back({noise, outliers});
    const std::size_t trials = static_cast<std::size_t>(std::max(plan.trials, 1));
    const std::size_t total = settings.size() * trials;

    // Sized once and never resized, so workers can write different slots without the lock.
    std::vector<TrialResult> results(total);
    std::vector<std::size_t> finishedOfSetting(settings.size(), 0);
    std::atomic<std::size_t> next{0};
    std::mutex lock;
    std::condition_variable changed;
    std::size_t finished = 0;
    std::exception_ptr failure;

    // The processors are shared between the trials that run at once and the
    // threads of each (which change no result).
    const int jobs = static_cast<int>(std::max<std::size_t>(1, std::min<std::size_t>(std::max(plan.jobs, 1), total)));
    ExperimentPlan shared = plan;
    // With 16 processors and 3 jobs each trial gets 5 threads. A thread count set by the caller is
    // kept as it is.
    if (shared.pipeline.threads == 0) shared.pipeline.threads = std::max(1, usableProcessors() / jobs);
    const auto work = [&] {
        for (;;) {
            const std::size_t task = next.fetch_add(1);
            if (task >= total) return;
            // With 3 trials per setting, task 7 is trial 1 of setting 2.
            const std::size_t s = task / trials;
            const int t = static_cast<int>(task % trials);
            try {
                graphmatch::InterruptPoll(plan.pipeline.interrupt).check();  // between trials too
                results[task] = runTrial(shared, settings[s].noise, settings[s].outliers, trialStream(plan.seed, s, t));
            } catch (...) {
                // The failure is recorded before the task is counted below, so the waiting thread
                // sees it before it could summarise a setting with a failed trial. Only the first
                // is kept, and moving `next` to the end stops further tasks.
                std::lock_guard<std::mutex> guard(lock);
                if (!failure) failure = std::current_exception();
                next = total;
            }
            // Counting under the lock also publishes the slot just written: whoever reads the
            // count under the lock may read the result.
            std::lock_guard<std::mutex> guard(lock);
            ++finished;
            ++finishedOfSetting[s];
            changed.notify_one();
        }
    };
    std::string reason;
    std::vector<std::thread> workers;
    // Declared after everything the workers use and before they start, so that on an exception
    // they are joined while the mutex, the results and the settings still exist.
    WorkerJoiner joiner(workers, next, total);
    workers = startThreads(jobs, work, plan.startThread, &reason);
    if (workers.empty())
        throw std::runtime_error("no worker thread could be started (" + (reason.empty() ? "unknown reason" : reason) +
                                 ")");
    // The first number can be below the second when the system refused some threads; those that
    // run share all the tasks.
    if (workersStarted) workersStarted(static_cast<int>(workers.size()), jobs);

    std::vector<SettingSummary> summaries;
    {
        std::unique_lock<std::mutex> guard(lock);
        std::size_t reported = 0;
        while (true) {
            // The timeout makes a notification sent before this wait harmless, and keeps progress
            // reports coming during long trials.
            changed.wait_for(guard, std::chrono::milliseconds(200));
            if (failure) break;
            // Called with the lock held, so workers that finish a trial wait until it returns.
            if (progress) progress(finished, total);
            // summaries.size() is the next setting due: one that completes early waits for those
            // before it.
            while (summaries.size() < settings.size() && finishedOfSetting[summaries.size()] == trials) {
                const std::size_t s = summaries.size();
                const std::vector<TrialResult> of(results.begin() + s * trials, results.begin() + (s + 1) * trials);
                SettingSummary summary;
                summary.noise = settings[s].noise;
                summary.outliers = settings[s].outliers;
                summary.accuracy[0] = summarise(of, [](const TrialResult& r) { return r.accuracy[0]; });
                summary.accuracy[1] = summarise(of, [](const TrialResult& r) { return r.accuracy[1]; });
                summary.score[0] = summarise(of, [](const TrialResult& r) { return r.score[0]; });
                summary.score[1] = summarise(of, [](const TrialResult& r) { return r.score[1]; });
                summary.trueScore = summarise(of, [](const TrialResult& r) { return r.trueScore; });
                summary.ceiling = summarise(of, [](const TrialResult& r) { return r.ceiling; });
                summary.milliseconds[0] = summarise(of, [](const TrialResult& r) { return r.milliseconds[0]; });
                summary.milliseconds[1] = summarise(of, [](const TrialResult& r) { return r.milliseconds[1]; });
                summary.precision[0] = summarise(of, [](const TrialResult& r) { return r.precision[0]; });
                summary.precision[1] = summarise(of, [](const TrialResult& r) { return r.precision[1]; });
                summaries.push_back(summary);
            }
            while (reported < summaries.size()) {
                // Released during the callback so that workers can go on counting. If the callback
                // throws, the joiner stops and joins them.
                guard.unlock();
                if (settingDone) settingDone(summaries[reported]);
                guard.lock();
                ++reported;
            }
            // Also ends the loop at once for an empty grid, whose single worker finds no task.
            if (summaries.size() == settings.size()) break;
        }
    }
    // Joined before rethrowing; from here on `failure` can be read without the lock.
    for (std::thread& w : workers) w.join();
    if (failure) std::rethrow_exception(failure);
    return summaries;
}

}  // namespace matching
