// The argument checks of the MEX entry points: a function's rules (see
// argument_rules.h) run over the call's mxArrays. A failed check raises a
// MATLAB error with the rule's one-line message and does not return.
#pragma once

#include <cstdint>

#include "argument_rules.h"
#include "mex_api.h"

// The most inputs a signature may describe.
constexpr std::int32_t kMaxDescribedInputs = 16;

// Returns once every rule of `signature` has passed for this call. No data
// pointer is asked of the host before the rules that need none have passed
// (Octave answers one for a complex array with a fresh copy, and for a range
// by making the whole array). With `indicesReadByCore`, the index rules are
// left to the entry point, whose core checks them as it reads.
void checkCall(const arguments::Signature& signature, std::int32_t nlhs, std::int32_t nrhs,
               const mxArray* prhs[], bool indicesReadByCore = false);
