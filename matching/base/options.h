// The pipeline's settings as the front ends name them, with the range each
// may take: one table for the program's options, Python's keywords and
// MATLAB's name-value pairs, so that all three accept and refuse the same
// values and a message can name an option in the caller's own words.
#pragma once

#include <cstddef>
#include <string>
#include <vector>
#include <variant>

#include "base/parameters.h"

namespace matching {

// How a front end writes an option with its value.
enum class FrontEnd { Program, Python, Matlab };

using ParameterField =
    std::variant<int PipelineParameters::*, double PipelineParameters::*, bool PipelineParameters::*>;

struct PipelineOption {
    // The names: the program's option (for a flag, the flag that sets
    // `flagSets`), Python's keyword, MATLAB's name (matched without regard
    // to case).
    const char* program;
    const char* python;
    const char* matlab;
    // Former names, still accepted; null where there is none.
    const char* oldProgram;
    const char* oldPython;
    const char* oldMatlab;
    ParameterField field;
    double lowest, highest;
    const char* help;  // the program's help text
    bool flagSets = true;
    // For an option that names one of a few choices (an integer field, the
    // index of its name): the names, ending with a null.
    const char* const* choices = nullptr;

    bool isInteger() const { return std::holds_alternative<int PipelineParameters::*>(field); }
    bool isFlag() const { return std::holds_alternative<bool PipelineParameters::*>(field); }
};

extern const PipelineOption kPipelineOptions[];
extern const std::size_t kPipelineOptionCount;

// The program's settings of its pictures (`--svg`), which Python and MATLAB
// do not draw: flags in a table of their own, beside the pipeline's.
struct PictureSettings {
    bool yDown = false;  // image coordinates: y grows downward, as pixel rows do
};

struct PictureOption {
    const char* program;  // the flag that sets the field
    bool PictureSettings::*field;
    const char* help;
};

extern const PictureOption kPictureOptions[];
extern const std::size_t kPictureOptionCount;

// The option of that Python keyword, or of that MATLAB name in any case,
// current or former; null when there is none. `spelled`, when given, gets
// the table's spelling of the name found (the former one for a former name).
const PipelineOption* findPythonOption(const std::string& keyword, const char** spelled = nullptr);
const PipelineOption* findMatlabOption(const std::string& name, const char** spelled = nullptr);

// The name among `names` nearest `word`, for a "did you mean": within 2
// edits (insertions, deletions, substitutions), ignoring case, hyphens and
// underscores, the first of equally near ones; empty where none is.
std::string nearestName(const std::string& word, const std::vector<std::string>& names);

// The option that sets `field`.
const PipelineOption& optionOf(ParameterField field);

// The option with `value` as `frontEnd` writes it: "--neighbours 5",
// "neighbours=5", "'Neighbours', 5"; a flag set true: "--allow-mirror",
// "allow_mirror=True", "'AllowMirror', true".
std::string optionText(FrontEnd frontEnd, const PipelineOption& option, double value = 1.0);

// What the option takes, as a message says it: "from 1 to 100000", "a finite
// number at least 0", "a finite number above 0".
std::string optionRange(const PipelineOption& option);

// Sets the option to `value` when it lies in range (an integer option takes
// whole numbers only); otherwise leaves `parameters` as they were and returns
// false.
bool setOption(PipelineParameters& parameters, const PipelineOption& option, double value);

// A choice option set by name: false, and `parameters` unchanged, for a
// name that is none of its choices.
bool setChoice(PipelineParameters& parameters, const PipelineOption& option, const std::string& name);

// Its choices as a message lists them: "'similarity', 'affine' or 'auto'".
std::string choiceList(const PipelineOption& option);

}  // namespace matching
