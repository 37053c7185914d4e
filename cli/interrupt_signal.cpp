#include "interrupt_signal.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <ctime>

namespace cli {

namespace {

constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};

// Lock-free, so that the handler may use them.
std::atomic<int> firstSignal{0};
std::atomic<bool> reported{false};
static_assert(std::atomic<int>::is_always_lock_free && std::atomic<bool>::is_always_lock_free);

// The registered temporaries: a slot is taken once and never reused, so
// that the handler never reads a name while it is being written.
constexpr int kSlots = 16;
constexpr std::size_t kNameBytes = 4096;
char temporaryNames[kSlots][kNameBytes];
std::atomic<bool> temporaryLive[kSlots];
std::atomic<int> slotsTaken{0};

const char* messageOf(int signal) {
    switch (signal) {
    case SIGTERM: return "graphmatch: interrupted (SIGTERM)\n";
    case SIGHUP: return "graphmatch: interrupted (SIGHUP)\n";
    default: return "graphmatch: interrupted\n";
    }
}

// Async-signal-safe: write(2) alone.
void writeMessageOnce(int signal) {
    if (reported.exchange(true)) return;
    const char* text = messageOf(signal);
    std::size_t left = std::strlen(text);
    while (left > 0) {
        const ssize_t written = write(STDERR_FILENO, text, left);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return;
        text += written;
        left -= static_cast<std::size_t>(written);
    }
}

// The first signal asks the work to stop; a second one, of any of the
// three, ends the program here.
extern "C" void onSignal(int signal) {
    int first = 0;
    if (firstSignal.compare_exchange_strong(first, signal)) return;
    const int taken = std::min(slotsTaken.load(), kSlots);
    for (int s = 0; s < taken; ++s)
        if (temporaryLive[s].load()) unlink(temporaryNames[s]);
    writeMessageOnce(first);
    _exit(128 + first);
}

void install(int flags) {
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    for (const int s : kSignals) sigaddset(&action.sa_mask, s);
    action.sa_flags = flags;
    for (const int s : kSignals) sigaction(s, &action, nullptr);
}

bool requested(void*) { return firstSignal.load(std::memory_order_relaxed) != 0; }

}  // namespace

void catchInterrupts() {
    // Reads and writes go on after the first signal (SA_RESTART): the work
    // stops at its next poll instead.
    install(SA_RESTART);
}

bool interruptRequested() { return firstSignal.load() != 0; }

graphmatch::InterruptHook interruptHook() { return {&requested, nullptr}; }

void stopIfInterrupted() {
    if (interruptRequested()) throw graphmatch::Interrupted();
}

int reportInterrupt() {
    const int signal = firstSignal.load();
    writeMessageOnce(signal);
    return 128 + (signal != 0 ? signal : SIGINT);
}

RegisteredTemporary::RegisteredTemporary(const std::string& name) : slot_(-1) {
    if (name.size() >= kNameBytes) return;
    const int slot = slotsTaken.fetch_add(1);
    if (slot >= kSlots) return;
    std::memcpy(temporaryNames[slot], name.c_str(), name.size() + 1);
    temporaryLive[slot].store(true);
    slot_ = slot;
}

RegisteredTemporary::~RegisteredTemporary() {
    if (slot_ >= 0) temporaryLive[slot_].store(false);
}

SignalsHeld::SignalsHeld() {
    sigset_t held;
    sigemptyset(&held);
    for (const int s : kSignals) sigaddset(&held, s);
    sigaddset(&held, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &held, &previous_);
    waitMask_ = previous_;
    for (const int s : kSignals) sigdelset(&waitMask_, s);
    sigaddset(&waitMask_, SIGPIPE);
}

SignalsHeld::~SignalsHeld() {
    sigset_t pending;
    if (!sigismember(&previous_, SIGPIPE) && sigpending(&pending) == 0 && sigismember(&pending, SIGPIPE)) {
        sigset_t pipe;
        sigemptyset(&pipe);
        sigaddset(&pipe, SIGPIPE);
        const timespec now{0, 0};
        sigtimedwait(&pipe, nullptr, &now);
    }
    pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
}

}  // namespace cli
