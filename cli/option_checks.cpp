/*
 * Rejects bad command-line input and words the complaint for the user. The validators run inside
 * CLI11 on the text of one value and return an error message, or an empty string to accept. The
 * check functions need values that are already parsed, because they compare several of them, and
 * throw UsageError at the first conflict. When parsing itself fails, usageMessage rewords the
 * CLI11 error and asks nearestOption for a suggestion. Nothing here changes a file: the path
 * checks only query the file system, so they belong before any output is written.
 */
#include "option_checks.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <sstream>

#include "base/options.h"
#include "base/point_set.h"
#include "checked_output.h"
#include "point_set_matching.h"

namespace cli {

namespace {

// A number for a message: as written, without the digits of DBL_MAX.
std::string plainNumber(double value) {
    // Default stream formatting keeps six significant digits and switches to an exponent for large
    // values: 1e300 gives 1e+300, and 0.1234567 gives 0.123457.
    std::ostringstream text;
    text << value;
    return text.str();
}

// Captures the predicate and the description by value, since the validator outlives the references
// passed in. The description serves both as the help text and as the end of the error message.
CLI::Validator finiteWhere(const std::function<bool(double)>& allowed, const std::string& description) {
    return CLI::Validator(
        [=](std::string& text) -> std::string {
            double value = 0.0;
            // The order matters: value is meaningful only after a successful conversion, and the
            // finite test must not be left to the predicate, because infinity would satisfy a
            // plain lower bound such as v >= low.
            if (!CLI::detail::lexical_cast(text, value) || !std::isfinite(value) || !allowed(value))
                return "value " + text + " is not " + description;
            return "";
        },
        description);
}

}  // namespace

CLI::Validator finiteInRange(double low, double high) {
    // An infinite upper bound means no upper limit, and the message then leaves it out. The value
    // itself must still be finite.
    if (std::isinf(high))
        return finiteWhere([=](double v) { return v >= low; }, "a finite number at least " + plainNumber(low));
    return finiteWhere([=](double v) { return v >= low && v <= high; },
                       "a number from " + plainNumber(low) + " to " + plainNumber(high));
}

CLI::Validator finiteAbove(double low) {
    return finiteWhere([=](double v) { return v > low; }, "a finite number greater than " + plainNumber(low));
}

CLI::Validator aboveAndAtMost(double low, double high) {
    return finiteWhere([=](double v) { return v > low && v <= high; },
                       "a number above " + plainNumber(low) + " and at most " + plainNumber(high));
}

// The digit test covers the whole text because from_chars stops at the first other character and
// would accept 12x as 12. It also refuses signs, spaces and empty text. Overflow is left to
// from_chars: 18446744073709551616 is all digits but one too large, so it reports an error.
CLI::Validator unsignedInteger() {
    return CLI::Validator(
        [](std::string& text) -> std::string {
            std::uint64_t value = 0;
            const char* end = text.data() + text.size();
            const bool digits = !text.empty() && text.find_first_not_of("0123456789") == std::string::npos;
            if (!digits || std::from_chars(text.data(), end, value).ec != std::errc())
                return "value " + text + " is not a whole number from 0 to 18446744073709551615";
            return "";
        },
        "0 .. 2^64-1");
}

CLI::Validator fileName() {
    return CLI::Validator(
        [](std::string& text) -> std::string {
            return text.empty() ? "the file name is empty; give a file, or - for standard output" : "";
        },
        "FILE");
}

// A value equal to the limit passes. Only the upper end of the scale range is compared, which
// covers both ends once checkScaleRange has confirmed their order.
void checkSyntheticSpread(const std::vector<double>& noises, const std::vector<double>& scaleRange) {
    const std::string bound = " is too large: the synthetic points would not stay finite (at most " +
                              plainNumber(kLargestSyntheticSpread) + ")";
    for (const double noise : noises)
        if (noise > kLargestSyntheticSpread) throw UsageError("--noise " + plainNumber(noise) + bound);
    if (scaleRange.size() == 2 && scaleRange[1] > kLargestSyntheticSpread)
        throw UsageError("--scale-range " + plainNumber(scaleRange[0]) + "," + plainNumber(scaleRange[1]) + bound);
}

// Equal ends are accepted, giving a fixed scale. For 2,1 the message suggests 1,2.
void checkScaleRange(const std::vector<double>& range) {
    if (range.size() == 2 && range[0] > range[1])
        throw UsageError("--scale-range " + plainNumber(range[0]) + "," + plainNumber(range[1]) +
                         ": the smaller scale comes first (such as " + plainNumber(range[1]) + "," +
                         plainNumber(range[0]) + ")");
}

std::string nearestOption(const CLI::App& app, const std::string& word) {
    if (word.size() < 3 || word.compare(0, 2, "--") != 0) return "";
    std::vector<std::string> known;
    std::vector<const CLI::App*> apps{&app};
    // Without a filter, get_subcommands gives just the subcommands parsed from the command line,
    // so suggestions come from the top level and the command in use.
    for (const CLI::App* sub : app.get_subcommands()) apps.push_back(sub);
    for (const CLI::App* a : apps)
        for (const CLI::Option* option : a->get_options())
            for (const std::string& name : option->get_lnames()) known.push_back("--" + name);
    // A value attached with = is cut off first, so that --nois=0.1 is compared as --nois and the
    // value does not add to the distance.
    return matching::nearestName(word.substr(0, word.find('=')), known);
}

// The patterns depend on the wording of CLI11 messages. Text that matches none of them reaches the
// last return unchanged, so a different wording costs clarity but never loses the error.
std::string usageMessage(const CLI::App& app, const CLI::ParseError& error, int argc, char** argv) {
    const std::string what = error.what();
    std::smatch m;
    // An option or an argument the command does not take: named, with the
    // option meant where the word is near one.
    if (dynamic_cast<const CLI::ExtrasError*>(&error)) {
        static const std::regex extras("The following arguments? (?:was|were) not expected: (.*)");
        const std::string words = std::regex_match(what, m, extras) ? m[1].str() : what;
        const std::string first = words.substr(0, words.find(' '));
        std::string text = "graphmatch: " + std::string(first.rfind('-', 0) == 0 ? "unknown option " : "unexpected argument ") +
                           words;
        // Looks through the original arguments for long options that the error text mentions. The
        // first one with a near name that differs from what was typed supplies the suggestion.
        for (int k = 1; k < argc; ++k) {
            const std::string word = argv[k];
            if (word.compare(0, 2, "--") != 0 || words.find(word.substr(0, word.find('='))) == std::string::npos)
                continue;
            if (const std::string meant = nearestOption(app, word); !meant.empty() && meant != word) {
                text += "; did you mean " + meant + "?";
                break;
            }
        }
        return text;
    }
    // Too few or too many values for an option.
    static const std::regex count("(\\S+): (?:At least|At Most|at least|at most)? ?(\\d+) required but received (\\d+)");
    static const std::regex missing("(\\S+): (\\d+) required .* missing");
    // For example, "--scale-range: 2 required but received 1" becomes "--scale-range takes 2
    // values, not 1".
    if (std::regex_match(what, m, count))
        return "graphmatch: " + m[1].str() + " takes " + m[2].str() + (m[2] == "1" ? " value" : " values") +
               ", not " + m[3].str();
    if (std::regex_match(what, m, missing))
        return "graphmatch: " + m[1].str() + " needs " + (m[2] == "1" ? "a value" : m[2].str() + " values");
    // A file the command needs.
    static const std::regex required("(first|second) is required");
    if (std::regex_match(what, m, required))
        return "graphmatch: the file of set " + std::string(m[1] == "first" ? "1" : "2") +
               " is missing: give two files, as in graphmatch match first.csv second.csv";
    return "graphmatch: " + what;
}

std::string unknownSubcommand(const CLI::App& app, int argc, char** argv) {
    if (argc < 2) return "";
    const std::string word = argv[1];
    if (word.empty() || word[0] == '-') return "";
    // The filter that accepts everything makes CLI11 list the declared subcommands; without it,
    // only those already parsed would be returned, and a valid command could be reported as
    // unknown.
    for (const CLI::App* sub : app.get_subcommands([](const CLI::App*) { return true; }))
        if (sub->check_name(word)) return "";
    return word;
}

void checkSecondSetSize(int inliers, int outliers) {
    // Widening before the addition keeps the sum exact: 2000000000 plus 2000000000 would overflow
    // an int.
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
    // An empty output path counts as standard output, so --svg - is refused both without -o and
    // with -o -, where picture and matches would mix in one stream.
    const bool csvToStandardOutput = output.empty() || isStandardStream(output);
    if (isStandardStream(svg) && csvToStandardOutput)
        throw UsageError("--svg - writes the picture to standard output: give the matches a file with -o");
}

namespace {

bool namesAFile(const NamedFile& f) { return !f.path.empty() && !isStandardStream(f.path); }

bool isCharacterDevice(const std::string& path) {
    // The overload taking an error code does not throw; a path that cannot be examined counts as
    // no device.
    std::error_code error;
    return std::filesystem::is_character_file(path, error);
}

// Whether two paths name one file: an existing file by its device and inode,
// one still to be made by its folder's canonical path and its name.
bool sameFile(const std::string& a, const std::string& b) {
    namespace fs = std::filesystem;
    std::error_code error;
    const bool aExists = fs::exists(a, error), bExists = fs::exists(b, error);
    // A file that exists and one that does not cannot be the same.
    if (aExists != bExists) return false;
    // Comparing the files rather than the spelling also catches symbolic and hard links.
    if (aExists) return fs::equivalent(a, b, error);
    const auto whereMade = [](const fs::path& p) {
        std::error_code ignored;
        // Made absolute first because a bare name has no parent path. In /work, both m.csv and
        // ./m.csv come out as /work/m.csv.
        const fs::path absolute = fs::absolute(p, ignored);
        return fs::weakly_canonical(absolute.parent_path(), ignored) / absolute.filename();
    };
    return whereMade(a) == whereMade(b);
}

}  // namespace

void checkDistinctFiles(const std::vector<NamedFile>& inputs, const std::vector<NamedFile>& outputs) {
    for (std::size_t o = 0; o < outputs.size(); ++o) {
        // Devices such as /dev/null are skipped, so several outputs may be discarded there.
        if (!namesAFile(outputs[o]) || isCharacterDevice(outputs[o].path)) continue;
        for (const NamedFile& input : inputs)
            if (namesAFile(input) && sameFile(outputs[o].path, input.path))
                throw UsageError(outputs[o].role + " " + outputs[o].path + " names " + input.role + " (" +
                                 input.path + "), which it would overwrite; write it to another file");
        // Comparing with earlier outputs only tests each pair once and never an output against
        // itself. Two inputs may name one file, as reading it twice does no harm.
        for (std::size_t earlier = 0; earlier < o; ++earlier)
            if (namesAFile(outputs[earlier]) && sameFile(outputs[o].path, outputs[earlier].path))
                throw UsageError(outputs[earlier].role + " and " + outputs[o].role + " name the same file (" +
                                 outputs[o].path + "); give each output a file of its own");
    }
}

// Only exactly 1 takes the singular; 0 takes the plural.
std::string counted(long long count, const std::string& singular, const std::string& plural) {
    return std::to_string(count) + " " + (count == 1 ? singular : plural);
}

}  // namespace cli
