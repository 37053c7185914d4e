// graphmatch: match two 2-D point sets with the toolbox's cores, on synthetic
// problems or on the user's own CSV files.
//
// Exit codes: 0 success, 2 bad command line, 3 unreadable or malformed input,
// 4 output that cannot be written, 5 out of memory, 6 (match --strict) a
// warning says the result is probably wrong, 130, 143 or 129 interrupted
// (SIGINT, SIGTERM or SIGHUP), 1 anything else.
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iomanip>
#include <iostream>
#include <new>
#include <sstream>
#include <string>
#include <type_traits>
#include <variant>
#include <vector>

#include <CLI/CLI.hpp>
#include <nlohmann/json.hpp>

#include "base/number_text.h"
#include "base/options.h"
#include "base/parallel.h"
#include "checked_output.h"
#include "experiment/experiment.h"
#include "experiment/synthetic.h"
#include "interrupt_signal.h"
#include "io/point_files.h"
#include "matchers/dense_matching.h"
#include "memory/out_of_memory.h"
#include "option_checks.h"
#include "pictures/matching_svg.h"
#include "pictures/sweep_plot.h"
#include "pipeline/match_point_sets.h"
#include "pipeline/match_report.h"
#include "point_set_matching.h"
#include "stage_bar.h"

namespace {

// Turns a command line into one run of the matcher and its end into an exit code. main() binds the
// command-line options to a single Options object, checks the combinations the parser cannot see,
// installs the signal handler and hands the object, read-only from then on, to runExperiment,
// runExample or runMatch. Those three call the library and send pictures, reports and pairs
// through a cli::OutputSet, whose commit() must come after the last write to its streams. Failures
// travel as exceptions to the handlers at the end of main(), which choose the code.
enum ExitCode { kOk = 0, kFailure = 1, kUsage = 2, kBadInput = 3, kBadOutput = 4, kOutOfMemory = 5, kProbablyWrong = 6 };

using cli::OutputError;

// One object serves the three subcommands. The parser keeps references to these fields and writes
// to them during parse(), so the object has to stay in place until then. The initial values double
// as the defaults shown in the help, which reads them when an option is added.
struct Options {
    matching::PipelineParameters pipeline;
    std::uint64_t seed = 1;
    int inliers = 20;
    // The experiment sweeps these two lists, whereas the example takes its single setting from
    // noise and outlierCount below. The experiment's --noise and the example's --noise therefore
    // fill different fields.
    std::vector<double> noises{0.0, 0.01, 0.02, 0.03, 0.04};
    std::vector<int> outliers{0, 5, 10};
    int trials = 20;
    double noise = 0.02;
    int outlierCount = 0;
    std::string method = "walk";
    std::string svgPath, firstPath, secondPath, outputPath;
    std::string reportPath;  // `--report FILE.json`
    bool numbers = false;  // point numbers in the picture
    matching::PictureSettings picture;  // `--y-down`
    bool strict = false;   // `match --strict`
    double minConfidence = 0.0;
    // These choices stay text and are compared as text in syntheticParameters() and in the
    // experiment's heading. A new value has to be added to the CLI::IsMember list in main() and to
    // those comparisons together.
    std::string outliersIn = "both", points = "uniform", transform = "similarity", plotPath;
    std::vector<double> scaleRange{0.5, 1.5};
    // Read from a default SyntheticParameters instead of being written again here, so that the
    // help and the generator cannot disagree about the default.
    double warpSize = matching::SyntheticParameters{}.warpSize;  // `--transform warp` or `sine`
    double tiltDegrees = matching::SyntheticParameters{}.tiltDegrees;  // `--transform homography`
    double periods = matching::SyntheticParameters{}.periods;          // `--transform sine`
    double overlap = 1.0, repeatability = 1.0;                     // experiment: two views of one field
    bool catalogue = false;                                        // experiment: set 2 a catalogue around set 1
    // Evaluated when the object is built, before parsing; main() prints this number in the help
    // text of --jobs.
    int jobs = matching::usableProcessors();
    std::string commandLine;
    std::vector<int> columns;  // `match --columns X,Y`; empty: files of two columns
    int ids = 0;               // `match --ids COLUMN`; 0: points named by their numbers
};

// How `match` reads both files: the same columns, and the same id column.
matching::PointFileOptions pointFileOptions(const Options& o) {
    matching::PointFileOptions files;
    // The option takes exactly two values, so the list holds none or two. Left empty,
    // files.columns keeps its own default, which stands for files of two columns.
    if (o.columns.size() == 2) files.columns = matching::PointColumns{o.columns[0], o.columns[1]};
    // The parser accepts ids from 1 upwards, which leaves 0 free to mean that the option was not
    // given.
    if (o.ids > 0) files.ids = o.ids;
    return files;
}

// The pipeline's options, from its one table of names (base/options.h); a
// former name is accepted beside the current one.
void addPipelineOptions(CLI::App& app, Options& o) {
    // Called once per subcommand with the same Options, so the three commands share one set of
    // fields. The callbacks below keep references to the table entry and to the Options, and both
    // must still exist when the command line is parsed.
    for (std::size_t k = 0; k < matching::kPipelineOptionCount; ++k) {
        const matching::PipelineOption& option = matching::kPipelineOptions[k];
        // The parser takes several names for one option as a list separated by commas, so a row
        // with a former name yields "current,former" and both fill the same field.
        const std::string names =
            std::string(option.program) + (option.oldProgram ? std::string(",") + option.oldProgram : "");
        // Each row holds a pointer to a member of the pipeline's parameters, in a variant over the
        // member's type. The type that is found decides what kind of option is added: a flag, a
        // choice by name, a whole number or a real number.
        std::visit(
            [&](auto field) {
                auto& value = o.pipeline.*field;
                using Value = std::remove_reference_t<decltype(value)>;
                // The choice has to be made at compile time: the lambda is compiled once for each
                // field type, and a branch such as the one that indexes option.choices by the
                // value would not compile for a real number.
                if constexpr (std::is_same_v<Value, bool>) {
                    // The flag stores the row's flagSets and not simply true, so a flag can also
                    // switch off something that is on by default. The value is copied into the
                    // callback, while the field is reached by reference.
                    app.add_flag_callback(names, [&value, on = option.flagSets] { value = on; }, option.help);
                } else if constexpr (std::is_same_v<Value, int>) {
                    // A whole number with a list of names is given on the command line by name.
                    // The field holds the index into that list, which is why the default is shown
                    // as option.choices[value].
                    if (option.choices) {
                        std::vector<std::string> choices;
                        // The list of names ends with a null pointer, so a new list in the table
                        // needs that end mark too.
                        for (int c = 0; option.choices[c]; ++c) choices.push_back(option.choices[c]);
                        app.add_option_function<std::string>(
                               names,
                               [&o, &option](const std::string& name) { matching::setChoice(o.pipeline, option, name); },
                               option.help)
                            ->check(CLI::IsMember(choices))
                            ->default_str(option.choices[value]);
                        // Leaves the lambda for this row only; the loop goes on with the next.
                        // Without it the same name would be added a second time below, which the
                        // parser refuses with an exception.
                        return;
                    }
                    // The limits are cast so that CLI::Range checks whole numbers; with real
                    // limits it would read the text as a real number.
                    app.add_option(names, value, option.help)
                        ->check(CLI::Range(static_cast<int>(option.lowest), static_cast<int>(option.highest)))
                        ->capture_default_str();
                } else {
                    // Two limits in the table are marks and not plain bounds. A lowest of DBL_MIN
                    // means strictly above zero, and a highest of DBL_MAX means no upper bound,
                    // passed on as HUGE_VAL.
                    const CLI::Validator range =
                        option.lowest == DBL_MIN ? cli::finiteAbove(0.0)
                                                 : cli::finiteInRange(option.lowest,
                                                                      option.highest == DBL_MAX ? HUGE_VAL : option.highest);
                    app.add_option(names, value, option.help)->check(range)->capture_default_str();
                }
            },
            option.field);
    }
    // The seed is a field of Options and not of the pipeline's parameters, so it has no row in the
    // table. Adding it here gives it to each subcommand that calls this function.
    app.add_option("--seed", o.seed, "random seed (triangle sampling, synthetic data)")
        ->check(cli::unsignedInteger())->capture_default_str();
}

// The picture's options, from the table beside the pipeline's.
void addPictureOptions(CLI::App& app, Options& o) {
    // The parser binds each flag directly to a bool of o.picture, so the run functions read the
    // result from there without any further step.
    for (std::size_t k = 0; k < matching::kPictureOptionCount; ++k) {
        const matching::PictureOption& option = matching::kPictureOptions[k];
        app.add_flag(option.program, o.picture.*option.field, option.help);
    }
}

// The option's value, which its check has limited to the two keys.
matching::Method methodOf(const std::string& key) {
    matching::Method method = matching::Method::RandomWalk;
    matching::methodOfKey(key, method);
    return method;
}

using matching::kMethods;

// The number of outliers and the noise are arguments because the commands take them from different
// places: the example passes its single setting, while the experiment passes zeros and gives the
// swept values in its plan. The same function feeds the check for conflicting options in main(),
// so the check sees the problem that will run.
matching::SyntheticParameters syntheticParameters(const Options& o, int outliers, double noise) {
    matching::SyntheticParameters p;
    p.inliers = o.inliers;
    p.outliers = outliers;
    p.noise = noise;
    p.outliersInBoth = o.outliersIn == "both";
    p.gaussianPoints = o.points == "gaussian";
    p.clustered = o.points == "clustered";
    // The transformations build on each other: "none" neither turns nor scales, "rotation" turns
    // at scale 1, and the other four turn and scale.
    p.rotate = o.transform != "none";
    const bool similarity = o.transform != "rotation" && o.transform != "none";
    // Equal ends fix the scale at 1. Indexing the range is valid because its default has two
    // values and the option accepts exactly two.
    p.scaleMin = similarity ? o.scaleRange[0] : 1.0;
    p.scaleMax = similarity ? o.scaleRange[1] : 1.0;
    // The warp has a switch of its own, while the tilted plane and the sine are values of
    // deformation, which keeps its default for the other transformations. The size in warpSize
    // serves both the warp and the sine.
    p.warp = o.transform == "warp";
    p.warpSize = o.warpSize;
    if (o.transform == "homography") p.deformation = matching::SyntheticParameters::Deformation::TiltedPlane;
    if (o.transform == "sine") p.deformation = matching::SyntheticParameters::Deformation::Sine;
    p.tiltDegrees = o.tiltDegrees;
    p.periods = o.periods;
    // Only the experiment has options for these three. In an example they keep their defaults of
    // 1, 1 and false, so its problem is never made of two views or a catalogue.
    p.overlap = o.overlap;
    p.repeatability = o.repeatability;
    p.catalogue = o.catalogue;
    return p;
}

// A noise level with three decimals, or as many more as it needs (0.0005,
// 0.00158), so that the table names the setting that ran.
std::string noiseText(double noise) {
    // Adds decimals until the rounded value agrees with the noise to 1e-9, or relatively so above
    // 1. For 0.00158, three decimals give 0.002 and four give 0.0016, both too far off; five give
    // 0.00158 and the loop ends. The limit of eight ends it for values with no short form: a third
    // is shown as 0.33333333.
    int decimals = 3;
    while (decimals < 8 && std::fabs(std::round(noise * std::pow(10.0, decimals)) / std::pow(10.0, decimals) - noise) >
                               1e-9 * std::max(1.0, std::fabs(noise)))
        ++decimals;
    std::ostringstream text;
    text << std::fixed << std::setprecision(decimals) << noise;
    return text.str();
}

// The mean and, from two trials on, its standard error; one trial has no spread to show.
std::string withError(const matching::MeanWithError& v, double factor, int precision, bool spread) {
    // A stream of its own keeps the precision set here from leaking into the table's stream. The
    // factor applies to mean and error alike: with 100 and one decimal, a mean of 0.873 and an
    // error of 0.012 become 87.3 and 1.2.
    std::ostringstream text;
    text << std::fixed << std::setprecision(precision) << factor * v.mean;
    if (spread) text << " ± " << factor * v.standardError;
    return text.str();
}

// Prints the heading, then lets matching::runExperiment call back for progress, finished rows and
// a shortage of threads, and finally draws the plot from the summaries it returns. The table goes
// to standard output; progress and warnings go to standard error, so redirecting the table leaves
// them on the terminal.
int runExperiment(const Options& o) {
    cli::ProgressLine progressLine;
    matching::ExperimentPlan plan;
    // The two zeros are placeholders: the swept values travel in plan.noises and plan.outliers.
    plan.problem = syntheticParameters(o, 0, 0.0);
    plan.noises = o.noises;
    plan.outliers = o.outliers;
    plan.trials = o.trials;
    plan.seed = o.seed;
    plan.jobs = o.jobs;
    plan.pipeline = o.pipeline;

    // The heading names the settings, the seed and the full command line, so a saved table tells
    // how to produce it again.
    std::cout << "Synthetic experiment: " << o.inliers << " inliers, " << o.points << " points, outliers in "
              << (o.outliersIn == "both" ? "both sets" : "set 2 only") << ", transformation " << o.transform;
    if (o.transform != "rotation" && o.transform != "none")
        std::cout << " (scale " << o.scaleRange[0] << " to " << o.scaleRange[1] << ")";
    if (o.transform == "warp") std::cout << " and a warp of size " << o.warpSize;
    if (o.transform == "homography")
        std::cout << " of a plane tilted by up to " << o.tiltDegrees << " degrees, seen from " << matching::kCameraDistance
                  << " times its extent";
    if (o.transform == "sine")
        std::cout << " after a sinusoidal displacement of amplitude " << o.warpSize << " of the extent, "
                  << o.periods << (o.periods == 1.0 ? " period" : " periods") << " across it";
    // Comparing exactly is right here, since 1.0 is the untouched default and has an exact binary
    // form. Any other value turns the inliers into the points seen in both windows, which changes
    // the meaning of accuracy in the heading.
    const bool views = o.overlap != 1.0 || o.repeatability != 1.0;
    const bool precisionShown = views || o.catalogue;  // where points without a partner are meant to stay out
    if (views)
        std::cout << "; two views of one field: the inliers are its points in set 1's window, views overlapping by "
                  << o.overlap << " of their area, each point kept in each view with probability " << o.repeatability
                  << ", partnered when in both";
    if (o.catalogue)
        std::cout << "; set 2 a catalogue: its outliers as dense as the inliers over an area outliers / inliers "
                     "times theirs, set 1's field at a random place in it";
    std::cout << ", " << cli::counted(o.trials, "trial", "trials") << " per setting, seed " << o.seed << "\n"
              << "repeat with: " << o.commandLine << "\n"
              << (views ? "accuracy = share of set 1's partnered points matched to their partner, "
                        : "accuracy = share of inliers matched to their true partner, ")
              << (o.trials > 1 ? "mean ± standard error" : "of the one trial (no spread to show)")
              << "; ceiling = accuracy of the optimal assignment under the true transformation (the best a "
                 "method that knew the transformation could do on average); "
              << (precisionShown ? "precision = share of the pairs written (the match's output) that are true ones; "
                                 : "")
              << "score = tolbin "
                 "score of the found and of the true matching; time = the whole pipeline for that method (triangles, affinities, matcher, assignment, search, polish), mean per trial\n\n";
    // The widths here and in the row callback below have to stay the same, column by column,
    // including the two precision columns that appear only under precisionShown.
    std::cout << std::setw(7) << "noise" << std::setw(9) << "outliers" << std::setw(17) << "walk acc %"
              << std::setw(17) << "power acc %" << std::setw(17) << "ceiling %";
    if (precisionShown) std::cout << std::setw(17) << "walk prec %" << std::setw(17) << "power prec %";
    std::cout << std::setw(11) << "walk score"
              << std::setw(12) << "power score"
              << std::setw(11) << "true score" << std::setw(10) << "walk ms" << std::setw(10) << "power ms" << "\n";
    // A destination that cannot be written ends the run here with an OutputError, rather than
    // after the first setting's trials have been computed.
    cli::checkStandardOutput();  // before the first row's work
    // Shown only when standard error is a terminal and --quiet was not given; either condition
    // alone is not enough.
    const auto progress = [&](std::size_t done, std::size_t total) {
        if (progressLine.active() && o.pipeline.showProgress)
            progressLine.show("  " + std::to_string(done) + "/" + std::to_string(total) + " trials done");
    };
    // The progress line is cleared first because the table may share its terminal, and the row
    // would otherwise start behind leftover progress text. In the arrays of a summary, index 0 is
    // the random walk and index 1 the power iteration, as the column titles say.
    const auto row = [&](const matching::SettingSummary& s) {
        progressLine.clear();
        std::cout << std::fixed << std::setw(7) << noiseText(s.noise) << std::setw(9) << s.outliers
                  << std::setw(17) << withError(s.accuracy[0], 100.0, 1, o.trials > 1) << std::setw(17)
                  << withError(s.accuracy[1], 100.0, 1, o.trials > 1) << std::setw(17)
                  << withError(s.ceiling, 100.0, 1, o.trials > 1);
        if (precisionShown)
            std::cout << std::setw(17) << withError(s.precision[0], 100.0, 1, o.trials > 1) << std::setw(17)
                      << withError(s.precision[1], 100.0, 1, o.trials > 1);
        // Scores take two decimals and times one. The precision stays set on the stream, so it is
        // given again for each group; the shares above are not affected, as withError() formats
        // them in its own stream.
        std::cout << std::setprecision(2) << std::setw(11) << s.score[0].mean
                  << std::setw(12) << s.score[1].mean << std::setw(11) << s.trueScore.mean << std::setprecision(1)
                  << std::setw(10) << s.milliseconds[0].mean << std::setw(10) << s.milliseconds[1].mean << "\n";
        // Flushing after each row lets a redirected table grow while the sweep runs, and a failed
        // write is noticed at that row.
        cli::checkStandardOutput();
    };
    // Fewer workers than asked where the system gives no more threads: the
    // table is the same, only slower.
    const auto workers = [](int started, int asked) {
        if (started < asked)
            std::cerr << "graphmatch: warning: ran " << started << " of " << asked
                      << " workers (no more threads could be started)\n";
    };
    const std::vector<matching::SettingSummary> summaries = matching::runExperiment(plan, progress, row, workers);
    progressLine.clear();
    // After an interrupt the summaries may be incomplete, so the run leaves here, before the plot
    // is opened or drawn.
    cli::stopIfInterrupted();
    if (!o.plotPath.empty()) {
        std::ostringstream caption;
        caption << o.inliers << " inliers, " << o.points << ", outliers in "
                << (o.outliersIn == "both" ? "both sets" : "set 2") << ", "
                << cli::counted(o.trials, "trial", "trials") << " per point";
        // The rows have been flushed by this point. That matters for --plot -, because the picture
        // is written straight to the descriptor at commit() and would otherwise overtake text
        // still held in std::cout.
        cli::OutputSet outputs;
        matching::writeSweepSvg(outputs.add(o.plotPath), summaries, caption.str());
        outputs.commit();
        // Printed after the commit, so the line appears only once the plot is in place.
        if (!cli::isStandardStream(o.plotPath)) std::cout << "plot: " << o.plotPath << "\n";
    }
    cli::checkStandardOutput();
    return kOk;
}

// The report's warnings on standard error, one line each, its code last.
void showWarnings(const matching::MatchReport& report) {
    for (const matching::MatchWarning& w : report.warnings)
        std::cerr << "graphmatch: warning: " << w.text << " [" << w.code << "]\n";
}

// `--report FILE.json`: the report with the problem's sizes, method and seed.
// `matched`: the report counts the pairs written (match; example writes none).
void writeReport(std::ostream& out, const Options& o, const matching::MatchReport& report, int n1, int n2,
                 bool matched = false) {
    // The ordered variant writes the keys in the order they are set here; the plain json type
    // would sort them by name.
    nlohmann::ordered_json json;
    json["scale"] = report.scale;
    json["rotation"] = report.rotation;
    json["translation"] = {report.tx, report.ty};
    json["mirrored"] = report.mirrored;
    json["polished"] = report.polished;
    json["residual"] = report.residual;
    json["pairs_fitted"] = report.pairsFitted;
    json["score"] = report.score;
    // The key is left out altogether for match, where the true matching is unknown, unlike
    // model_matrix below, which is always present and may be null.
    if (report.trueScore) json["true_score"] = *report.trueScore;  // example alone knows the true matching
    json["model"] = report.model;
    if (report.modelMatrix.empty()) {
        json["model_matrix"] = nullptr;
    } else {
        // The nine numbers are stored row by row, and the file gets them as three arrays of three:
        // for r = 1 these are the elements 3, 4 and 5.
        json["model_matrix"] = nlohmann::ordered_json::array();
        for (int r = 0; r < 3; ++r)
            json["model_matrix"].push_back({report.modelMatrix[3 * r], report.modelMatrix[3 * r + 1],
                                            report.modelMatrix[3 * r + 2]});
    }
    json["warp_largest"] = report.warpLargest;
    json["warp_median"] = report.warpMedian;
    json["model_residual"] = report.modelResidual;
    if (matched) {
        json["matched"] = report.matched;
        // Two counts, for set 1 and set 2 in that order.
        json["unmatched"] = {report.unmatched[0], report.unmatched[1]};
    }
    // Created as an array up front, so that a report without warnings contains an empty list; an
    // untouched key would be written as null.
    json["warnings"] = nlohmann::ordered_json::array();
    for (const matching::MatchWarning& w : report.warnings)
        json["warnings"].push_back({{"code", w.code}, {"text", w.text}});
    json["n1"] = n1;
    json["n2"] = n2;
    json["method"] = o.method;
    json["seed"] = o.seed;
    // Ids in warnings are the files' bytes: any that are no UTF-8 are replaced.
    out << json.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace) << "\n";
}

