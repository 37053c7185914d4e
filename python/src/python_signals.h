// Ctrl-C during a core call that runs with the GIL released: the interrupt
// hook takes the GIL briefly and runs Python's signal handlers
// (PyErr_CheckSignals). When a handler raises (KeyboardInterrupt from the
// default SIGINT handler), the core stops and the call raises that exception
// once the GIL is back. Python runs signal handlers on its main thread only,
// so a call from another thread is not polled and never waits for the GIL.
#pragma once

#include <pybind11/pybind11.h>

#include <atomic>

#include "interrupt.h"

class PythonSignals {
public:
    // Construct with the GIL held.
    PythonSignals() : polled_(PyThread_get_thread_ident() == mainThread()) {}

    graphmatch::InterruptHook hook() {
        if (!polled_) return {};
        return {&PythonSignals::requested, this};
    }

    // With the GIL held, after the core threw graphmatch::Interrupted: the
    // exception a signal handler raised.
    [[noreturn]] void raise() const { throw pybind11::error_already_set(); }

private:
    static unsigned long mainThread() {
        static const unsigned long ident =
            pybind11::module_::import("threading").attr("main_thread")().attr("ident").cast<unsigned long>();
        return ident;
    }

    static bool requested(void* context) {
        auto* self = static_cast<PythonSignals*>(context);
        if (self->raised_.load()) return true;
        pybind11::gil_scoped_acquire held;
        if (PyErr_CheckSignals() != 0) self->raised_.store(true);  // the exception stays set until raise()
        return self->raised_.load();
    }

    bool polled_;
    std::atomic<bool> raised_{false};
};
