// The inputs of ostrane(P1, P2, T, fourth), as every front end checks them.
// The fourth input is only counted.
#pragma once

#include "argument_rules.h"
#include "triangle_descriptors.h"

namespace ostrane_arguments {

using arguments::colsOf;
using arguments::fixed;
using arguments::kMaxCount;
using arguments::Rule;
using arguments::Check;

inline constexpr Rule kRules[] = {
    // P1 and P2: 2 x n double point sets; T: 3 x nT int32 triangles.
    {Check::Rows, 0, fixed(2)}, {Check::Double, 0}, {Check::ColsAtMost, 0, fixed(kMaxCount)},
    {Check::Rows, 1, fixed(2)}, {Check::Double, 1}, {Check::ColsAtMost, 1, fixed(kMaxCount)},
    {Check::Rows, 2, fixed(3)}, {Check::Int32, 2}, {Check::ColsAtMost, 2, fixed(kMaxCount)},
    {Check::NotSparse, 0}, {Check::NotSparse, 1}, {Check::NotSparse, 2},
    {Check::NotComplex, 0}, {Check::NotComplex, 1}, {Check::NotComplex, 2},
    {Check::ElementLimit, 0}, {Check::ElementLimit, 1}, {Check::ElementLimit, 2},
    // Triangles name points of P1; P2's every triple is described.
    {Check::IndicesBelow, 2, colsOf(0)},
    {Check::ColsAtMost, 1, fixed(graphmatch::kMaxDescribedPoints)},
};

inline constexpr arguments::Signature kSignature{4, false, 2, -1, kRules, std::size(kRules)};

}  // namespace ostrane_arguments
