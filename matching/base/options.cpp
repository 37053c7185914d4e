/*
 * Holds the settings table and the functions that look up a row, write it as text and apply it to
 * a PipelineParameters. A row reaches its setting through a pointer to member, so one setter
 * serves int, double and bool fields alike. A front end finds the row by name, then passes it with
 * a value to setOption, or with a choice's name to setChoice; both test before they write, so a
 * refused value changes nothing. The text functions turn the same row into wording for messages,
 * and nearestName proposes a spelling when a lookup finds none.
 */
#include "base/options.h"

#include <algorithm>
#include <cctype>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <vector>

namespace matching {

// Row order matters in lookups, since the first match wins, and row 0 doubles as optionOf's
// fallback. An integer row's bounds must fit an int, because setOption casts after testing only
// them. For a row with choices the bounds must also span the indices of its names: setChoice
// stores the index without consulting them.
const PipelineOption kPipelineOptions[] = {
    {"--triangles-per-point", "triangles_per_point", "TrianglesPerPoint", nullptr, nullptr, nullptr,
     &PipelineParameters::trianglesPerPoint, 0, 1000,
     "random triangles per point of set 1; 0: chosen from the set sizes"},
    {"--neighbours", "neighbours", "Neighbours", nullptr, nullptr, nullptr, &PipelineParameters::neighbours, 0, 1000,
     "nearest set-2 descriptors per triangle; 0: chosen from the set sizes"},
    {"--scale", "scale", "Scale", nullptr, nullptr, nullptr, &PipelineParameters::affinityScale, 0, DBL_MAX,
     "affinity exp(-d^2/scale); 0: the mean d^2 of all kept descriptors"},
    {"--power-start", "power_start", "PowerStart", nullptr, nullptr, nullptr, &PipelineParameters::powerStart,
     DBL_MIN, DBL_MAX, "uniform start of the power iteration, added in every iteration"},
    {"--allow-mirror", "allow_mirror", "AllowMirror", nullptr, nullptr, nullptr, &PipelineParameters::allowMirror, 0,
     1, "also match set 2 mirrored and keep the orientation that scores higher"},
    {"--no-refine", "refine", "Refine", nullptr, nullptr, nullptr, &PipelineParameters::refine, 0, 1,
     "keep the matcher's matching, without the local search on the third-order score", false},
    {"--no-polish", "polish", "Polish", nullptr, nullptr, nullptr, &PipelineParameters::polish, 0, 1,
     "keep the search's matching, every point of the smaller set paired, without the reassignment under the "
     "similarity it implies (which leaves out points with no partner near their image)", false},
    {"--no-similarity-first", "similarity_first", "SimilarityFirst", nullptr, nullptr, nullptr,
     &PipelineParameters::similarityFirst, 0, 1,
     "where the smaller set has up to 60 points, match over every candidate, also where a similarity found first "
     "places it far beyond chance (by default the candidates that similarity proposes are matched then)",
     false},
    {"--transform-model", "transform_model", "TransformModel", nullptr, nullptr, nullptr,
     &PipelineParameters::transformModel, 0, 4,
     "after the polish, the model the matching is reassigned under: similarity, affine, homography, warp (a "
     "thin-plate spline), or auto (a richer one where it explains the points better than its freedom allows)",
     true, kTransformModelNames},
    {"--walk-iterations", "walk_iterations", "WalkIterations", "--iterations", "iterations", "Iterations",
     &PipelineParameters::walkIterations, 1, 100000, "iteration limit of the random walk"},
    {"--walk-alpha", "walk_alpha", "WalkAlpha", "--alpha", "alpha", "Alpha", &PipelineParameters::walkAlpha, 0, 1,
     "weight of the random walk against the jump"},
    {"--power-mode", "power_mode", "PowerMode", "--mode", "mode", "Mode", &PipelineParameters::powerMode, 0, 3,
     "power iteration's normalisation: 0 global, 2 stripe sweeps, 1 or 3 one block pass"},
    {"--power-weighted", "power_weighted", "PowerWeighted", "--weighted", "weighted", "Weighted",
     &PipelineParameters::powerWeighted, 0, 1, "power iteration: 1 weighted, 0 plain"},
    {"--threads", "threads", "Threads", nullptr, nullptr, nullptr, &PipelineParameters::threads, 0, 1024,
     "threads of one match, with the same result whatever their number; 0: every processor the process may use"},
    {"--all-triples-max-points", "all_triples_max_points", "AllTriplesMaxPoints", nullptr, nullptr, nullptr,
     &PipelineParameters::allTriplesMaxPoints, 0, kAllTriplesMaxPoints,
     "the largest set 2 whose every triangle is described; a larger one's are sampled"},
    {"--sampled-descriptors", "sampled_descriptors", "SampledDescriptors", nullptr, nullptr, nullptr,
     &PipelineParameters::sampledDescriptors, 1e3, 1e9,
     "budget of set-2 descriptors when its triangles are sampled (memory: about 16 bytes each)"},
    {"--quiet", "progress", "Progress", nullptr, nullptr, nullptr, &PipelineParameters::showProgress, 0, 1,
     "no progress bar (shown on a terminal once the work takes over a second) and no summary line on standard "
     "error",
     false},
};

// Taken here because the header declares the array without a bound, so std::size would not compile
// in other sources.
const std::size_t kPipelineOptionCount = std::size(kPipelineOptions);

const PictureOption kPictureOptions[] = {
    {"--y-down", &PictureSettings::yDown,
     "draw y growing downward, for image coordinates (pixel rows); default: y up, as in a plot"},
};

const std::size_t kPictureOptionCount = std::size(kPictureOptions);

namespace {

// The option whose current or former name `same` takes for the one asked.
template <class Same>
const PipelineOption* findOption(const char* PipelineOption::*current, const char* PipelineOption::*former,
                                 Same same, const char** spelled) {
    // Walks the table in order and tries each row's current name before its former one; a null
    // former name is skipped before `same` could read it.
    for (const PipelineOption& option : kPipelineOptions)
        for (const char* name : {option.*current, option.*former})
            if (name && same(name)) {
                // The pointer goes to the table's own string, not the caller's, so it outlives the
                // call. When nothing matches, `spelled` is left as it was, so callers should test
                // the result first.
                if (spelled) *spelled = name;
                return &option;
            }
    return nullptr;
}

std::string lowerCase(const std::string& text) {
    std::string out;
    // std::tolower is undefined for negative values other than EOF, which a plain char can hold
    // for bytes above 127; hence the cast to unsigned char.
    for (const char c : text) out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

}  // namespace

const PipelineOption* findPythonOption(const std::string& keyword, const char** spelled) {
    return findOption(&PipelineOption::python, &PipelineOption::oldPython,
                      [&](const char* name) { return keyword == name; }, spelled);
}

const PipelineOption* findMatlabOption(const std::string& name, const char** spelled) {
    const std::string asked = lowerCase(name);
    // Both sides are lowered, so 'walkalpha' finds WalkAlpha, and `spelled` still receives the
    // table's capitals.
    return findOption(&PipelineOption::matlab, &PipelineOption::oldMatlab,
                      [&](const char* known) { return asked == lowerCase(known); }, spelled);
}

const PipelineOption& optionOf(ParameterField field) {
    // Comparing the variants compares the held alternative first and then the member pointer, so
    // an int field can't match a double one.
    for (const PipelineOption& option : kPipelineOptions)
        if (option.field == field) return option;
    return kPipelineOptions[0];  // every field of the table is in it
}

std::string optionText(FrontEnd frontEnd, const PipelineOption& option, double value) {
    if (option.isFlag()) {
        const bool on = value != 0.0;
        switch (frontEnd) {
            // The program writes a flag by its name alone, so `value` plays no part here.
            case FrontEnd::Program: return option.program;
            case FrontEnd::Python: return std::string(option.python) + (on ? "=True" : "=False");
            case FrontEnd::Matlab: return "'" + std::string(option.matlab) + (on ? "', true" : "', false");
        }
    }
    char number[32];
    // Fifteen significant digits give decimal settings back as typed: 0.1 prints as 0.1, where
    // seventeen would show its binary rounding. The longest such text fits the 32 characters.
    std::snprintf(number, sizeof number, "%.15g", value);
    switch (frontEnd) {
        case FrontEnd::Program: return std::string(option.program) + " " + number;
        case FrontEnd::Python: return std::string(option.python) + "=" + number;
        case FrontEnd::Matlab: break;
    }
    return "'" + std::string(option.matlab) + "', " + number;
}

std::string optionRange(const PipelineOption& option) {
    const auto number = [](double v) {
        std::string text = std::to_string(v);
        // std::to_string writes six decimals, so 1000 arrives as "1000.000000". Cutting the zeros
        // stops at the point and leaves "1000.", whose point goes next; the zeros before the point
        // survive.
        text.erase(text.find_last_not_of('0') + 1);
        if (text.back() == '.') text.pop_back();
        return text;
    };
    // Tested before the open-ended case below, because DBL_MIN in six decimals would print as 0
    // and wrongly admit zero.
    if (option.lowest == DBL_MIN && option.highest == DBL_MAX) return "a finite number above 0";
    if (option.highest == DBL_MAX) return "a finite number at least " + number(option.lowest);
    return "from " + number(option.lowest) + " to " + number(option.highest);
}

bool setOption(PipelineParameters& parameters, const PipelineOption& option, double value) {
    if (!(value >= option.lowest && value <= option.highest)) return false;  // NaN fails too
    // Without this the cast below would quietly truncate, turning 2.5 iterations into 2.
    if (option.isInteger() && value != std::floor(value)) return false;
    // The visitor is compiled once per field type, and `Value` is the type of the member pointed
    // to. For a bool, any nonzero value in range becomes true.
    std::visit(
        [&](auto field) {
            using Value = std::remove_reference_t<decltype(parameters.*field)>;
            parameters.*field = static_cast<Value>(value);
        },
        option.field);
    return true;
}

namespace {

// Edits (insertions, deletions, substitutions) from a to b.
std::size_t editDistance(const std::string& a, const std::string& b) {
    // One row of the usual edit table is enough: before pass i, row[j] is the distance from the
    // first i - 1 characters of a to the first j of b. Initially that is j insertions.
    std::vector<std::size_t> row(b.size() + 1);
    for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        // `diagonal` keeps the previous row's entry at j - 1, which the pass has already
        // overwritten. From "alfa" to "alpha" the first a's match, so row[1] becomes min(2, 2, 0)
        // = 0; the final result is 2, one substitution and one insertion.
        std::size_t diagonal = row[0];
        row[0] = i;
        for (std::size_t j = 1; j <= b.size(); ++j) {
            const std::size_t above = row[j];
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
            diagonal = above;
        }
    }
    return row[b.size()];
}

// Reduces the front ends' spellings to one form: "--walk-alpha", "walk_alpha" and "WalkAlpha" all
// become "walkalpha".
std::string plainName(const std::string& name) {
    std::string plain;
    for (const char c : name)
        if (c != '-' && c != '_') plain += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return plain;
}

}  // namespace

std::string nearestName(const std::string& word, const std::vector<std::string>& names) {
    const std::string asked = plainName(word);
    std::string best;
    // Starting at 3 with a strict comparison admits distances up to 2 and keeps the earlier of two
    // equal names. "neighbors" is 1 from "neighbours" and is proposed.
    std::size_t bestDistance = 3;
    for (const std::string& name : names) {
        const std::size_t d = editDistance(asked, plainName(name));
        if (d < bestDistance) {
            bestDistance = d;
            // The name is kept as the caller listed it, not in its plain form, so a message can
            // quote it directly.
            best = name;
        }
    }
    return best;
}

bool setChoice(PipelineParameters& parameters, const PipelineOption& option, const std::string& name) {
    // The integer test also protects the std::get below, which throws when the variant holds
    // another field type.
    if (!option.choices || !option.isInteger()) return false;
    // The comparison is exact, case included, and the loop relies on the null that ends the list.
    for (int k = 0; option.choices[k]; ++k)
        if (name == option.choices[k]) {
            parameters.*std::get<int PipelineParameters::*>(option.field) = k;
            return true;
        }
    return false;
}

std::string choiceList(const PipelineOption& option) {
    std::string text;
    // Counted first because the separator before the last name differs. With three names the
    // separators are none, ", " and " or "; a single name gets none, as k == 0 is tested first. An
    // option without choices yields an empty text.
    int count = 0;
    while (option.choices && option.choices[count]) ++count;
    for (int k = 0; k < count; ++k)
        text += (k == 0 ? "" : k + 1 == count ? " or " : ", ") + std::string("'") + option.choices[k] + "'";
    return text;
}

}  // namespace matching
