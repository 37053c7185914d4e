// Book-keeping shared by the embedded host's array and call code. The array
// side (libmx on Windows) records what is created and destroyed; the call
// side (libmex) installs a tracker for the duration of each call.
#pragma once

#include "mex.h"

#include <cstddef>
#include <vector>

namespace embedded::detail {

struct ArrayTracker {
    std::vector<mxArray*> created;  // made while tracking and not yet destroyed
    std::size_t createdCount = 0;   // made while tracking, destroyed or not
};

// Makes `tracker` (or nothing, for nullptr) record the arrays that this
// thread creates and destroys; returns the tracker that it replaces.
EMBEDDED_MEX_API ArrayTracker* trackArrays(ArrayTracker* tracker);

// Called by every array creation and destruction, so that a call can tell
// which arrays it made and free the ones MATLAB would free.
EMBEDDED_MEX_API void noteCreated(mxArray* array);
EMBEDDED_MEX_API void noteDestroyed(mxArray* array);
// An array that another (a struct) now owns: freed with its owner.
EMBEDDED_MEX_API void noteAdopted(mxArray* array);

}  // namespace embedded::detail
