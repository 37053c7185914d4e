// MATLAB entry point of match_points:
//   [match, confidence, info] = match_points(P1, P2, Name, Value, ...)
// The pipeline of `graphmatch match` over two n x 2 point sets, with the
// program's settings as name-value pairs (names in any case).
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <exception>
#include <new>
#include <random>
#include <iterator>
#include <string>
#include <vector>

#include "argument_checks.h"
#include "host_interrupt.h"
#include "match_points_arguments.h"
#include "memory/out_of_memory.h"
#include "mex_api.h"
#include "pipeline/match_point_sets.h"
#include "pipeline/match_report.h"
#include "base/options.h"
#include "point_set_matching.h"

namespace {

// The message identifiers of match_points' errors, one for each kind of
// failure (listed in its help text); the texts are the same with or without.
constexpr char kBadCall[] = "graphmatch:match_points:badCall";          // numbers of inputs and outputs
constexpr char kBadPoints[] = "graphmatch:match_points:badPoints";      // P1 or P2
constexpr char kBadOption[] = "graphmatch:match_points:badOption";      // a name-value pair
constexpr char kOutOfMemory[] = "graphmatch:match_points:outOfMemory";  // the pipeline's memory ran out
constexpr char kFailed[] = "graphmatch:match_points:failed";            // anything else

// The identifier of a report's warning: "graphmatch:match_points:" and its
// code as one component of a MATLAB identifier, each hyphen dropped and the
// letter after it capitalised ("low-confidence": lowConfidence).
std::string warningIdentifier(const std::string& code) {
    std::string identifier = "graphmatch:match_points:";
    bool capital = false;
    for (const char c : code) {
        if (c == '-') {
            capital = true;
            continue;
        }
        identifier += capital ? static_cast<char>(std::toupper(static_cast<unsigned char>(c))) : c;
        capital = false;
    }
    return identifier;
}

// The report's warnings as the host is handed them, held in mexFunction's
// frame like the error text: a warning that the user made an error
// (warning('error', identifier)) leaves the call from inside
// mexWarnMsgIdAndTxt, which a long-jump host does without destructors.
struct WarningTexts {
    static constexpr std::size_t kMost = 16;       // a report gives fewer
    static constexpr std::size_t kCapacity = 1024;  // each text is a few lines
    struct Entry {
        char identifier[64];
        char text[kCapacity];
    };
    Entry entries[kMost];
    std::size_t count = 0;

