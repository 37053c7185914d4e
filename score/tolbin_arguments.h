// The inputs of tolbin(indices, values, assignment), as every front end
// checks them. An empty list scores 0.0 without reading any input, so a call
// whose first argument has no rows passes.
#pragma once

#include "argument_rules.h"

namespace tolbin_arguments {

using arguments::elementsOf;
using arguments::fixed;
using arguments::kMaxCount;
using arguments::rowsOf;
using arguments::Rule;
using arguments::Check;

inline constexpr Rule kRules[] = {
    // indices: count x 3 or more int32; only the first three columns are read.
    {Check::RowsAtMost, 0, fixed(kMaxCount)}, {Check::Int32, 0}, {Check::ColsAtLeast, 0, fixed(3)},
    // values: at least count doubles; assignment: doubles.
    {Check::Double, 1}, {Check::ElementsAtLeast, 1, rowsOf(0)}, {Check::Double, 2},
    {Check::NotSparse, 0}, {Check::NotSparse, 1}, {Check::NotSparse, 2},
    {Check::NotComplex, 0}, {Check::NotComplex, 1}, {Check::NotComplex, 2},
    {Check::ElementLimit, 2},
    // Every index names an element of the assignment.
    {Check::IndicesBelow, 0, elementsOf(2), 3},
};

inline constexpr arguments::Signature kSignature{3, true, -1, 0, kRules, std::size(kRules)};

}  // namespace tolbin_arguments
