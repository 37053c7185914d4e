// The inputs of dravel(X, idx1, val1, idx2, val2, idx3, val3, maxIter, alpha),
// as every front end checks them.
#pragma once

#include "argument_rules.h"

namespace dravel_arguments {

using arguments::elementsOf;
using arguments::fixed;
using arguments::kMaxCount;
using arguments::rowsOf;
using arguments::Rule;
using arguments::Check;

inline constexpr Rule kRules[] = {
    // X: an M x N double assignment.
    {Check::Double, 0}, {Check::RowsAtMost, 0, fixed(kMaxCount)}, {Check::ColsAtMost, 0, fixed(kMaxCount)},
    // Each affinity list: count x d int32 indices, then count x 1 double values.
    {Check::Cols, 1, fixed(1)}, {Check::Int32, 1}, {Check::RowsAtMost, 1, fixed(kMaxCount)},
    {Check::Rows, 2, rowsOf(1)}, {Check::Cols, 2, fixed(1)}, {Check::Double, 2},
    {Check::Cols, 3, fixed(2)}, {Check::Int32, 3}, {Check::RowsAtMost, 3, fixed(kMaxCount)},
    {Check::Rows, 4, rowsOf(3)}, {Check::Cols, 4, fixed(1)}, {Check::Double, 4},
    {Check::Cols, 5, fixed(3)}, {Check::Int32, 5}, {Check::RowsAtMost, 5, fixed(kMaxCount)},
    {Check::Rows, 6, rowsOf(5)}, {Check::Cols, 6, fixed(1)}, {Check::Double, 6},
    // maxIter and alpha: double scalars.
    {Check::Rows, 7, fixed(1)}, {Check::Cols, 7, fixed(1)}, {Check::Double, 7},
    {Check::Rows, 8, fixed(1)}, {Check::Cols, 8, fixed(1)}, {Check::Double, 8},
    // What the core needs beyond these: dense storage, real values, counts
    // within 32 bits and third-order indices that name candidates of X.
    {Check::NotSparse, 0}, {Check::NotSparse, 1}, {Check::NotSparse, 2}, {Check::NotSparse, 3},
    {Check::NotSparse, 4}, {Check::NotSparse, 5}, {Check::NotSparse, 6}, {Check::NotSparse, 7},
    {Check::NotSparse, 8},
    {Check::NotComplex, 0}, {Check::NotComplex, 1}, {Check::NotComplex, 2}, {Check::NotComplex, 3},
    {Check::NotComplex, 4}, {Check::NotComplex, 5}, {Check::NotComplex, 6}, {Check::NotComplex, 7},
    {Check::NotComplex, 8},
    {Check::ElementLimit, 0}, {Check::ElementLimit, 1}, {Check::ElementLimit, 2}, {Check::ElementLimit, 3},
    {Check::ElementLimit, 4}, {Check::ElementLimit, 5}, {Check::ElementLimit, 6},
    {Check::IndicesBelow, 5, elementsOf(0)},
};

inline constexpr arguments::Signature kSignature{9, false, 1, -1, kRules, std::size(kRules)};

}  // namespace dravel_arguments
