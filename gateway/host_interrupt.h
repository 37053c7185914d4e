// The interrupt hook that a MEX entry point hands its core, and the error
// that ends an interrupted call.
// - Octave (built with GRAPHMATCH_OCTAVE_INTERRUPT): the hook handles the
//   signals Octave has caught, as Octave's own loops do (octave_quit), and
//   reports an interrupt (Ctrl-C) without passing Octave's exception on; the
//   call then ends with the error "interrupted", identifier
//   graphmatch:interrupted, which try/catch sees, and the session goes on.
//   Other signals (a child process ending) are handled and the call goes on.
//   The hook asks Octave only on the thread that entered the MEX file.
// - MATLAB and the embedded host: no hook; a call runs to its limit.
#pragma once

#include <cstdlib>

#include "interrupt.h"

#include "mex.h"

#if defined(GRAPHMATCH_OCTAVE_INTERRUPT)
#include <atomic>
#include <thread>

#include "quit.h"
#endif

namespace mexapi {

#if defined(GRAPHMATCH_OCTAVE_INTERRUPT)

class HostInterrupt {
public:
    graphmatch::InterruptHook hook() { return {&HostInterrupt::requested, this}; }

private:
    static bool requested(void* context) {
        auto* self = static_cast<HostInterrupt*>(context);
        if (self->seen_.load()) return true;
        if (std::this_thread::get_id() != self->owner_ || !octave_signal_caught) return false;
        try {
            octave_quit();
        } catch (const octave::interrupt_exception&) {
            self->seen_.store(true);
        }
        return self->seen_.load();
    }

    std::thread::id owner_ = std::this_thread::get_id();
    std::atomic<bool> seen_{false};
};

#else

class HostInterrupt {
public:
    graphmatch::InterruptHook hook() { return {}; }
};

#endif

// Ends the call of an interrupted MEX function. As raiseError, no object
// with a destructor may be alive in the caller's frames.
[[noreturn]] inline void raiseInterrupted() {
#if defined(GRAPHMATCH_OCTAVE_INTERRUPT)
    mexErrMsgIdAndTxt("graphmatch:interrupted", "interrupted");
#else
    mexErrMsgTxt("interrupted");
#endif
    std::abort();  // not reached: every host leaves the call inside mexErrMsgTxt
}

}  // namespace mexapi