    // Copies both texts; a longer one is cut, never overrun.
    void add(const std::string& identifier, const std::string& text) {
        if (count == kMost) return;
        Entry& entry = entries[count++];
        std::snprintf(entry.identifier, sizeof entry.identifier, "%s", identifier.c_str());
        std::snprintf(entry.text, sizeof entry.text, "%s", text.c_str());
    }
};

// A refusal of the caller's arguments, with its identifier and message.
struct Refused {
    const char* identifier;
    std::string message;
};

struct Request {
    matching::PipelineParameters parameters;
    matching::Method method = matching::Method::RandomWalk;
    std::uint64_t seed = 1;
    double minConfidence = 0.0;
};

std::string lowered(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// A real, full 1 x 1 double or logical: the only values a numeric option takes.
double scalarValue(const mxArray* value, const std::string& name) {
    const bool scalar = mexapi::rowsOf(value) == 1 && mexapi::colsOf(value) == 1 && !mexapi::isSparse(value) &&
                        !mexapi::isComplex(value);
    if (scalar && mexapi::isLogical(value)) return mexapi::firstLogicalOf(value) ? 1.0 : 0.0;
    if (scalar && mexapi::isDouble(value)) return *mexapi::dataOf(value);
    throw Refused{kBadOption, "option '" + name + "' should be a real scalar."};
}

// "Method, Seed, MinConfidence, ... and SampledDescriptors": every name a
// call may give.
std::vector<std::string> optionList() {
    std::vector<std::string> names{"Method", "Seed", "MinConfidence"};
    for (std::size_t k = 0; k < matching::kPipelineOptionCount; ++k) names.push_back(matching::kPipelineOptions[k].matlab);
    return names;
}

std::string optionNames() {
    const std::vector<std::string> names = optionList();
    std::string text;
    for (std::size_t k = 0; k < names.size(); ++k)
        text += (k == 0 ? "" : k + 1 == names.size() ? " and " : ", ") + names[k];
    return text;
}

// "unknown option 'Methd'; did you mean 'Method'? The options are ...".
std::string unknownOption(const std::string& name) {
    const std::string meant = matching::nearestName(name, optionList());
    return "unknown option '" + name + "'; " + (meant.empty() ? "" : "did you mean '" + meant + "'? ") +
           "the options are " + optionNames() + ".";
}

void readOption(Request& request, const std::string& name, const mxArray* value) {
    const std::string key = lowered(name);
    if (key == "method") {
        char text[16];
        if (!mexapi::isChar(value) || !mexapi::textOf(value, text, sizeof text) ||
            !matching::methodOfKey(lowered(text), request.method))
            throw Refused{kBadOption, "option 'Method' should be 'walk' or 'power'."};
        return;
    }
    if (key == "seed") {
        // Every whole number up to 2^53 is a double exactly, so the seed is
        // the program's --seed for the same number.
        const double seed = scalarValue(value, "Seed");
        if (!(seed >= 0 && seed <= 9007199254740992.0) || seed != std::floor(seed))
            throw Refused{kBadOption, "option 'Seed' should be a whole number from 0 to 2^53."};
        request.seed = static_cast<std::uint64_t>(seed);
        return;
    }
    if (key == "minconfidence") {
        const double level = scalarValue(value, "MinConfidence");
        if (!(level >= 0 && level <= 1)) throw Refused{kBadOption, "option 'MinConfidence' should be from 0 to 1."};
        request.minConfidence = level;
        return;
    }
    const char* spelled = nullptr;
    const matching::PipelineOption* option = matching::findMatlabOption(name, &spelled);
    if (!option) throw Refused{kBadOption, unknownOption(name)};
    const std::string shown = spelled;
    if (option->choices) {
        char text[32];
        if (!mexapi::isChar(value) || !mexapi::textOf(value, text, sizeof text) ||
            !matching::setChoice(request.parameters, *option, lowered(text)))
            throw Refused{kBadOption, "option '" + shown + "' should be " + matching::choiceList(*option) + "."};
        return;
    }
    const double number = scalarValue(value, shown);
    if (!matching::setOption(request.parameters, *option, number)) {
        if (option->isFlag()) throw Refused{kBadOption, "option '" + shown + "' should be true or false."};
        throw Refused{kBadOption, "option '" + shown + "' should be " +
                                      (option->isInteger() ? "a whole number " : "") +
                                      matching::optionRange(*option) + "."};
    }
}

Request readRequest(int nrhs, const mxArray* prhs[]) {
    Request request;
    if ((nrhs - 2) % 2 != 0) throw Refused{kBadOption, "options come in name-value pairs."};
    for (int k = 2; k < nrhs; k += 2) {
        char name[64];
        if (!mexapi::isChar(prhs[k]) || !mexapi::textOf(prhs[k], name, sizeof name))
            throw Refused{kBadOption, "argument number " + std::to_string(k + 1) + " should be an option name."};
        readOption(request, name, prhs[k + 1]);
    }
    return request;
}

// One point per row of an n x 2 column-major matrix.
matching::PointSet pointsOf(const mxArray* array, const char* name) {
    const std::size_t n = mexapi::rowsOf(array);
    const double* data = mexapi::dataOf(array);
    matching::PointSet set;
    set.xy.resize(2 * n);
    for (std::size_t i = 0; i < n; ++i) {
        set.xy[2 * i] = data[i];
        set.xy[2 * i + 1] = data[n + i];
    }
    if (const std::string problem = matching::pointSetProblem(set); !problem.empty())
        throw Refused{kBadPoints, std::string(name) + ": " + problem + "."};
    return set;
}

mxArray* column(const std::vector<double>& values) {
    mxArray* array = mexapi::createMatrix(static_cast<std::int32_t>(values.size()), 1);
    if (!values.empty()) std::memcpy(mexapi::dataOf(array), values.data(), sizeof(double) * values.size());
    return array;
}

// The report as a MATLAB struct: the fitted similarity, its residual, the
// score, and the warnings as a 1 x k struct array of code, text and
// identifier.
mxArray* infoOf(const matching::MatchReport& report, const Request& request) {
    const char* fields[] = {"score",    "scale",       "rotation", "translation", "mirrored",
                            "residual", "pairsFitted", "warnings", "method",      "seed",
                            "polished", "model",       "matched",  "unmatched", "modelMatrix",
                            "warpLargest", "warpMedian", "modelResidual"};
    mxArray* info = mexapi::createStructs(1, static_cast<int>(std::size(fields)), fields);
    const auto set = [&](const char* name, mxArray* value) { mexapi::setField(info, 0, name, value); };
    set("score", mexapi::createScalar(report.score));
    set("scale", mexapi::createScalar(report.scale));
    set("rotation", mexapi::createScalar(report.rotation));
    mxArray* translation = mexapi::createMatrix(1, 2);
    mexapi::dataOf(translation)[0] = report.tx;
    mexapi::dataOf(translation)[1] = report.ty;
    set("translation", translation);
    set("mirrored", mexapi::createLogical(report.mirrored));
    set("polished", mexapi::createLogical(report.polished));
    set("residual", mexapi::createScalar(report.residual));
    set("pairsFitted", mexapi::createScalar(report.pairsFitted));
    set("model", mexapi::createText(report.model));
    mxArray* matrix = mexapi::createMatrix(report.modelMatrix.empty() ? 0 : 3, report.modelMatrix.empty() ? 0 : 3);
    for (std::size_t k = 0; k < report.modelMatrix.size(); ++k)
        mexapi::dataOf(matrix)[(k % 3) * 3 + k / 3] = report.modelMatrix[k];  // column-major
    set("modelMatrix", matrix);
    set("warpLargest", mexapi::createScalar(report.warpLargest));
    set("warpMedian", mexapi::createScalar(report.warpMedian));
    set("modelResidual", mexapi::createScalar(report.modelResidual));
    set("matched", mexapi::createScalar(report.matched));
    mxArray* unmatched = mexapi::createMatrix(1, 2);
    mexapi::dataOf(unmatched)[0] = report.unmatched[0];
    mexapi::dataOf(unmatched)[1] = report.unmatched[1];
    set("unmatched", unmatched);
    const char* warningFields[] = {"code", "text", "identifier"};
    const auto count = static_cast<std::int32_t>(report.warnings.size());
    mxArray* warnings = mexapi::createStructs(count, 3, warningFields);
    for (std::size_t k = 0; k < report.warnings.size(); ++k) {
        const matching::MatchWarning& warning = report.warnings[k];
        mexapi::setField(warnings, k, "code", mexapi::createText(warning.code.c_str()));
        mexapi::setField(warnings, k, "text", mexapi::createText(warning.text.c_str()));
        mexapi::setField(warnings, k, "identifier", mexapi::createText(warningIdentifier(warning.code).c_str()));
    }
    set("warnings", warnings);
    set("method", mexapi::createText(matching::methodKey(request.method)));
    set("seed", mexapi::createScalar(static_cast<double>(request.seed)));
    return info;
}

// 'Progress', true: a line on the command window as each stage of the match
// starts (the hook is called on the thread that entered the MEX file).
struct StageLines {
    std::string last;

    static void told(void* context, const char* stage, double) {
        auto* self = static_cast<StageLines*>(context);
        if (self->last == stage) return;
        self->last = stage;
        mexapi::printLine(("match_points: " + self->last).c_str());
    }
};

// Everything the call does between the argument checks and the outputs,
// the report's warnings copied into `warnings` for the caller to raise; on
// a refusal or a failure it fills `error` and `identifier` and returns false,
// with every C++ object it made already gone, so that the caller may raise;
// on an interrupt it sets `interrupted` and leaves `error` empty.
bool matchPoints(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[], ErrorText& error,
                 const char*& identifier, const graphmatch::InterruptHook& interrupt, bool& interrupted,
                 WarningTexts& warnings) {
    try {
        Request request = readRequest(nrhs, prhs);
        request.parameters.interrupt = interrupt;
        StageLines lines;
        if (request.parameters.showProgress) request.parameters.progress = {&StageLines::told, &lines};
        const matching::PointSet first = pointsOf(prhs[0], "P1"), second = pointsOf(prhs[1], "P2");
        if (const std::string problem = matching::pointSetsProblem(first, second); !problem.empty())
            throw Refused{kBadPoints, "P1 and P2: " + problem + "."};

        matching::MatchRequest asked;  // the same stream as `graphmatch match --seed`
        asked.method = request.method;
        asked.parameters = request.parameters;
        asked.seed = request.seed;
        asked.minConfidence = request.minConfidence;
        asked.frontEnd = matching::FrontEnd::Matlab;
        const matching::MatchedPointSets found = matching::matchPointSets(first, second, asked);
        const matching::MatchReport& report = found.report;

        const std::size_t n1 = found.matching.match.size();
        std::vector<double> match(n1), confidence(found.matching.confidence);
        for (std::size_t i = 0; i < n1; ++i)  // one-based; 0 where unmatched
            match[i] = found.matching.match[i] >= 0 ? found.matching.match[i] + 1.0 : 0.0;

        plhs[0] = column(match);
        if (nlhs > 1) plhs[1] = column(confidence);
        if (nlhs > 2) plhs[2] = infoOf(report, request);
        for (const matching::MatchWarning& warning : report.warnings)
            warnings.add(warningIdentifier(warning.code), warning.text);
        return true;
    } catch (const graphmatch::Interrupted&) {
        interrupted = true;
    } catch (const Refused& refused) {
        identifier = refused.identifier;
        error.set(refused.message);
    } catch (const matching::OutOfMemory& failed) {
        identifier = kOutOfMemory;
        error.set(failed.message(matching::FrontEnd::Matlab) + ".");
    } catch (const std::bad_alloc&) {
        identifier = kOutOfMemory;
        error.set("out of memory: the point sets are too large for this machine's memory.");
    } catch (const std::exception& failure) {
        identifier = kFailed;
        error.set(failure.what());
    }
    return false;
}

}  // namespace

void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
    checkCall(match_points_arguments::kSignature, nlhs, nrhs, prhs, ErrorIdentifiers{kBadCall, kBadPoints});
    ErrorText error;
    if (nlhs > 3) {
        error.set("at most 3 output arguments.");
        mexapi::raiseError(kBadCall, error.chars);
    }
    mexapi::HostInterrupt interrupt;
    bool interrupted = false;
    const char* identifier = kFailed;
    WarningTexts warnings;
    if (!matchPoints(nlhs, plhs, nrhs, prhs, error, identifier, interrupt.hook(), interrupted, warnings)) {
        if (interrupted) mexapi::raiseInterrupted();
        mexapi::raiseError(identifier, error.chars);
    }
    for (std::size_t k = 0; k < warnings.count; ++k)
        mexapi::warn(warnings.entries[k].identifier, warnings.entries[k].text);
}
