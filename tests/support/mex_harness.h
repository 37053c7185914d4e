// Calling the built MEX files through the embedded host in tests.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "embedded_host.h"

// The built MEX file of a MATLAB function, loaded once per test program.
const embedded::MexModule& mexModule(const std::string& function);

// Calls the MEX file and checks that no input was written.
embedded::CallResult callMex(const std::string& function, int nlhs,
                             const std::vector<const mxArray*>& inputs,
                             embedded::RaiseMode mode = embedded::RaiseMode::Throw);

// Every element equal bit for bit, except that any NaN matches any NaN.
::testing::AssertionResult sameDoubles(const std::vector<double>& actual,
                                       const std::vector<double>& expected);

// The text that `action` raised through mexErrMsgTxt, or "" if it returned.
std::string raisedText(const std::function<void()>& action);

std::vector<const mxArray*> pointersOf(const std::vector<embedded::ArrayPtr>& arrays);

// A valid call of dravel or sunmere on a 3 x 3 assignment with 2, 1 and 4
// entries of order 1, 2 and 3, followed by the given control scalars.
std::vector<embedded::ArrayPtr> affinityListCall(const std::vector<double>& controls);

// How a rejected call departs from a valid one: it edits the inputs and the
// number of outputs requested.
using CallChange = std::function<void(std::vector<embedded::ArrayPtr>&, int&)>;

// One row of a table of rejected calls, named so that a failure says which.
struct RejectedCall {
    const char* name;
    CallChange change;
    const char* message;  // exactly as handed to mexErrMsgTxt
};

void PrintTo(const RejectedCall& call, std::ostream* os);

// The change that replaces input `index` (zero-based) with make().
CallChange replaceInput(int index, std::function<embedded::ArrayPtr()> make);

// Applies the change to a valid call, makes it, and checks that it raised
// exactly the expected message, created no array and wrote no input.
void expectRejected(const std::string& function, std::vector<embedded::ArrayPtr> validInputs, int validNlhs,
                    const RejectedCall& call, embedded::RaiseMode mode = embedded::RaiseMode::Throw);

// Names the instances of a table of rejected calls after their rows.
inline std::string rejectedCallName(const ::testing::TestParamInfo<RejectedCall>& info) {
    return info.param.name;
}
