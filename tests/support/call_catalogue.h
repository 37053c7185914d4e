// A catalogue of calls of every MEX file, accepted and rejected ones
// mixed: the reference calls, then calls that each fail a different check
// with a different message. Tests that replay calls under load or under
// failure injection take them from here.
#pragma once

#include <string>
#include <vector>

#include "embedded_host.h"

struct CataloguedCall {
    std::string function;
    std::string label;
    int nlhs = 0;
    std::vector<embedded::ArrayPtr> inputs;

    std::vector<const mxArray*> inputPointers() const;
};

std::vector<CataloguedCall> callCatalogue();

// What a call gave, in a form that compares exactly: failed or not, the error
// text, and each output's class, size and bytes.
struct CallOutcome {
    bool failed = false;
    std::string error;
    std::vector<std::string> outputs;  // "rows x cols:" followed by the raw bytes

    bool operator==(const CallOutcome& other) const {
        return failed == other.failed && error == other.error && outputs == other.outputs;
    }
};

CallOutcome outcomeOf(const embedded::CallResult& result);
