// Turning a fuzzer's bytes into a call of a MEX file, and judging how the
// call ended. Shared by the libFuzzer targets and by the tests that replay
// their committed corpus.
//
// The bytes, read in order (missing bytes read as 0):
//   1 byte   number of inputs: below 200 the documented count, else
//            (byte - 200) mod (count + 3)
//   1 byte   number of outputs, the same way
//   1 byte   flags: bit 0 set leaves a rejected call by a long jump
//   per input:
//     1 byte  kind mod 9: double, int32, single, uint32, logical, char,
//             sparse double, complex double, complex int32
//     1 byte  rows, 1 byte columns: below 240 the byte mod 13; from 240 on a
//             huge size (2^31 - 1, 2^31, 2^32 + 3, 3e9, 2^40), kept only when
//             the other dimension is 0, since a real array of that size cannot
//             be made here (otherwise the byte mod 13)
//     1 byte  per element of a double or int32 input, a value code (see
//             doubleFromCode and int32FromCode); for a char input of one
//             row, a word out of a list of option names and values
// An iteration limit of dravel above 100 is lowered to 100 (see decodeCall).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "embedded_host.h"

namespace fuzzing {

struct DecodedCall {
    int nlhs = 0;
    embedded::RaiseMode mode = embedded::RaiseMode::Throw;
    std::vector<embedded::ArrayPtr> inputs;
};

// The documented numbers of inputs and outputs of `function`.
int documentedInputs(const std::string& function);
int documentedOutputs(const std::string& function);

double doubleFromCode(std::uint8_t code);
std::int32_t int32FromCode(std::uint8_t code);

DecodedCall decodeCall(const std::string& function, const std::uint8_t* data, std::size_t size);

// Makes the call and checks how it ended: either a normal return with every
// requested output of the documented shape, or an error whose text is one
// line ending in exactly one newline, with nothing created. No input may
// change. Returns "" or a description of the finding.
std::string judgeCall(const std::string& function, const embedded::MexModule& module,
                      const DecodedCall& call);

}  // namespace fuzzing