// Runs both matchers on one synthetic problem and prints a line for each, then keeps the matching
// named by --method for the picture and the report. The affinities are computed once and shared,
// so the two lines compare the matchers on equal input.
int runExample(const Options& o) {
    // One generator is used first for the problem and then for the description of its triangles.
    // The order of the two calls is part of what a seed means: swapping them would change the
    // result for the same seed.
    std::mt19937_64 random(o.seed);
    const auto problem = matching::makeSyntheticProblem(syntheticParameters(o, o.outlierCount, o.noise), random);
    const matching::DescribedProblem affinities =
        matching::describeProblem(problem.first, problem.second, o.pipeline, random);
    // With the picture on standard output, the report goes to standard error.
    std::ostream& report = cli::isStandardStream(o.svgPath) ? std::cerr : std::cout;
    report << "One synthetic problem: " << o.inliers << " inliers, " << o.outlierCount << " outliers, noise "
           << o.noise << ", seed " << o.seed << "\n";
    matching::Matching drawn;
    matching::MatchReport drawnReport;
    for (int m = 0; m < 2; ++m) {
        const matching::PointSetMatch found = matching::matchProblem(affinities, kMethods[m], o.pipeline);
        // The true matching is scored on the same affinities as the one found, which makes the two
        // numbers on the line comparable. A true score below the found one means that the score
        // itself prefers a wrong matching.
        const double trueScore = matching::scoreLike(affinities, found, problem.truth);
        report << "  " << std::left << std::setw(28) << matching::methodName(kMethods[m]) << std::right
               << " accuracy " << std::fixed << std::setprecision(1) << std::setw(5)
               << 100 * matching::accuracy(found.matching.match, problem.truth, problem.inliers) << "%, score "
               << std::setprecision(4) << found.score << " (true matching " << trueScore << "), "
               << std::setprecision(1) << 1000 * found.matching.seconds << " ms\n";
        // True for exactly one of the two rounds. With "walk" it holds at m = 0, where both sides
        // are false; with "power" it holds at m = 1, where both are true. It relies on the power
        // iteration being the second entry of kMethods.
        if ((m == 1) == (o.method == "power")) {
            drawn = found.matching;
            drawnReport = matching::reportOnProblem(problem.first, problem.second, affinities, found, kMethods[m], o.pipeline);
            // Filled in here because reportOnProblem() is not given the true matching.
            drawnReport.trueScore = trueScore;
        }
    }
    // Declared outside the conditions so that picture and report belong to one set and are put in
    // place by a single commit.
    cli::OutputSet outputs;
    if (!o.svgPath.empty()) {
        matching::MatchingPicture labels;
        std::ostringstream title;
        title << "Synthetic problem: " << o.inliers << " inliers, " << o.outlierCount << " outliers, noise "
              << o.noise << ", seed " << o.seed;
        labels.title = title.str();
        labels.method = matching::methodName(methodOf(o.method));
        labels.confidence = drawn.confidence;
        labels.numbers = o.numbers;
        labels.yDown = o.picture.yDown;
        labels.report = drawnReport;
        matching::writeMatchingSvg(outputs.add(o.svgPath), problem.first, problem.second, drawn.match, problem.truth,
                                   labels);
    }
    if (!o.reportPath.empty())
        writeReport(outputs.add(o.reportPath), o, drawnReport, problem.first.size(), problem.second.size());
    outputs.commit();
    // With the picture on standard output this line is left out, as it would end up behind the SVG
    // in the same stream.
    if (!o.svgPath.empty() && !cli::isStandardStream(o.svgPath))
        std::cout << "picture of the " << (o.method == "power" ? "power-iteration" : "random-walk")
                  << " matching: " << o.svgPath << "\n";
    cli::checkStandardOutput();
    showWarnings(drawnReport);
    return kOk;
}

