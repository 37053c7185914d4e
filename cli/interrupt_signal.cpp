#include "interrupt_signal.h"

#include <atomic>
#include <csignal>

namespace cli {

namespace {

// Lock-free, so that the handler may set it.
std::atomic<bool> interruptFlag{false};
static_assert(std::atomic<bool>::is_always_lock_free);

extern "C" void onInterrupt(int) { interruptFlag.store(true); }

bool requested(void*) { return interruptFlag.load(std::memory_order_relaxed); }

}  // namespace

void catchInterrupts() {
    struct sigaction action {};
    action.sa_handler = onInterrupt;
    sigemptyset(&action.sa_mask);
    // Reads and writes go on after the signal; the handler is used once, so
    // that a second Ctrl-C ends a program stuck outside the pipeline (reading
    // a terminal, say).
    action.sa_flags = SA_RESTART | SA_RESETHAND;
    sigaction(SIGINT, &action, nullptr);
}

bool interruptRequested() { return interruptFlag.load(); }

graphmatch::InterruptHook interruptHook() { return {&requested, nullptr}; }

void stopIfInterrupted() {
    if (interruptRequested()) throw graphmatch::Interrupted();
}

}  // namespace cli
