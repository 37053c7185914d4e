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
// infinities, and names the range in plain words.
CLI::Validator finiteInRange(double low, double high);

// A whole number 0 .. 2^64 - 1 written without a sign.
CLI::Validator unsignedInteger();

// The first word of a command line that names no subcommand (or "" when it
// names one, or is an option such as --help).
std::string unknownSubcommand(const CLI::App& app, int argc, char** argv);

// Synthetic problems put inliers + outliers points in set 2.
void checkSecondSetSize(int inliers, int outliers);

// `match`: at most one input from standard input and one output to it.
void checkStandardStreams(const std::string& first, const std::string& second, const std::string& output,
                          const std::string& svg);

// "1 trial", "2 trials".
std::string counted(long long count, const std::string& singular, const std::string& plural);

}  // namespace cli
