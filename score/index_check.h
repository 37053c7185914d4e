// A fast test that every candidate index of a list names an element.
#pragma once

#include <cstddef>
#include <cstdint>

// True when every one of values[0 .. count-1] lies in 0 .. limit-1. One
// branch-free pass that the compiler vectorises: the entry point runs it on
// every call, and it costs a fraction of the score it guards.
bool allIndicesBelow(const std::int32_t* values, std::size_t count, std::int32_t limit);
