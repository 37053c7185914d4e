/*
 * Drives the settings from one table that ties a Python keyword, a MATLAB name and an inclusive
 * range to a member of PipelineParameters. A caller looks an entry up by either name and hands it
 * to setOption, which checks the value before writing it through the member pointer. When that
 * refuses, optionRange words the same bounds for a message.
 */
#include "pipeline/pipeline_options.h"

#include <cctype>
#include <cfloat>
#include <cmath>

namespace matching {

const PipelineOption kPipelineOptions[] = {
    {"triangles_per_point", "TrianglesPerPoint", &PipelineParameters::trianglesPerPoint, 0, 1000},
    {"neighbours", "Neighbours", &PipelineParameters::neighbours, 0, 1000},
    {"scale", "Scale", &PipelineParameters::affinityScale, 0, DBL_MAX},
    {"power_start", "PowerStart", &PipelineParameters::powerStart, DBL_MIN, DBL_MAX},
    {"allow_mirror", "AllowMirror", &PipelineParameters::allowMirror, 0, 1},
    {"refine", "Refine", &PipelineParameters::refine, 0, 1},
    {"polish", "Polish", &PipelineParameters::polish, 0, 1},
    {"iterations", "Iterations", &PipelineParameters::walkIterations, 1, 100000},
    {"alpha", "Alpha", &PipelineParameters::walkAlpha, 0, 1},
    {"mode", "Mode", &PipelineParameters::powerMode, 0, 3},
    {"weighted", "Weighted", &PipelineParameters::powerWeighted, 0, 1},
    {"all_triples_max_points", "AllTriplesMaxPoints", &PipelineParameters::allTriplesMaxPoints, 0,
     kAllTriplesMaxPoints},
    {"sampled_descriptors", "SampledDescriptors", &PipelineParameters::sampledDescriptors, 1e3, 1e9},
};

// Counted here because the header declares the array without a size, so std::size works only where
// the table is defined.
const std::size_t kPipelineOptionCount = std::size(kPipelineOptions);

const PipelineOption* findPythonOption(const std::string& keyword) {
    for (const PipelineOption& option : kPipelineOptions)
        if (keyword == option.python) return &option;
    return nullptr;
}

const PipelineOption* findMatlabOption(const std::string& name) {
    const auto lower = [](const std::string& text) {
        std::string out;
        // std::tolower is undefined for negative values, which a plain char can hold.
        for (const char c : text) out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return out;
    };
    for (const PipelineOption& option : kPipelineOptions)
        if (lower(name) == lower(option.matlab)) return &option;
    return nullptr;
}

std::string optionRange(const PipelineOption& option) {
    const auto number = [](double v) {
        std::string text = std::to_string(v);
        // 1000 prints as "1000.000000"; the zeros go up to the point, then the point, leaving
        // "1000".
        text.erase(text.find_last_not_of('0') + 1);
        if (text.back() == '.') text.pop_back();
        return text;
    };
    // Tested first: DBL_MIN would otherwise print as "0" and wrongly admit zero.
    if (option.lowest == DBL_MIN && option.highest == DBL_MAX) return "a finite number above 0";
    if (option.highest == DBL_MAX) return "a finite number at least " + number(option.lowest);
    return "from " + number(option.lowest) + " to " + number(option.highest);
}

bool setOption(PipelineParameters& parameters, const PipelineOption& option, double value) {
    // A highest of DBL_MAX still refuses infinity.
    if (!(value >= option.lowest && value <= option.highest)) return false;  // NaN fails too
    if (option.isInteger() && value != std::floor(value)) return false;
    // The visit picks the field's type; nothing is written until both checks have passed.
    std::visit(
        [&](auto field) {
            using Value = std::remove_reference_t<decltype(parameters.*field)>;
            parameters.*field = static_cast<Value>(value);
        },
        option.field);
    return true;
}

}  // namespace matching
