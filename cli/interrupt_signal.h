// Ctrl-C, SIGTERM and SIGHUP in the graphmatch program: the first of them
// sets a flag that the pipeline's interrupt hook reads at its polls; the
// program then ends with "graphmatch: interrupted" (SIGINT, exit code 130) or
// "graphmatch: interrupted (SIGTERM)" (143) or "(SIGHUP)" (129), its outputs
// unwritten. A second signal before that ends the program at once from the
// handler: it removes the temporaries registered here, prints the same
// message and exits with the same code.
#pragma once

#include <signal.h>

#include <string>

#include "interrupt.h"

namespace cli {

// Installs the handler of SIGINT, SIGTERM and SIGHUP (sigaction). Call once,
// before the work.
void catchInterrupts();

// True once one of the three signals has arrived.
bool interruptRequested();

// The hook for the pipeline: asks interruptRequested().
graphmatch::InterruptHook interruptHook();

// Throws graphmatch::Interrupted when a signal has arrived: for the points
// between the pipeline and the outputs.
void stopIfInterrupted();

// After graphmatch::Interrupted: prints the message of the first signal on
// standard error (once, whether the handler or this call gets there first)
// and returns the exit code, 128 + the signal's number.
int reportInterrupt();

// A temporary that a repeated signal removes before it ends the program.
// Names are kept in fixed storage that the handler can read; a name too long
// for it, or beyond the first few, is not registered (the handler then
// leaves it, as SIGKILL would).
class RegisteredTemporary {
public:
    explicit RegisteredTemporary(const std::string& name);
    ~RegisteredTemporary();
    RegisteredTemporary(const RegisteredTemporary&) = delete;
    RegisteredTemporary& operator=(const RegisteredTemporary&) = delete;

private:
    int slot_;
};

// The three signals and SIGPIPE blocked in this thread while the object
// lives, so that outputs being put in place are all put in place: a signal
// that arrives meanwhile is handled when they are. A write to a closed pipe
// then fails with EPIPE instead of ending the program; the SIGPIPE it leaves
// pending is discarded.
class SignalsHeld {
public:
    SignalsHeld();
    ~SignalsHeld();
    SignalsHeld(const SignalsHeld&) = delete;
    SignalsHeld& operator=(const SignalsHeld&) = delete;
    // The mask to wait under (ppoll): the three signals let in, SIGPIPE not.
    const sigset_t& waitMask() const { return waitMask_; }

private:
    sigset_t previous_;
    sigset_t waitMask_;
};

}  // namespace cli
