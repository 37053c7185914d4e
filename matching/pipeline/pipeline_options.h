// The pipeline's settings as the front ends name them, with the range each
// may take: one table for Python's keywords and MATLAB's name-value pairs, so
// that both accept and refuse the same values in the same words.
#pragma once

#include <cstddef>
#include <string>
#include <variant>

#include "base/parameters.h"

namespace matching {

struct PipelineOption {
    const char* python;  // Python's keyword
    const char* matlab;  // MATLAB's name, matched without regard to case
    std::variant<int PipelineParameters::*, double PipelineParameters::*, bool PipelineParameters::*> field;
    double lowest, highest;

    bool isInteger() const { return std::holds_alternative<int PipelineParameters::*>(field); }
    bool isFlag() const { return std::holds_alternative<bool PipelineParameters::*>(field); }
};

extern const PipelineOption kPipelineOptions[];
extern const std::size_t kPipelineOptionCount;

// The option of that Python keyword, or of that MATLAB name in any case; null
// when there is none.
const PipelineOption* findPythonOption(const std::string& keyword);
const PipelineOption* findMatlabOption(const std::string& name);

// What the option takes, as a message says it: "from 1 to 100000", "a finite
// number at least 0", "a finite number above 0".
std::string optionRange(const PipelineOption& option);

// Sets the option to `value` when it lies in range (an integer option takes
// whole numbers only); otherwise leaves `parameters` as they were and returns
// false.
bool setOption(PipelineParameters& parameters, const PipelineOption& option, double value);

}  // namespace matching