// The line after a match: the pairs written, the points of set 1 left
// unmatched, the similarity and the number of warnings.
void showSummary(const Options& o, const matching::MatchReport& report) {
    using matching::numberText;
    // An empty path and "-" both mean standard output, matching the choice runMatch() makes when
    // it adds the output.
    const std::string where =
        o.outputPath.empty() || cli::isStandardStream(o.outputPath) ? "standard output" : o.outputPath;
    std::string line = "graphmatch: " + cli::counted(report.matched, "pair", "pairs") + " written to " + where +
                       ", " + cli::counted(report.unmatched[0], "point", "points") + " of set 1 unmatched; ";
    // With no pairs fitted, the scale, rotation and shift in the report describe no fit, so they
    // are not shown as if they did.
    if (report.pairsFitted == 0) {
        line += "no similarity fitted";
    } else {
        // The report holds the rotation in radians, and only this line converts it: a sixth of pi
        // is shown as 30 degrees. The JSON report keeps the radians.
        line += "scale " + numberText(report.scale) + ", rotation " +
                numberText(report.rotation * 180.0 / 3.14159265358979323846) + " degrees" +
                (report.mirrored ? ", mirrored" : "") + ", shift (" + numberText(report.tx) + ", " +
                numberText(report.ty) + ")";
    }
    line += "; " + (report.warnings.empty() ? std::string("no warnings")
                                             : cli::counted(report.warnings.size(), "warning", "warnings"));
    // Goes to standard error because the pairs themselves may be on standard output, where this
    // line would become part of the CSV.
    std::cerr << line << "\n";
}

