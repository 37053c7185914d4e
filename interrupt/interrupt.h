// Stopping a long call on the host's request (Ctrl-C in Octave, Python or
// the graphmatch program). The host hands a core an InterruptHook; the core
// counts its work and asks the hook, every kInterruptPollWork units (about a
// millisecond of work, a unit being an element or an entry touched once),
// whether to stop. When it says yes the core throws Interrupted, so that
// every object and allocation of the call is released on the way out; the
// host then ends the call in its own way. A default hook never asks and
// never stops: the cores keep no state and start no threads, and the hook
// changes no result bit, only whether a result is produced.
#pragma once

#include <cstddef>
#include <exception>

namespace graphmatch {

// requested(context) returns true once the host wants the call to end. It may
// be called from any thread that runs a part of the call, and it may throw
// (a host's own exception passes through the core unchanged).
struct InterruptHook {
    bool (*requested)(void* context) = nullptr;
    void* context = nullptr;

    bool installed() const { return requested != nullptr; }
};

// What a core throws when the hook asks it to stop.
class Interrupted : public std::exception {
public:
    const char* what() const noexcept override { return "interrupted"; }
};

// The work between two polls: at a few nanoseconds a unit, a millisecond
// or so.
constexpr std::size_t kInterruptPollWork = std::size_t{1} << 18;

// A counter of work that polls the hook each time kInterruptPollWork units
// have been added. Cheap when no hook is installed: one test per add.
class InterruptPoll {
public:
    explicit InterruptPoll(const InterruptHook& hook) : hook_(hook) {}

    // Records `units` of work done; throws Interrupted when the budget is
    // used up and the host asks to stop.
    void add(std::size_t units) {
        if (!hook_.requested) return;
        used_ += units;
        if (used_ >= kInterruptPollWork) {
            used_ = 0;
            check();
        }
    }

    // Asks the hook now, whatever the budget.
    void check() const {
        if (hook_.requested && hook_.requested(hook_.context)) throw Interrupted();
    }

    const InterruptHook& hook() const { return hook_; }

private:
    InterruptHook hook_;
    std::size_t used_ = 0;
};

}  // namespace graphmatch
