// Checks of the command line beyond CLI11's own: values that must be finite,
// seeds that must not be negative, and combinations of options, all reported
// as usage errors (exit 2) before any work starts.
#pragma once

#include <stdexcept>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

namespace cli {

// A bad combination of options (the program exits with 2).
class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A finite number in [low, high] (high may be infinite): rejects NaN and
// infinities, and names the range in plain words ("a finite number at least
// 0", "a number from 0 to 1").
CLI::Validator finiteInRange(double low, double high);

// A finite number greater than `low` ("a finite number greater than 0").
CLI::Validator finiteAbove(double low);

// A number in (low, high] ("a number above 0 and at most 1").
CLI::Validator aboveAndAtMost(double low, double high);

// A whole number 0 .. 2^64 - 1 written without a sign; larger ones are
// refused, not cut to 2^64 - 1.
CLI::Validator unsignedInteger();

// A file name for an output: not empty ("-" is standard output).
CLI::Validator fileName();

// --scale-range LOW,HIGH: the smaller scale first.
void checkScaleRange(const std::vector<double>& range);

// The largest --noise and --scale-range of a synthetic problem: its points,
// their squared distances and the sums of those stay finite.
constexpr double kLargestSyntheticSpread = 1e100;

// Refuses noise levels or scales above kLargestSyntheticSpread.
void checkSyntheticSpread(const std::vector<double>& noises, const std::vector<double>& scaleRange);

// The long option of `app` or of its parsed subcommand nearest to `word`
// (an option the user may have meant: at most two edits away, or a word that
// lacks only its dashes' hyphens, as --allowmirror); "" when none is near.
std::string nearestOption(const CLI::App& app, const std::string& word);

// A command-line error as the program says it: "graphmatch: " and CLI11's
// text, with the option meant where a word is near one.
std::string usageMessage(const CLI::App& app, const CLI::ParseError& error, int argc, char** argv);

// The first word of a command line that names no subcommand (or "" when it
// names one, or is an option such as --help).
std::string unknownSubcommand(const CLI::App& app, int argc, char** argv);

// Synthetic problems put inliers + outliers points in set 2.
void checkSecondSetSize(int inliers, int outliers);

// `match`: at most one input from standard input and one output to it.
void checkStandardStreams(const std::string& first, const std::string& second, const std::string& output,
                          const std::string& svg);

// A file named on the command line: how the message names it ("-o", "the
// first input") and its path ("" or "-": none, or a standard stream).
struct NamedFile {
    std::string role;
    std::string path;
};

// Refuses an output that names one of the inputs or another output: the
// same device and inode for files that exist, the same canonical folder and
// name for outputs still to be made. A character device (the null device, a
// terminal) holds nothing to overwrite and may be named more than once, or read and
// written.
void checkDistinctFiles(const std::vector<NamedFile>& inputs, const std::vector<NamedFile>& outputs);

// "1 trial", "2 trials".
std::string counted(long long count, const std::string& singular, const std::string& plural);

}  // namespace cli
