// The argument checks of the MEX entry points: a function's rules (see
// argument_rules.h) run over the call's mxArrays. A failed check raises a
// MATLAB error with the rule's one-line message and does not return.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "argument_rules.h"
#include "mex_api.h"

// A message's text as the host is handed it (one line, ending in a line
// break), held in the frame that raises it: every host copies the text inside
// mexErrMsgTxt, so nothing has to outlive the raise, and a std::string that
// built it can be gone before a host that leaves by a long jump runs no
// destructor.
struct ErrorText {
    static constexpr std::size_t kCapacity = 512;  // every message is a short line
    char chars[kCapacity];

    // Copies `message` and its line break; a longer one is cut, never overrun.
    void set(const std::string& message) {
        const std::size_t length = message.size() < kCapacity - 1 ? message.size() : kCapacity - 2;
        std::memcpy(chars, message.data(), length);
        chars[length] = '\n';
        chars[length + 1] = '\0';
    }
};

// The most inputs a signature may describe.
constexpr std::int32_t kMaxDescribedInputs = 16;

// Returns once every rule of `signature` has passed for this call. No data
// pointer is asked of the host before the rules that need none have passed
// (Octave answers one for a complex array with a fresh copy, and for a range
// by making the whole array). With `indicesReadByCore`, the index rules are
// left to the entry point, whose core checks them as it reads.
void checkCall(const arguments::Signature& signature, std::int32_t nlhs, std::int32_t nrhs,
               const mxArray* prhs[], bool indicesReadByCore = false);

// The message identifiers of a function's argument errors: one for the
// numbers of inputs and outputs, one for a rule about an argument.
struct ErrorIdentifiers {
    const char* call;
    const char* argument;
};

// checkCall for a function whose errors carry identifiers (match_points);
// the four functions raise theirs with mexErrMsgTxt, without one.
void checkCall(const arguments::Signature& signature, std::int32_t nlhs, std::int32_t nrhs,
               const mxArray* prhs[], const ErrorIdentifiers& identifiers);
