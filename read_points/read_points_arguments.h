// The inputs of read_points(path, Name, Value, ...) as every front end checks
// them before it reads them: at least the path. The path and the name-value
// pairs are text and numbers that the entry point reads itself.
#pragma once

#include "argument_rules.h"

namespace read_points_arguments {

// At least the path; at most two outputs, checked by the entry point.
inline constexpr arguments::Signature kSignature{1, true, -1, -1, nullptr, 0};

}  // namespace read_points_arguments