// Reads and checks both files, matches them, and writes pairs, picture and report through one
// OutputSet. Nothing is opened for writing until the match is finished, so bad input or an
// interrupt during the work leaves existing outputs as they were.
int runMatch(const Options& o) {
    const matching::PointFileOptions files = pointFileOptions(o);
    matching::PointsWithIds firstFile = matching::readPointsFileWithIds(o.firstPath, files);
    matching::PointsWithIds secondFile = matching::readPointsFileWithIds(o.secondPath, files);
    // These references point into firstFile and secondFile, which therefore have to live until the
    // picture has been drawn.
    const matching::PointSet& first = firstFile.points;
    const matching::PointSet& second = secondFile.points;
    // Each set is checked alone before the two are checked together, so the message can name the
    // one file at fault. Comparing the pointers tells which set the loop is at.
    for (const auto* set : {&first, &second})
        if (const std::string problem = matching::pointSetProblem(*set); !problem.empty())
            throw matching::InputError((set == &first ? o.firstPath : o.secondPath) + ": " + problem);
    if (const std::string problem = matching::pointSetsProblem(first, second); !problem.empty())
        throw matching::InputError(o.firstPath + " and " + o.secondPath + ": " + problem);

    matching::MatchRequest request;
    request.method = methodOf(o.method);
    request.parameters = o.pipeline;
    request.seed = o.seed;
    request.minConfidence = o.minConfidence;
    // Only the ids are moved; the points stay where first and second refer to them. From here on
    // the ids are read through the request, not through the files.
    request.ids = {std::move(firstFile.ids), std::move(secondFile.ids)};
    const matching::PointIds& ids = request.ids;
    // The bar from the start where the match will take its time whatever the machine.
    cli::StageBar bar(o.pipeline.showProgress, std::max(first.size(), second.size()) >= cli::kBarAtOncePoints);
    // The request holds its own copy of the pipeline's options, so setting hooks on it leaves the
    // Options untouched. The hooks come from the bar, which has to outlive the call to
    // matchPointSets().
    request.parameters.progress = bar.progressHook();
    // The hook installed by main() is handed to the bar, and the bar's own hook takes its place in
    // the request. Passing the original along keeps Ctrl-C working during the match.
    request.parameters.interrupt = bar.interruptHook(o.pipeline.interrupt);
    const matching::MatchedPointSets matched = matching::matchPointSets(first, second, request);
    // Clears the bar before anything else can be printed to the same terminal.
    bar.clear();
    const matching::Matching& found = matched.matching;
    const matching::MatchReport& report = matched.report;
    // Catches a signal that arrived too late for the pipeline's last poll, before any output is
    // opened.
    cli::stopIfInterrupted();

    // Every output written first, then all put in place together.
    cli::OutputSet outputs;
    // Pairs for standard output pass through the set as well. They are held in memory until
    // commit(), so a failure while the picture or report is being written leaves no half-finished
    // job behind on standard output.
    std::ostream& matches = outputs.add(o.outputPath.empty() ? "-" : o.outputPath);
    if (o.ids > 0) matching::writeMatches(matches, found, ids.first, ids.second);
    else matching::writeMatches(matches, found);
    if (!o.svgPath.empty()) {
        matching::MatchingPicture labels;
        labels.title = "graphmatch match";
        // The picture shows these names, and "-" would tell its reader nothing.
        labels.firstName = cli::isStandardStream(o.firstPath) ? "standard input" : o.firstPath;
        labels.secondName = cli::isStandardStream(o.secondPath) ? "standard input" : o.secondPath;
        labels.method = matching::methodName(methodOf(o.method));
        labels.confidence = found.confidence;
        labels.numbers = o.numbers;
        labels.firstIds = ids.first;
        labels.secondIds = ids.second;
        labels.yDown = o.picture.yDown;
        labels.report = report;
        // The empty braces stand for the true matching, which is unknown for the user's own files;
        // the example passes the real one so that its picture can tell right pairs from wrong.
        matching::writeMatchingSvg(outputs.add(o.svgPath), first, second, found.match, {}, labels);
    }
    if (!o.reportPath.empty()) writeReport(outputs.add(o.reportPath), o, report, first.size(), second.size(), true);
    outputs.commit();
    // Warnings and summary follow the commit, so the summary's "written to" is printed only when
    // the pairs are in place.
    showWarnings(report);
    if (o.pipeline.showProgress) showSummary(o, report);
    // Tested last, so the outputs and the warnings are there even when the code says that the
    // result is doubtful. One warning of that kind is enough; other warnings leave the exit code
    // at 0.
    if (o.strict)
        for (const matching::MatchWarning& w : report.warnings)
            if (matching::saysProbablyWrong(w.code)) return kProbablyWrong;
    return kOk;
}

}  // namespace

