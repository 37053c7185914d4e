// The reference calls in tests/data/*.json: inputs and exact expected outputs
// of each MEX function, doubles written as C99 hexadecimal strings.
#pragma once

#include <string>
#include <vector>

#include "array_json.h"
#include "embedded_host.h"

using ExpectedMatrix = array_json::Matrix;

struct ReferenceCase {
    std::string label;
    std::vector<embedded::ArrayPtr> inputs;
    std::vector<ExpectedMatrix> outputs;
    std::vector<ExpectedMatrix> outputs32;  // the 32-bit build's results, where they differ in kind

    std::vector<const mxArray*> inputPointers() const;
};

std::vector<ReferenceCase> loadReferenceCases(const std::string& function);

// The functions that have reference calls (a file in tests/data), by name.
std::vector<std::string> functionsWithReferenceCases();
