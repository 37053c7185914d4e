#include "option_checks.h"

#include <cmath>
#include <sstream>

#include "checked_output.h"
#include "point_set.h"
#include "point_set_matching.h"

namespace cli {

CLI::Validator finiteInRange(double low, double high) {
    std::ostringstream range;
    if (std::isinf(high))
        range << "a finite number >= " << low;
    else
        range << "a number from " << low << " to " << high;
    const std::string description = range.str();
    return CLI::Validator(
        [=](std::string& text) -> std::string {
            double value = 0.0;
            if (!CLI::detail::lexical_cast(text, value) || !std::isfinite(value) || value < low || value > high)
                return "value " + text + " is not " + description;
            return "";
        },
        description);
}

CLI::Validator unsignedInteger() {
    return CLI::Validator(
        [](std::string& text) -> std::string {
            if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos)
                return "value " + text + " is not a whole number from 0 to 18446744073709551615";
            return "";
        },
        "0 .. 2^64-1");
}

std::string unknownSubcommand(const CLI::App& app, int argc, char** argv) {
    if (argc < 2) return "";
    const std::string word = argv[1];
    if (word.empty() || word[0] == '-') return "";
    for (const CLI::App* sub : app.get_subcommands([](const CLI::App*) { return true; }))
        if (sub->check_name(word)) return "";
    return word;
}

void checkSecondSetSize(int inliers, int outliers) {
    const long long points = static_cast<long long>(inliers) + outliers;
    if (points > matching::kMaxPoints)
        throw UsageError("--inliers " + std::to_string(inliers) + " with --outliers " + std::to_string(outliers) +
                         " gives a second point set of " + std::to_string(points) +
                         " points; at most " + std::to_string(matching::kMaxPoints) +
                         " are supported (inliers plus outliers)");
}

void checkStandardStreams(const std::string& first, const std::string& second, const std::string& output,
                          const std::string& svg) {
    if (isStandardStream(first) && isStandardStream(second))
        throw UsageError("only one of the two point sets can be read from standard input (\"-\")");
    const bool csvToStandardOutput = output.empty() || isStandardStream(output);
    if (isStandardStream(svg) && csvToStandardOutput)
        throw UsageError("--svg - writes the picture to standard output: give the matches a file with -o");
}

std::string counted(long long count, const std::string& singular, const std::string& plural) {
    return std::to_string(count) + " " + (count == 1 ? singular : plural);
}

}  // namespace cli