int main(int argc, char** argv) {
    cli::reserveStandardDescriptors();
    Options o;
    o.pipeline.threads = 0;  // one match on every processor the process may use
    o.pipeline.showProgress = true;  // the bar on a terminal and the summary line, unless --quiet
    CLI::App app{"graphmatch: match two 2-D point sets by their triangles, with a random-walk (dravel) or\n"
                 "power-iteration (sunmere) matcher over third-order affinities."};
    // Exactly one subcommand has to be given. The dispatch at the end of main() relies on this
    // when it runs the match without testing for it.
    app.require_subcommand(1);
    app.set_version_flag("--version", std::string("graphmatch ") + GRAPHMATCH_VERSION);
    app.footer("Exit codes: 0 success, 2 bad command line, 3 unreadable or malformed input,\n"
               "4 output that cannot be written, 5 out of memory, 6 (match --strict) a warning\n"
               "says the result is probably wrong (low-confidence, poor-fit, mirrored), 130, 143\n"
               "or 129 interrupted (SIGINT, SIGTERM or SIGHUP), 1 other failures.");

    CLI::App* experiment = app.add_subcommand("experiment", "sweep noise and outliers on synthetic problems and "
                                                            "print mean accuracy and time per method");
    // The lower limit of 3 is the number of points in one triangle, the unit that the matching
    // compares.
    experiment->add_option("--inliers", o.inliers, "points common to both sets")->check(CLI::Range(3, matching::kMaxPoints))
        ->capture_default_str();
    // The list is given with commas: "0,0.01,0.05" means three levels, which replace the defaults
    // and do not add to them. HUGE_VAL leaves the range open at the top.
    experiment->add_option("--noise", o.noises, "noise levels (standard deviation)")->delimiter(',')
        ->check(cli::finiteInRange(0.0, HUGE_VAL))->capture_default_str();
    experiment->add_option("--outliers", o.outliers, "outlier counts")->delimiter(',')
        ->check(CLI::Range(0, matching::kMaxPoints))->capture_default_str();
    experiment->add_option("--trials", o.trials, "trials per setting")->check(CLI::Range(1, 10000))
        ->capture_default_str();
    // The default is written into the text by hand, from o.jobs as it stands before parsing.
    experiment->add_option("--jobs", o.jobs, "trials run at the same time (default: the processors this process may use, " +
                                                std::to_string(o.jobs) + ")")
        ->check(CLI::Range(1, 1024));
    experiment->add_option("--plot", o.plotPath, "draw accuracy against the swept quantity as an SVG picture")
        ->check(cli::fileName());
    addPipelineOptions(*experiment, o);

    CLI::App* example = app.add_subcommand("example", "match one synthetic problem, report both methods and "
                                                      "optionally draw the matching");
    // Binds the same field as the experiment's --inliers. Only the options of the chosen
    // subcommand are parsed, so each keeps its own range for the shared field.
    example->add_option("--inliers", o.inliers, "points common to both sets")->check(CLI::Range(3, 200))
        ->capture_default_str();
    example->add_option("--noise", o.noise, "noise level (standard deviation)")
        ->check(cli::finiteInRange(0.0, HUGE_VAL))->capture_default_str();
    example->add_option("--outliers", o.outlierCount, "outliers")->check(CLI::Range(0, matching::kMaxPoints))
        ->capture_default_str();
    example->add_option("--svg", o.svgPath, "write a picture of the matching (correct green, wrong red); "
                                            "-: standard output")
        ->check(cli::fileName());
    example->add_flag("--numbers", o.numbers, "number the points in the picture (from 1)");
    addPictureOptions(*example, o);
    // The check makes the later tests complete: code that asks whether the method is "power" may
    // take any other value for "walk".
    example->add_option("--method", o.method, "matching to draw: walk or power")
        ->check(CLI::IsMember({"walk", "power"}))->capture_default_str();
    example->add_option("--report", o.reportPath,
                        "write that matching's report as JSON: fitted similarity, residual, scores, warnings")
        ->check(cli::fileName());
    addPipelineOptions(*example, o);

    CLI::App* match = app.add_subcommand("match", "match the points of two CSV files (x and y per line, separated "
                                                  "by ',', ';', a tab or blanks) and write the correspondences "
                                                  "as CSV");
    match->add_option("first", o.firstPath, "CSV file of set 1 (-: standard input)")->required();
    match->add_option("second", o.secondPath, "CSV file of set 2 (-: standard input)")->required();
    match->add_option("-o,--output", o.outputPath,
                      "where to write the pairs as CSV: a header \"point1,point2,confidence\", then a line per "
                      "pair, points numbered from 1 (a point left unmatched has no line; with --ids the header is "
                      "\"id1,id2,confidence\" and the points are named by their ids); default: standard output")
        ->check(cli::fileName());
    match->add_option("--svg", o.svgPath, "write a picture of the matching (-: standard output, with -o FILE)")
        ->check(cli::fileName());
    match->add_flag("--numbers", o.numbers,
                    "number the points in the picture (from 1, as in the CSV output; with --ids, their ids)");
    addPictureOptions(*match, o);
    match->add_option("--method", o.method, "walk or power")->check(CLI::IsMember({"walk", "power"}))
        ->capture_default_str();
    match->add_option("--min-confidence", o.minConfidence, "leave out the pairs of lower confidence (0 to 1)")
        ->check(cli::finiteInRange(0.0, 1.0))->capture_default_str();
    match->add_option("--report", o.reportPath,
                      "write the report as JSON: fitted similarity, residual, score, warnings (-: standard output, "
                      "with -o FILE)")
        ->check(cli::fileName());
    // Exactly two values are expected, so "2,3" arrives as a list of two; pointFileOptions() takes
    // that size as the sign that the option was given.
    match->add_option("--columns", o.columns,
                      "the x and y columns of files with more than two, numbered from 1 (\"id,x,y\": 2,3); "
                      "default: files of exactly two columns")
        ->delimiter(',')->expected(2)->check(CLI::Range(1, 1000000));
    match->add_option("--ids", o.ids,
                      "a column of each file whose text names its points (ids differ and none is empty), numbered "
                      "from 1: the output names matched points by it; without --columns a file has three "
                      "columns, x and y the other two (\"id,x,y\": 1)")
        ->check(CLI::Range(1, 1000000));
    match->add_flag("--strict", o.strict,
                    "exit with 6, the outputs still written, when a warning says the result is probably wrong "
                    "(low-confidence, poor-fit or mirrored)");
    addPipelineOptions(*match, o);

    // An overlap of 0 is refused because windows with no common area would leave no partnered
    // points to measure.
    experiment
        ->add_option("--overlap", o.overlap,
                     "set 1 and set 2 are windows of one field (uniform or clustered) sharing this share of their "
                     "area; the points in both are the partnered ones")
        ->check(cli::aboveAndAtMost(0.0, 1.0))->capture_default_str();
    experiment
        ->add_option("--repeatability", o.repeatability,
                     "each field point is kept in each set with this probability; partnered when kept in both")
        ->check(cli::aboveAndAtMost(0.0, 1.0))->capture_default_str();
    experiment->add_flag("--catalogue", o.catalogue,
                         "set 2 is a catalogue around set 1's field: its outliers (--outliers-in second) as dense as "
                         "the inliers over an area outliers / inliers times theirs, the field at a random place in it");
    // The two commands that make synthetic problems get the same options, bound to the same
    // fields. match has none of them, as its points come from files.
    for (CLI::App* command : {experiment, example}) {
        command->add_option("--outliers-in", o.outliersIn, "where the outliers go: second (set 2 only) or both")
            ->check(CLI::IsMember({"second", "both"}))->capture_default_str();
        command->add_option("--points", o.points,
                            "point distribution: uniform (unit square), gaussian (N(0,1)) or clustered (in the unit "
                            "square, in clusters covering about half of it; outliers stay uniform)")
            ->check(CLI::IsMember({"uniform", "gaussian", "clustered"}))->capture_default_str();
        command->add_option("--transform", o.transform,
                            "set 2 is set 1 under: similarity (rotation and scale), warp (a similarity and a "
                            "smooth non-rigid deformation), homography (set 1 a plane tilted by up to --tilt "
                            "degrees about a random axis, seen by a pinhole camera, then a similarity), sine (a "
                            "sinusoidal displacement along a random direction, then a similarity), rotation, or none")
            ->check(CLI::IsMember({"similarity", "warp", "homography", "sine", "rotation", "none"}))
            ->capture_default_str();
        command->add_option("--warp-size", o.warpSize,
                            "--transform warp: how far the deformation moves its control points (the corners and "
                            "centre of set 2's box), as a share of the box's larger side; --transform sine: the "
                            "displacement's amplitude, as a share of the larger side of the box of set 1's inliers")
            ->check(cli::finiteInRange(0.0, 1.0))->capture_default_str();
        command->add_option("--tilt", o.tiltDegrees,
                            "--transform homography: the largest tilt of the plane in degrees (each problem's tilt "
                            "uniform from 0 to this; the camera at twice the extent of the points)")
            ->check(cli::finiteInRange(0.0, matching::kMaxTiltDegrees))->capture_default_str();
        command->add_option("--periods", o.periods,
                            "--transform sine: periods of the wave across the box of set 1's inliers, along a random direction")
            ->check(cli::finiteInRange(0.001, 100.0))->capture_default_str();
        // Each end is checked by itself here; the two together are looked at by
        // cli::checkScaleRange() after parsing, since a check on one value cannot see the other.
        command->add_option("--scale-range", o.scaleRange, "range of the random scale of a similarity")
            ->delimiter(',')->expected(2)->check(cli::finiteAbove(0.0))->capture_default_str();
    }
    // Kept for the experiment's "repeat with" line. The name is written out instead of taken from
    // argv[0], so the line does not depend on the path by which the program was started.
    o.commandLine = "graphmatch";
    for (int a = 1; a < argc; ++a) o.commandLine += std::string(" ") + argv[a];

    // Looked for before parsing, so that a mistyped command gets a message listing the real ones
    // and not the parser's general error.
    const std::string unknown = cli::unknownSubcommand(app, argc, argv);
    if (!unknown.empty()) {
        std::cerr << "graphmatch: unknown command '" << unknown
                  << "'; the commands are experiment, example and match (see graphmatch --help)\n";
        return kUsage;
    }
    try {
        // Help and version requests also leave the parser as exceptions. They derive from
        // CLI::ParseError, so their handlers must stand before the one for it; otherwise asking
        // for help would be reported as a usage error.
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp& e) {
        return app.exit(e);
    } catch (const CLI::CallForAllHelp& e) {
        return app.exit(e);
    } catch (const CLI::CallForVersion& e) {
        return app.exit(e);
    } catch (const CLI::ParseError& e) {
        // The parser has exit codes of its own for different errors; this replaces them with the
        // single code 2.
        std::cerr << cli::usageMessage(app, e, argc, argv) << "\nRun with --help for more information.\n";
        return kUsage;
    }

    // Combinations of options, checked before any work starts.
    try {
        // A subcommand tests as true once it has been parsed. The test for an empty list protects
        // the dereference of max_element, which would otherwise return the end. Checking the
        // largest count is enough, since a smaller one gives a smaller second set.
        if (*experiment && !o.outliers.empty())
            cli::checkSecondSetSize(o.inliers, *std::max_element(o.outliers.begin(), o.outliers.end()));
        if (*example) cli::checkSecondSetSize(o.inliers, o.outlierCount);
        if (*experiment || *example) cli::checkScaleRange(o.scaleRange);
        if (*experiment) cli::checkSyntheticSpread(o.noises, o.scaleRange);
        // The zeros stand in for the swept outliers and noise, so this looks at the options that
        // are fixed for the whole sweep.
        if (*experiment)
            if (const std::string conflict =
                    matching::protocolConflict(syntheticParameters(o, 0, 0.0), matching::FrontEnd::Program);
                !conflict.empty())
                throw cli::UsageError(conflict);
        // The single noise level is wrapped in a list so that the example goes through the same
        // check as the experiment's sweep.
        if (*example) cli::checkSyntheticSpread({o.noise}, o.scaleRange);
        // The report shares standard output with nothing else.
        if (cli::isStandardStream(o.reportPath) &&
            (*example || o.outputPath.empty() || cli::isStandardStream(o.outputPath) ||
             cli::isStandardStream(o.svgPath)))
            throw cli::UsageError(*example ? "--report -: example prints its results on standard output; give the "
                                             "report a file"
                                           : "--report -: only one output can go to standard output; give the "
                                             "matches a file with -o and the picture one too");
        if (*match) cli::checkStandardStreams(o.firstPath, o.secondPath, o.outputPath, o.svgPath);
        // No output overwrites an input or another output.
        if (*match)
            cli::checkDistinctFiles({{"the first input", o.firstPath}, {"the second input", o.secondPath}},
                                    {{"-o", o.outputPath}, {"--svg", o.svgPath}, {"--report", o.reportPath}});
        // The example reads no files, so the list of inputs is empty and only its two outputs are
        // compared with each other.
        if (*example) cli::checkDistinctFiles({}, {{"--svg", o.svgPath}, {"--report", o.reportPath}});
        // A bad combination of --columns and --ids is reported as a usage error, code 2, before
        // either file is opened.
        if (*match)
            if (const std::string problem = matching::pointFileOptionsProblem(pointFileOptions(o)); !problem.empty())
                throw cli::UsageError(problem);
    } catch (const cli::UsageError& e) {
        std::cerr << "graphmatch: " << e.what() << "\n";
        return kUsage;
    }

    // Until here a signal has its usual effect and ends the program directly, which is enough as
    // no output has been started.
    cli::catchInterrupts();
    // Has to be set before the run functions are called, because they copy the pipeline's options
    // into their plan or request.
    o.pipeline.interrupt = cli::interruptHook();
    try {
        if (*experiment) return runExperiment(o);
        if (*example) return runExample(o);
        return runMatch(o);
    } catch (const graphmatch::Interrupted&) {
        // Every output still unfinished has removed its temporary on the way.
        std::cout.flush();
        // The code follows from the signal that came first: 128 + 2 = 130 for SIGINT and 128 + 15
        // = 143 for SIGTERM.
        return cli::reportInterrupt();
    } catch (const matching::InputError& e) {
        std::cerr << "graphmatch: " << e.what() << "\n";
        return kBadInput;
    } catch (const OutputError& e) {
        std::cerr << "graphmatch: " << e.what() << "\n";
        return kBadOutput;
    } catch (const matching::OutOfMemory& e) {
        std::cerr << "graphmatch: " << e.what() << "\n";
        return kOutOfMemory;
    } catch (const std::bad_alloc&) {
        // A fixed text, because building a message might need the very memory that has just run
        // out.
        std::cerr << "graphmatch: out of memory\n";
        return kOutOfMemory;
    } catch (const std::exception& e) {
        // Handlers are tried from top to bottom, and this one matches the base class of
        // OutputError and std::bad_alloc among others. It has to stay last, or those failures
        // would end with 1 instead of their own codes.
        std::cerr << "graphmatch: " << e.what() << "\n";
        return kFailure;
    }
}
