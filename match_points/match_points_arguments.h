// The point sets of match_points(P1, P2, Name, Value, ...), as every front
// end checks them before it reads the name-value pairs: each an n x 2 real
// double matrix, one point per row.
#pragma once

#include "argument_rules.h"

namespace match_points_arguments {

using arguments::fixed;
using arguments::kMaxCount;
using arguments::Rule;
using arguments::Check;

inline constexpr Rule kRules[] = {
    {Check::Points, 0}, {Check::Double, 0}, {Check::RowsAtMost, 0, fixed(kMaxCount)},
    {Check::Points, 1}, {Check::Double, 1}, {Check::RowsAtMost, 1, fixed(kMaxCount)},
    {Check::NotSparse, 0}, {Check::NotSparse, 1}, {Check::NotComplex, 0}, {Check::NotComplex, 1},
};

// The names the messages call the sets by, as the help text and Python do.
inline constexpr const char* kNames[] = {"P1", "P2"};

// At least the two sets; at most three outputs, checked by the entry point.
inline constexpr arguments::Signature kSignature{2, true, -1, -1, kRules, std::size(kRules), kNames};

}  // namespace match_points_arguments
