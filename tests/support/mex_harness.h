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
