// Turning a fuzzer's bytes into a call of a MEX file, and judging how the
// call ended. Shared by the libFuzzer targets and by the tests that replay
// their committed corpus.
//
// The bytes, read in order (missing bytes read as 0):
//   1 byte   number of inputs: below 200 the documented count, else
//            (byte - 200) mod (count + 3)
//   1 byte   number of outputs, the same way
//   1 byte   flags: bit 0 set leaves a rejected call by a long jump; bits 1
//            to 3 all set select the large-shape mode (below): one value in
//            eight, since a large call costs about a hundred small ones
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
//
// In the large-shape mode the inputs are read in two passes:
//   per input: 1 byte kind (as above); rows, then columns, each 2 bytes: an
//            anchor (byte mod 12 of 0, 1024, 1290, 4096, 32768, 46341, 65536,
//            200000, 10^6, 2^31 - 1, 2^32, 2^40) plus a signed offset byte
//            (-128 .. 127, at least 0)
//   then per input with values, in order: for a double or int32 input 1
//            byte fill (bits 0-1 how: repeated, counting up, scattered,
//            every 64th entry only; bits 2-4 pattern length - 1), the
//            pattern's codes and a code for the last entry. Double codes are
//            as above; an index code below 64 is itself, from 64 to 191 it
//            names limit - 64 .. limit + 63, where limit is the count the
//            function's indices must stay below (the elements of X, of
//            tolbin's assignment, the points of ostrane's first set), from
//            192 on it is read as int32FromCode. A one-row char input reads
//            a word, as above.
// The inputs together hold at most a budget of elements per function (a
// larger input has its columns, or its rows, cut to fit), except that an
// input that the function refuses or ignores before reading it (more than
// 2^31 - 1 elements where the limit is checked first, inputs that are never
// read, all of tolbin's inputs after an index list with no rows) keeps its
// size with no storage. Sizes that would take seconds or gigabytes when
// accepted are lowered: ostrane's second set of 49 to 1290 points to 48
// points, match_points' sets of 601 to 200000 points to 600, dravel's
// iteration limit above 3 to 3. See large_shapes.cpp.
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

// Which shape mode the flags byte may select: both (as the bytes say), or
// one whatever they say, so that a run can spend its time on one of them.
enum class Shapes { AsFlagsSay, SmallOnly, LargeOnly };

DecodedCall decodeCall(const std::string& function, const std::uint8_t* data, std::size_t size,
                       Shapes shapes = Shapes::AsFlagsSay);

// Makes the call and checks how it ended: either a normal return with every
// requested output of the documented shape, or an error whose text is one
// line ending in exactly one newline, with nothing created. No input may
// change. Returns "" or a description of the finding.
std::string judgeCall(const std::string& function, const embedded::MexModule& module,
                      const DecodedCall& call);

}  // namespace fuzzing
