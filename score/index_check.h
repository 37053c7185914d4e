// A fast test that every candidate index of a list names an element.
#pragma once

#include <cstddef>
#include <cstdint>

// True when every one of values[0 .. count-1] lies in 0 .. limit-1. One
// branch-free pass that the compiler vectorises: the entry point runs it on
// every call, and it costs a fraction of the score it guards.
bool allIndicesBelow(const std::int32_t* values, std::size_t count, std::int32_t limit);

// thirdOrderScore with the check folded in: false, with *score untouched,
// when an index of the first three columns lies outside 0 .. elements-1;
// otherwise the score, to the bit, and true. Reads each index once from
// memory.
bool checkedThirdOrderScore(const std::int32_t* indices, const double* values, std::int32_t count,
                            const double* assignment, std::int32_t elements, double* score);
