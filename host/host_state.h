// Book-keeping shared by the embedded host's array and call code.
#pragma once

#include "mex.h"

namespace embedded::detail {

// Called by every array creation and destruction, so that a call can tell
// which arrays it made and free the ones MATLAB would free.
void noteCreated(mxArray* array);
void noteDestroyed(mxArray* array);

}  // namespace embedded::detail
