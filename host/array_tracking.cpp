// Which arrays the running call has made, per thread, so that calls on
// several threads at once never see each other's arrays.
#include "host_state.h"

#include <algorithm>

namespace embedded::detail {
namespace {

thread_local ArrayTracker* activeTracker = nullptr;

}  // namespace

ArrayTracker* trackArrays(ArrayTracker* tracker) {
    ArrayTracker* previous = activeTracker;
    activeTracker = tracker;
    return previous;
}

void noteCreated(mxArray* array) {
    if (!activeTracker) return;
    activeTracker->created.push_back(array);
    ++activeTracker->createdCount;
}

void noteDestroyed(mxArray* array) {
    if (!activeTracker) return;
    auto& created = activeTracker->created;
    created.erase(std::remove(created.begin(), created.end(), array), created.end());
}

void noteAdopted(mxArray* array) { noteDestroyed(array); }

}  // namespace embedded::detail
