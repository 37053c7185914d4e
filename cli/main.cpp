// graphmatch: match two 2-D point sets with the toolbox's cores, on synthetic
// problems or on the user's own CSV files.
//
// Exit codes: 0 success, 2 bad command line, 3 unreadable or malformed input,
// 4 output that cannot be written, 1 anything else.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iomanip>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "checked_output.h"
#include "option_checks.h"
#include "pipeline.h"
#include "point_files.h"

namespace {

enum ExitCode { kOk = 0, kFailure = 1, kUsage = 2, kBadInput = 3, kBadOutput = 4 };

using cli::OutputError;

struct Options {
    matching::PipelineParameters pipeline;
    std::uint64_t seed = 1;
    int inliers = 20;
    std::vector<double> noises{0.0, 0.01, 0.02, 0.03, 0.04};
    std::vector<int> outliers{0, 5, 10};
    int trials = 20;
    double noise = 0.02;
    int outlierCount = 0;
    std::string method = "walk";
    std::string svgPath, firstPath, secondPath, outputPath;
    bool numbers = false;  // point numbers in the picture
};

void addPipelineOptions(CLI::App& app, Options& o) {
    app.add_option("--triangles-per-point", o.pipeline.trianglesPerPoint, "sampled triangles per point of set 1")
        ->check(CLI::Range(1, 1000))->capture_default_str();
    app.add_option("--neighbours", o.pipeline.neighbours, "nearest set-2 descriptors per triangle")
        ->check(CLI::Range(1, 1000))->capture_default_str();
    app.add_option("--scale", o.pipeline.affinityScale, "affinity exp(-d^2/scale); 0: mean d^2")
        ->check(cli::finiteInRange(0.0, HUGE_VAL))->capture_default_str();
    app.add_option("--iterations", o.pipeline.walkIterations, "iteration limit of the random walk")
        ->check(CLI::Range(1, 100000))->capture_default_str();
    app.add_option("--alpha", o.pipeline.walkAlpha, "weight of the walk against the jump")
        ->check(cli::finiteInRange(0.0, 1.0))->capture_default_str();
    app.add_option("--mode", o.pipeline.powerMode, "power iteration: 0 global, 2 sweeps, 1 blocks")
        ->check(CLI::Range(0, 3))->capture_default_str();
    app.add_option("--weighted", o.pipeline.powerWeighted, "power iteration: 1 weighted, 0 plain")
        ->check(CLI::Range(0, 1))->capture_default_str();
    app.add_option("--seed", o.seed, "random seed (triangle sampling, synthetic data)")
        ->check(cli::unsignedInteger())->capture_default_str();
}

matching::Method methodOf(const std::string& name) {
    return name == "power" ? matching::Method::PowerIteration : matching::Method::RandomWalk;
}

struct TrialResult {
    double accuracy[2] = {0, 0};
    double seconds[2] = {0, 0};
    double score[2] = {0, 0};
    double trueScore = 0;
};

const matching::Method kMethods[2] = {matching::Method::RandomWalk, matching::Method::PowerIteration};

TrialResult runTrial(const matching::SyntheticProblem& problem, const Options& o, std::mt19937_64& random,
                     matching::Matching* walkMatch = nullptr, matching::Matching* powerMatch = nullptr) {
    const int n1 = problem.first.size(), n2 = problem.second.size();
    const auto triangles = matching::sampleTriangles(n1, o.pipeline.trianglesPerPoint, random);
    const auto affinities = matching::buildAffinities(problem.first, problem.second, triangles,
                                                      o.pipeline.neighbours, o.pipeline.affinityScale);
    TrialResult r;
    for (int m = 0; m < 2; ++m) {
        const matching::Matching found = matching::matchPoints(kMethods[m], affinities, n1, n2, o.pipeline);
        r.accuracy[m] = matching::accuracy(found.match, problem.truth, problem.inliers);
        r.seconds[m] = found.seconds;
        r.score[m] = matching::matchingScore(affinities, found.match, n1, n2);
        matching::Matching* keep = m == 0 ? walkMatch : powerMatch;
        if (keep) *keep = found;
    }
    r.trueScore = matching::matchingScore(affinities, problem.truth, n1, n2);
    return r;
}

int runExperiment(const Options& o) {
    cli::ProgressLine progress;
    const std::size_t settings = o.noises.size() * o.outliers.size();
    std::cout << "Synthetic experiment: " << o.inliers << " inliers, "
              << cli::counted(o.trials, "trial", "trials") << " per setting, seed "
              << o.seed << "\n"
              << "accuracy = share of inliers matched to their true partner; time = matcher and assignment, "
                 "mean per trial\n\n";
    std::cout << std::setw(8) << "noise" << std::setw(10) << "outliers" << std::setw(14) << "walk acc"
              << std::setw(14) << "power acc" << std::setw(14) << "walk ms" << std::setw(14) << "power ms" << "\n";
    cli::checkStandardOutput();  // before the first row's work
    std::mt19937_64 random(o.seed);
    std::size_t setting = 0;
    for (int outliers : o.outliers)
        for (double noise : o.noises) {
            ++setting;
            TrialResult mean;
            for (int t = 0; t < o.trials; ++t) {
                if (progress.active()) {
                    // The counts first: a narrow terminal cuts the line's end.
                    char line[160];
                    std::snprintf(line, sizeof line, "  trial %d/%d, setting %zu/%zu (noise %.3g, %s)", t + 1,
                                  o.trials, setting, settings, noise,
                                  cli::counted(outliers, "outlier", "outliers").c_str());
                    progress.show(line);
                }
                const auto problem = matching::makeSyntheticProblem({o.inliers, outliers, noise}, random);
                const TrialResult r = runTrial(problem, o, random);
                for (int m = 0; m < 2; ++m) {
                    mean.accuracy[m] += r.accuracy[m] / o.trials;
                    mean.seconds[m] += r.seconds[m] / o.trials;
                }
            }
            progress.clear();
            std::cout << std::fixed << std::setprecision(3) << std::setw(8) << noise << std::setw(10) << outliers
                      << std::setprecision(1) << std::setw(13) << 100 * mean.accuracy[0] << "%" << std::setw(13)
                      << 100 * mean.accuracy[1] << "%" << std::setw(14) << 1000 * mean.seconds[0] << std::setw(14)
                      << 1000 * mean.seconds[1] << "\n";
            cli::checkStandardOutput();
        }
    return kOk;
}

int runExample(const Options& o) {
    std::mt19937_64 random(o.seed);
    const auto problem = matching::makeSyntheticProblem({o.inliers, o.outlierCount, o.noise}, random);
    matching::Matching walk, power;
    const TrialResult r = runTrial(problem, o, random, &walk, &power);
    // With the picture on standard output, the report goes to standard error.
    std::ostream& report = cli::isStandardStream(o.svgPath) ? std::cerr : std::cout;
    report << "One synthetic problem: " << o.inliers << " inliers, " << o.outlierCount << " outliers, noise "
              << o.noise << ", seed " << o.seed << "\n";
    for (int m = 0; m < 2; ++m)
        report << "  " << std::left << std::setw(28) << matching::methodName(kMethods[m]) << std::right
                  << " accuracy " << std::fixed << std::setprecision(1) << std::setw(5) << 100 * r.accuracy[m]
                  << "%, score " << std::setprecision(4) << r.score[m] << " (true matching " << r.trueScore
                  << "), " << std::setprecision(1) << 1000 * r.seconds[m] << " ms\n";
    if (!o.svgPath.empty()) {
        cli::OutputTarget out(o.svgPath);
        const matching::Matching& drawn = o.method == "power" ? power : walk;
        matching::MatchingPicture labels;
        std::ostringstream title;
        title << "Synthetic problem: " << o.inliers << " inliers, " << o.outlierCount << " outliers, noise "
              << o.noise << ", seed " << o.seed;
        labels.title = title.str();
        labels.method = matching::methodName(methodOf(o.method));
        labels.confidence = drawn.confidence;
        labels.numbers = o.numbers;
        matching::writeMatchingSvg(out.stream(), problem.first, problem.second, drawn.match, problem.truth, labels);
        out.finish();
        if (!cli::isStandardStream(o.svgPath))
            std::cout << "picture of the " << (o.method == "power" ? "power-iteration" : "random-walk")
                      << " matching: " << o.svgPath << "\n";
    }
    cli::checkStandardOutput();
    return kOk;
}

int runMatch(const Options& o) {
    const matching::PointSet first = matching::readPointsFile(o.firstPath);
    const matching::PointSet second = matching::readPointsFile(o.secondPath);
    if (first.size() < 3) throw matching::InputError(o.firstPath + ": at least 3 points are needed");
    if (second.size() < 3) throw matching::InputError(o.secondPath + ": at least 3 points are needed");
    if (second.size() > matching::kMaxSecondSetPoints)
        throw matching::InputError(o.secondPath + ": at most " + std::to_string(matching::kMaxSecondSetPoints) +
                                   " points are supported in the second set (every ordered triple of it is "
                                   "described)");
    if (static_cast<long long>(first.size()) * second.size() > 2147483647LL)
        throw matching::InputError("the two point sets are too large to match");

    std::mt19937_64 random(o.seed);
    const auto triangles = matching::sampleTriangles(first.size(), o.pipeline.trianglesPerPoint, random);
    const auto affinities =
        matching::buildAffinities(first, second, triangles, o.pipeline.neighbours, o.pipeline.affinityScale);
    const matching::Matching found =
        matching::matchPoints(methodOf(o.method), affinities, first.size(), second.size(), o.pipeline);

    {
        cli::OutputTarget out(o.outputPath.empty() ? "-" : o.outputPath);
        matching::writeMatches(out.stream(), found);
        out.finish();
    }
    if (!o.svgPath.empty()) {
        cli::OutputTarget out(o.svgPath);
        matching::MatchingPicture labels;
        labels.title = "graphmatch match";
        labels.firstName = cli::isStandardStream(o.firstPath) ? "standard input" : o.firstPath;
        labels.secondName = cli::isStandardStream(o.secondPath) ? "standard input" : o.secondPath;
        labels.method = matching::methodName(methodOf(o.method));
        labels.confidence = found.confidence;
        labels.numbers = o.numbers;
        matching::writeMatchingSvg(out.stream(), first, second, found.match, {}, labels);
        out.finish();
    }
    return kOk;
}

}  // namespace

int main(int argc, char** argv) {
    Options o;
    CLI::App app{"graphmatch: match two 2-D point sets by their triangles, with a random-walk (dravel) or\n"
                 "power-iteration (sunmere) matcher over third-order affinities."};
    app.require_subcommand(1);
    app.set_version_flag("--version", std::string("graphmatch ") + GRAPHMATCH_VERSION);
    app.footer("Exit codes: 0 success, 2 bad command line, 3 unreadable or malformed input,\n"
               "4 output that cannot be written, 1 other failures.");

    CLI::App* experiment = app.add_subcommand("experiment", "sweep noise and outliers on synthetic problems and "
                                                            "print mean accuracy and time per method");
    experiment->add_option("--inliers", o.inliers, "points common to both sets")->check(CLI::Range(3, 200))
        ->capture_default_str();
    experiment->add_option("--noise", o.noises, "noise levels (standard deviation)")->delimiter(',')
        ->check(cli::finiteInRange(0.0, HUGE_VAL))->capture_default_str();
    experiment->add_option("--outliers", o.outliers, "outlier counts added to each set")->delimiter(',')
        ->check(CLI::Range(0, 200))->capture_default_str();
    experiment->add_option("--trials", o.trials, "trials per setting")->check(CLI::Range(1, 10000))
        ->capture_default_str();
    addPipelineOptions(*experiment, o);

    CLI::App* example = app.add_subcommand("example", "match one synthetic problem, report both methods and "
                                                      "optionally draw the matching");
    example->add_option("--inliers", o.inliers, "points common to both sets")->check(CLI::Range(3, 200))
        ->capture_default_str();
    example->add_option("--noise", o.noise, "noise level (standard deviation)")
        ->check(cli::finiteInRange(0.0, HUGE_VAL))->capture_default_str();
    example->add_option("--outliers", o.outlierCount, "outliers added to each set")->check(CLI::Range(0, 200))
        ->capture_default_str();
    example->add_option("--svg", o.svgPath, "write a picture of the matching (correct green, wrong red); "
                                            "-: standard output");
    example->add_flag("--numbers", o.numbers, "number the points in the picture (from 1)");
    example->add_option("--method", o.method, "matching to draw: walk or power")
        ->check(CLI::IsMember({"walk", "power"}))->capture_default_str();
    addPipelineOptions(*example, o);

    CLI::App* match = app.add_subcommand("match", "match the points of two CSV files (one \"x,y\" per line) "
                                                  "and write the correspondences as CSV");
    match->add_option("first", o.firstPath, "CSV file of set 1 (-: standard input)")->required();
    match->add_option("second", o.secondPath, "CSV file of set 2 (-: standard input)")->required();
    match->add_option("-o,--output", o.outputPath,
                      "where to write \"point1,point2,confidence\" lines (points numbered from 1); default: "
                      "standard output");
    match->add_option("--svg", o.svgPath, "write a picture of the matching (-: standard output, with -o FILE)");
    match->add_flag("--numbers", o.numbers, "number the points in the picture (from 1, as in the CSV output)");
    match->add_option("--method", o.method, "walk or power")->check(CLI::IsMember({"walk", "power"}))
        ->capture_default_str();
    addPipelineOptions(*match, o);

    const std::string unknown = cli::unknownSubcommand(app, argc, argv);
    if (!unknown.empty()) {
        std::cerr << "graphmatch: unknown command '" << unknown
                  << "'; the commands are experiment, example and match (see graphmatch --help)\n";
        return kUsage;
    }
    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp& e) {
        return app.exit(e);
    } catch (const CLI::CallForAllHelp& e) {
        return app.exit(e);
    } catch (const CLI::CallForVersion& e) {
        return app.exit(e);
    } catch (const CLI::ParseError& e) {
        app.exit(e);
        return kUsage;
    }

    // Combinations of options, checked before any work starts.
    try {
        if (*experiment && !o.outliers.empty())
            cli::checkSecondSetSize(o.inliers, *std::max_element(o.outliers.begin(), o.outliers.end()));
        if (*example) cli::checkSecondSetSize(o.inliers, o.outlierCount);
        if (*match) cli::checkStandardStreams(o.firstPath, o.secondPath, o.outputPath, o.svgPath);
    } catch (const cli::UsageError& e) {
        std::cerr << "graphmatch: " << e.what() << "\n";
        return kUsage;
    }

    try {
        if (*experiment) return runExperiment(o);
        if (*example) return runExample(o);
        return runMatch(o);
    } catch (const matching::InputError& e) {
        std::cerr << "graphmatch: " << e.what() << "\n";
        return kBadInput;
    } catch (const OutputError& e) {
        std::cerr << "graphmatch: " << e.what() << "\n";
        return kBadOutput;
    } catch (const std::exception& e) {
        std::cerr << "graphmatch: " << e.what() << "\n";
        return kFailure;
    }
}
